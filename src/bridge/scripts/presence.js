// Tells page code that it runs inside the shell, and creates the bridge
// object that the following scripts fill.
Object.defineProperty(window, '__QUELMIRA_PRESENT__', { value: true })
if (!('__QUELMIRA_BRIDGE__' in window)) {
  Object.defineProperty(window, '__QUELMIRA_BRIDGE__', { value: { plugins: {} } })
}
