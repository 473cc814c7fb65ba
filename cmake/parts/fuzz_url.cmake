# libFuzzer target for the URL parser; built only on request and only with
# Clang, which is the compiler that has libFuzzer:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUELMIRA_FUZZ=ON -DQUELMIRA_TESTS=OFF
#   cmake --build build-fuzz --target quelmira_url_fuzz
#   build-fuzz/quelmira_url_fuzz -dict=fuzz/url.dict -max_total_time=120 build-fuzz/url_corpus

option(QUELMIRA_FUZZ "Build the libFuzzer targets (Clang only)" OFF)

if(QUELMIRA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(WARNING "QUELMIRA_FUZZ needs Clang; the URL fuzzer is not built with ${CMAKE_CXX_COMPILER_ID}")
    else()
        # The fuzzer compiles the parser's sources itself, so that they carry
        # the coverage and sanitizer instrumentation.
        add_executable(quelmira_url_fuzz
            ${CMAKE_SOURCE_DIR}/fuzz/url_fuzz.cpp
            ${CMAKE_SOURCE_DIR}/src/support/url.cpp
            ${CMAKE_SOURCE_DIR}/src/support/utf8.cpp
            ${CMAKE_SOURCE_DIR}/src/support/percent.cpp)
        target_include_directories(quelmira_url_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
        target_compile_options(quelmira_url_fuzz PRIVATE
            -include ${CMAKE_SOURCE_DIR}/fuzz/compat/expected_shim.h
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
        target_link_options(quelmira_url_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    endif()
endif()
