// The bridge object's call interface: invoke with its promise, the page's
// callback table, and the file-to-URL conversion.
;(function () {
  const bridge = window.__QUELMIRA_BRIDGE__
  const osName = __QUELMIRA_TEMPLATE_OS_NAME__
  const webScheme = __QUELMIRA_TEMPLATE_WEB_SCHEME__
  const callbacks = new Map()

  // Random ids are drawn a batch at a time: each call costs two, and one
  // trip to the system's random source per batch is cheaper than one per id.
  const randomIds = new Uint32Array(64)
  let nextRandomId = randomIds.length

  function freshId() {
    for (;;) {
      if (nextRandomId === randomIds.length) {
        window.crypto.getRandomValues(randomIds)
        nextRandomId = 0
      }
      const id = randomIds[nextRandomId++]
      if (!callbacks.has(id)) {
        return id
      }
    }
  }

  function transformCallback(callback, once = false) {
    const id = freshId()
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `Quelmira: no callback is registered under id ${id}. This can happen when the page ` +
          'was reloaded while the shell was still working on an asynchronous call.'
      )
    }
  }

  // Calls made before the dispatcher exists wait here and go out in call
  // order once it appears.
  const waiting = []
  let poll = null

  function whenDispatcherReady(action) {
    if (typeof bridge.ipc === 'function' && waiting.length === 0) {
      action()
      return
    }
    waiting.push(action)
    if (poll === null) {
      poll = setInterval(() => {
        if (typeof bridge.ipc !== 'function') {
          return
        }
        clearInterval(poll)
        poll = null
        for (const pending of waiting.splice(0)) {
          pending()
        }
      }, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((data) => {
        resolve(data)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((data) => {
        reject(data)
        unregisterCallback(callback)
      }, true)
      whenDispatcherReady(() => {
        try {
          bridge.ipc({ cmd, callback, error, payload, options })
        } catch (failure) {
          unregisterCallback(callback)
          unregisterCallback(error)
          reject(failure)
        }
      })
    })
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows'
      ? `${webScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  const members = {
    invoke,
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    convertFileSrc
  }
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(bridge, name, { value })
  }
})()
