# Yardsticks for bench/compare.sh, built on request: the least GTK + WebKitGTK
# program that shows a page (and answers a custom-scheme request at once).
if(QUELMIRA_PLATFORM STREQUAL "linux")
    add_executable(minimal_webview EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/minimal_webview.c)
    target_link_libraries(minimal_webview PRIVATE PkgConfig::WEBKIT)
endif()
