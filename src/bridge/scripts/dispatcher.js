// The brownfield pattern hands every message to the transport unchanged.
;(function () {
  const bridge = window.__QUELMIRA_BRIDGE__
  Object.defineProperty(bridge, 'ipc', {
    value: function ipc(message) {
      bridge.postMessage(message)
    }
  })
})()
