// Runs the page's listeners of one event, for the listener ids the shell
// chose. A listener that is no longer registered is skipped.
Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
  value: function (eventData, ids) {
    const registry = window['__internal_unstable_listeners_object_id__']
    const listeners = (registry && registry[eventData.event]) || []
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__QUELMIRA_BRIDGE__.runCallback(listener.handlerId, eventData)
      }
    }
  }
})
