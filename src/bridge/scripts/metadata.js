Object.defineProperty(window.__QUELMIRA_BRIDGE__, 'metadata', {
  value: {
    currentWindow: { label: __QUELMIRA_TEMPLATE_WINDOW_LABEL__ },
    currentWebview: { label: __QUELMIRA_TEMPLATE_WEBVIEW_LABEL__ }
  }
})
