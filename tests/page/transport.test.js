'use strict'
// The page side of a call: invoke and its callbacks, the queue before the
// dispatcher exists, serialisation, the custom-scheme request and its
// answer, and the fall-back to web messages after one failure.

const test = require('node:test')
const assert = require('node:assert/strict')
const { FakePage, response, skip, key } = require('./harness.js')

const ok = (body) => response({ headers: { 'Quelmira-Response': 'ok', 'Content-Type': 'application/json' }, body })

test('calls made before the dispatcher exists go out in call order once it appears', { skip }, async () => {
  const page = new FakePage()
  page.installParts(['message_port_windows', 'presence', 'transport', 'metadata', 'core'])
  page.answer = () => new Promise(() => {})
  page.bridge.invoke('first')
  page.bridge.invoke('second')
  page.tick(200)
  assert.equal(page.requests.length, 0)

  page.installParts(['dispatcher'])
  page.tick(49)
  assert.equal(page.requests.length, 0)
  page.tick(1)
  assert.deepEqual(page.requests.map((r) => r.url), [
    'http://ipc.localhost/first',
    'http://ipc.localhost/second'
  ])
  // The poll stops, and later calls go out at once.
  assert.equal(page.timers.length, 0)
  page.bridge.invoke('third')
  assert.equal(page.requests.at(-1).url, 'http://ipc.localhost/third')
})

test('invoke resolves once and removes both of its callbacks', { skip }, async () => {
  const page = new FakePage().install()
  page.answer = () => ok('{"value":[1,2]}')
  const result = await page.bridge.invoke('plugin:app|version', { a: 1 })
  assert.deepEqual(JSON.parse(JSON.stringify(result)), { value: [1, 2] })
  assert.equal(page.bridge.callbacks.size, 0)

  page.answer = () =>
    response({ headers: { 'Quelmira-Response': 'error', 'Content-Type': 'application/json' }, body: '"Command x not allowed by ACL"' })
  await assert.rejects(page.bridge.invoke('x'), (reason) => reason === 'Command x not allowed by ACL')
  assert.equal(page.bridge.callbacks.size, 0)

  // A call whose answer never comes keeps both entries.
  page.answer = () => new Promise(() => {})
  page.bridge.invoke('never')
  await page.settle()
  assert.equal(page.bridge.callbacks.size, 2)
})

test('once-only callbacks run once; unknown ids are reported', { skip }, () => {
  const page = new FakePage({ randomIds: [7, 7, 8, 9] }).install()
  const seen = []
  const once = page.bridge.transformCallback((data) => seen.push(data), true)
  assert.equal(once, 7)
  // A fresh id never replaces a registered one.
  const kept = page.bridge.transformCallback((data) => seen.push('kept ' + data))
  assert.equal(kept, 8)
  page.bridge.runCallback(once, 'a')
  page.bridge.runCallback(once, 'b')
  page.bridge.runCallback(kept, 'c')
  page.bridge.runCallback(kept, 'd')
  assert.deepEqual(seen, ['a', 'kept c', 'kept d'])
  assert.equal(page.warnings.length, 1)
  assert.match(page.warnings[0], /\b7\b/)
  assert.match(page.warnings[0], /reloaded/)
  page.bridge.unregisterCallback(kept)
  assert.equal(page.bridge.callbacks.size, 0)
})

test('the request: URL, headers and serialised body', { skip }, async () => {
  const page = new FakePage().install()
  page.answer = () => new Promise(() => {})
  const payload = page.run(`({
    map: new Map([['k', 1]]),
    bytes: new Uint8Array([1, 2]),
    buffer: new Uint8Array([3]).buffer,
    hooked: { __QUELMIRA_SERIALIZE__: () => 'custom' },
    plain: 'x'
  })`)
  page.bridge.invoke('plugin:window|set_title', payload, {
    headers: { 'X-Extra': 'yes', 'content-type': 'text/evil', 'quelmira-invoke-key': 'forged' }
  })
  const request = page.requests[0]
  assert.equal(request.url, 'http://ipc.localhost/plugin%3Awindow%7Cset_title')
  assert.equal(request.method, 'POST')
  assert.deepEqual(JSON.parse(request.body), {
    map: { k: 1 },
    bytes: [1, 2],
    buffer: [3],
    hooked: 'custom',
    plain: 'x'
  })
  const headers = request.headers
  assert.equal(headers['X-Extra'], 'yes')
  assert.equal(headers['Content-Type'], 'application/json')
  assert.equal(headers['Quelmira-Invoke-Key'], key)
  // The caller cannot override a bridge header under another spelling.
  assert.equal(headers['content-type'], undefined)
  assert.equal(headers['quelmira-invoke-key'], undefined)
  const callback = Number(headers['Quelmira-Callback'])
  const error = Number(headers['Quelmira-Error'])
  assert.ok(page.bridge.callbacks.has(callback) && page.bridge.callbacks.has(error))
  assert.ok(Object.keys(headers).indexOf('X-Extra') < Object.keys(headers).indexOf('Content-Type'))

  for (const [expression, bytes] of [
    ['new Uint8Array([5, 6]).buffer', [5, 6]],
    ['new Uint8Array([7])', [7]],
    ['[8, 9, 300]', [8, 9, 44]]
  ]) {
    page.bridge.invoke('bytes', page.run(expression))
    const sent = page.requests.at(-1)
    assert.equal(sent.headers['Content-Type'], 'application/octet-stream')
    assert.deepEqual(Array.from(new Uint8Array(ArrayBuffer.isView(sent.body) ? sent.body.buffer : sent.body)), bytes)
  }
})

