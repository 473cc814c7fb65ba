// Forgets the page handler of a listener; the record itself stays, and the
// shell skips deliveries whose handler is gone.
function unregisterListener(event, eventId) {
  const registry = window['__internal_unstable_listeners_object_id__']
  const listeners = registry && registry[event]
  const listener = listeners && listeners[eventId]
  if (listener) {
    window.__QUELMIRA_BRIDGE__.unregisterCallback(listener.handlerId)
  }
}
Object.defineProperty(window, '__QUELMIRA_EVENTS__', {
  value: Object.freeze({ unregisterListener })
})
