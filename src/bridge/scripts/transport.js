// The bridge transport. Calls go as POST requests to the "ipc" custom
// scheme; after the first failure of that route (a blocked request, a
// content-security refusal, an unreadable answer) the document switches to
// web messages for good.
;(function () {
  const bridge = window.__QUELMIRA_BRIDGE__
  const invokeKey = __QUELMIRA_TEMPLATE_INVOKE_KEY__
  // Part of the transport's template. Every command, the channel fetch
  // included, takes the same route on every operating system here.
  const osName = __QUELMIRA_TEMPLATE_OS_NAME__
  const fetchChannelCommand = __QUELMIRA_TEMPLATE_FETCH_COMMAND__
  const callbackHeader = __QUELMIRA_TEMPLATE_CALLBACK_HEADER__
  const errorHeader = __QUELMIRA_TEMPLATE_ERROR_HEADER__
  const invokeKeyHeader = __QUELMIRA_TEMPLATE_INVOKE_KEY_HEADER__
  const responseHeader = __QUELMIRA_TEMPLATE_RESPONSE_HEADER__
  const invokeKeyField = __QUELMIRA_TEMPLATE_INVOKE_KEY_FIELD__
  const serializeKey = __QUELMIRA_TEMPLATE_SERIALIZE_KEY__

  let fallenBack = false

  function replacer(_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return Array.from(value)
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    }
    if (value !== null && typeof value === 'object' && serializeKey in value) {
      return value[serializeKey]()
    }
    return value
  }

  // Binary payloads travel as they are. A plain array counts as a list of
  // byte values and is sent as those bytes.
  function serialize(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload }
    }
    if (Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', data: new Uint8Array(payload) }
    }
    return { contentType: 'application/json', data: JSON.stringify(payload, replacer) }
  }

  function requestHeaders(options, contentType, callback, error) {
    const bridgeHeaders = {
      'Content-Type': contentType,
      [callbackHeader]: String(callback),
      [errorHeader]: String(error),
      [invokeKeyHeader]: invokeKey
    }
    const extra = options && options.headers
    if (!extra || typeof extra !== 'object') {
      return bridgeHeaders
    }
    // The bridge's own headers win over the caller's, whatever their case.
    const taken = new Set(Object.keys(bridgeHeaders).map((name) => name.toLowerCase()))
    const headers = {}
    for (const [name, value] of Object.entries(extra)) {
      if (!taken.has(name.toLowerCase())) {
        headers[name] = value
      }
    }
    return Object.assign(headers, bridgeHeaders)
  }

  function readAnswer(response, callback, error) {
    const callbackId = response.headers.get(responseHeader) === 'ok' ? callback : error
    const contentType = (response.headers.get('content-type') || '').split(',')[0]
    let body
    if (contentType === 'application/json') {
      body = response.json()
    } else if (contentType === 'text/plain') {
      body = response.text()
    } else {
      body = response.arrayBuffer()
    }
    return body.then((data) => [callbackId, data])
  }

  function sendWebMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const data = JSON.stringify(
      {
        cmd,
        callback,
        error,
        options: { ...options, customProtocolIpcBlocked: fallenBack },
        payload,
        [invokeKeyField]: invokeKey
      },
      replacer
    )
    window.ipc.postMessage(data)
  }

  function sendCustomProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = serialize(payload)
    // A request that cannot even be started counts as a failed one.
    let request
    try {
      request = Promise.resolve(
        fetch(bridge.convertFileSrc(cmd, 'ipc'), {
          method: 'POST',
          body: data,
          headers: requestHeaders(options, contentType, callback, error)
        })
      )
    } catch (failure) {
      request = Promise.reject(failure)
    }
    request
      .then((response) => readAnswer(response, callback, error))
      .then(
        ([callbackId, data]) => bridge.runCallback(callbackId, data),
        (reason) => {
          console.warn(
            'Quelmira: the custom-protocol bridge failed; the postMessage interface is used instead.',
            reason
          )
          fallenBack = true
          sendWebMessage(message)
        }
      )
  }

  Object.defineProperty(bridge, 'postMessage', {
    value: function postMessage(message) {
      if (fallenBack) {
        sendWebMessage(message)
      } else {
        sendCustomProtocol(message)
      }
    }
  })
})()