test('the answer is read by the response-status header and the content type', { skip }, async () => {
  const page = new FakePage().install()
  const cases = [
    [{ 'Quelmira-Response': 'ok', 'Content-Type': 'text/plain' }, 'plain text', (v) => v === 'plain text', true],
    [{ 'Content-Type': 'text/plain' }, 'missing Origin header', (v) => v === 'missing Origin header', false],
    [{ 'Quelmira-Response': 'ok', 'Content-Type': 'application/octet-stream' }, [1, 2, 3],
      (v) => Object.prototype.toString.call(v) === '[object ArrayBuffer]' && v.byteLength === 3, true],
    [{ 'Quelmira-Response': 'ok', 'Content-Type': 'application/json, text/plain' }, '{"a":1}', (v) => v.a === 1, true]
  ]
  for (const [headers, body, check, resolves] of cases) {
    page.answer = () => response({ headers, body })
    const call = page.bridge.invoke('c')
    if (resolves) {
      assert.ok(check(await call), JSON.stringify(headers))
    } else {
      await assert.rejects(call, (reason) => check(reason))
    }
  }
  assert.equal(page.posted.length, 0)
})

test('one failure of the custom scheme switches the document to web messages, and only then', { skip }, async () => {
  const page = new FakePage().install()
  // Error answers are answers, not failures of the transport.
  page.answer = () => response({ headers: { 'Quelmira-Response': 'error', 'Content-Type': 'application/json' }, body: '"no"' })
  await assert.rejects(page.bridge.invoke('a'))
  await assert.rejects(page.bridge.invoke('b'))
  assert.equal(page.requests.length, 2)
  assert.equal(page.posted.length, 0)
  assert.equal(page.warnings.length, 0)

  // An unreadable body counts as a failure: the same call is sent again as a web message.
  page.answer = () => response({ headers: { 'Quelmira-Response': 'ok', 'Content-Type': 'application/json' }, body: '{broken' })
  const call = page.bridge.invoke('plugin:window|title', { x: page.run('new Map([["m", 2]])') }, { headers: { H: 'v' } })
  await page.settle()
  assert.equal(page.requests.length, 3)
  assert.equal(page.posted.length, 1)
  assert.equal(page.warnings.length, 1)
  assert.match(page.warnings[0], /custom-protocol/)
  assert.match(page.warnings[0], /postMessage/)
  const message = JSON.parse(page.posted[0])
  assert.deepEqual(Object.keys(message), ['cmd', 'callback', 'error', 'options', 'payload', '__QUELMIRA_INVOKE_KEY__'])
  assert.equal(message.cmd, 'plugin:window|title')
  assert.deepEqual(message.options, { headers: { H: 'v' }, customProtocolIpcBlocked: true })
  assert.deepEqual(message.payload, { x: { m: 2 } })
  assert.equal(message.__QUELMIRA_INVOKE_KEY__, key)

  // The shell answers the web message by script.
  page.run(`window.__QUELMIRA_BRIDGE__.runCallback(${message.callback}, "done")`)
  assert.equal(await call, 'done')

  // Every later call of this document uses web messages, with no new warning.
  page.answer = () => ok('1')
  page.bridge.invoke('later')
  await page.settle()
  assert.equal(page.requests.length, 3)
  assert.equal(page.posted.length, 2)
  assert.equal(JSON.parse(page.posted[1]).options.customProtocolIpcBlocked, true)
  assert.equal(page.warnings.length, 1)

  // A new document starts on the custom scheme again.
  const reloaded = new FakePage().install()
  reloaded.answer = () => ok('1')
  assert.equal(await reloaded.bridge.invoke('again'), 1)
  assert.equal(reloaded.posted.length, 0)
})

test('a rejected or unstartable request also falls back', { skip }, async () => {
  for (const answer of [() => Promise.reject(new TypeError('blocked')), () => { throw new TypeError('no fetch') }]) {
    const page = new FakePage({ os: 'linux' }).install()
    page.answer = answer
    page.bridge.invoke('c', { a: 1 })
    await page.settle()
    assert.equal(page.requests[0].url, 'ipc://localhost/c')
    assert.equal(page.posted.length, 1)
    assert.equal(JSON.parse(page.posted[0]).payload.a, 1)
  }
})

test('a payload that cannot be serialised rejects the call', { skip }, async () => {
  const page = new FakePage().install()
  await assert.rejects(page.bridge.invoke('c', page.run('({ n: 1n })')))
  assert.equal(page.requests.length, 0)
  assert.equal(page.bridge.callbacks.size, 0)
})
