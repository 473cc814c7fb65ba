// Drag regions: a mouse-down on an element marked with the drag-region
// attribute moves the window (single click) or toggles maximize (double
// click), unless it lands on something the user means to click.
const attribute = 'data-quelmira-drag-region'
const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])

function isClickable(element) {
  if (clickableTags.has(element.tagName)) {
    return true
  }
  const editable = element.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') {
    return true
  }
  const tabindex = element.getAttribute('tabindex')
  if (tabindex !== null && tabindex !== '-1') {
    return true
  }
  return clickableRoles.has(element.getAttribute('role'))
}

// Walks the composed path from the target outward.
function isDragRegion(event) {
  for (const element of event.composedPath()) {
    if (!(element instanceof HTMLElement)) {
      continue
    }
    const value = element.getAttribute(attribute)
    if (value === null) {
      if (isClickable(element)) {
        return false
      }
      continue
    }
    if (value === 'false') {
      return false
    }
    if (value === 'deep') {
      return true
    }
    if (value === '' || value === 'true') {
      return element === event.target
    }
  }
  return false
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
    return
  }
  event.preventDefault()
  event.stopImmediatePropagation()
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
  window.__QUELMIRA_BRIDGE__.invoke('plugin:window|' + command)
})
