// The web message port of the Linux web view: a script message handler
// that the shell registers under the name "ipc".
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.webkit.messageHandlers.ipc.postMessage(message)
  })
})
