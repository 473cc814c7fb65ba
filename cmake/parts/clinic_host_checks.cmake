# The table test of the clinic address check (cmake/clinic_host.cmake), run by
# CMake itself; with Node at hand each accepted address is also compared with
# the WHATWG URL parser's reading of it.

if(QUELMIRA_TESTS AND QUELMIRA_PLATFORM STREQUAL "linux")
    find_program(QUELMIRA_NODE node)
    set(node_argument "")
    if(QUELMIRA_NODE)
        set(node_argument -DNODE=${QUELMIRA_NODE})
    endif()
    add_test(NAME unit.clinic_host
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} ${node_argument}
                     -P ${CMAKE_SOURCE_DIR}/tests/cmake/clinic_host_test.cmake)
    set_tests_properties(unit.clinic_host PROPERTIES LABELS unit TIMEOUT 120)
endif()
