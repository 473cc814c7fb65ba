;(function () {
  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name]
      if (value !== null && typeof value === 'object') {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }
  Object.defineProperty(window.__QUELMIRA_BRIDGE__, 'bridgePattern', {
    value: deepFreeze({ pattern: 'brownfield' })
  })
})()
