// The web message port of the Linux web view: a script message handler
// that the shell registers under the name "ipc". Posting returns a promise
// of the shell's reply, which arrives in this very frame (the shell cannot
// run a script in a frame, only in the top document). The reply is JSON
// text naming the callback to run and its value; a call the shell drops
// (a wrong invoke key) settles with no reply and runs nothing.
;(function () {
  const parse = JSON.parse
  const fetchChannelCommand = __QUELMIRA_TEMPLATE_FETCH_COMMAND__
  const channelIdHeader = __QUELMIRA_TEMPLATE_CHANNEL_ID_HEADER__

  function deliver(reply) {
    if (typeof reply !== 'string') {
      return
    }
    const answer = parse(reply)
    if ('consoleError' in answer) {
      console.error(answer.consoleError)
      return
    }
    const bridge = window.__QUELMIRA_BRIDGE__
    if ('fetch' in answer) {
      // A large result waits in the shell until the page fetches it.
      bridge
        .invoke(fetchChannelCommand, null, { headers: { [channelIdHeader]: String(answer.fetch) } })
        .then((response) => bridge.runCallback(answer.callback, response))
        .catch(console.error)
      return
    }
    bridge.runCallback(answer.callback, 'buffer' in answer ? new Uint8Array(answer.buffer).buffer : answer.value)
  }

  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => {
        const replied = window.webkit.messageHandlers.ipc.postMessage(message)
        if (replied && typeof replied.then === 'function') {
          replied.then(deliver).catch(console.error)
        }
      }
    })
  })
})()
