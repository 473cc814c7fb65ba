// The web message port of the Windows web view, as the fallback transport
// uses it.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.chrome.webview.postMessage(message)
  })
})
