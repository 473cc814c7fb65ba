window.__QUELMIRA_BRIDGE__.plugins.path = {
  sep: __QUELMIRA_TEMPLATE_PATH_SEP__,
  delimiter: __QUELMIRA_TEMPLATE_PATH_DELIMITER__
}
