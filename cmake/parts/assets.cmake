# The asset table: the local page from resources/, with the clinic host written
# in and compressed with brotli, compiled into quelmira_core as a byte array.
# Only host tools run (cmake and brotli), so the cross build makes the same
# table as the native one.

find_program(QUELMIRA_BROTLI_TOOL brotli REQUIRED)

# The host goes into an HTML attribute and a script string unescaped; the top
# CMakeLists.txt has already checked it (cmake/clinic_host.cmake) and made it
# canonical.

set(QUELMIRA_ASSET_DIR ${CMAKE_BINARY_DIR}/generated/assets)
set(QUELMIRA_ASSET_SOURCE ${CMAKE_BINARY_DIR}/generated/asset_table_data.cpp)

add_custom_command(
    OUTPUT ${QUELMIRA_ASSET_SOURCE} ${QUELMIRA_ASSET_DIR}/index.html ${QUELMIRA_ASSET_DIR}/index.html.br
    COMMAND ${CMAKE_COMMAND}
            -DSOURCE=${CMAKE_SOURCE_DIR}/resources/index.html
            -DKEY=/index.html
            -DCLINIC_HOST=${QUELMIRA_CLINIC_HOST}
            -DBROTLI=${QUELMIRA_BROTLI_TOOL}
            -DWORK_DIR=${QUELMIRA_ASSET_DIR}
            -DOUTPUT=${QUELMIRA_ASSET_SOURCE}
            -P ${CMAKE_SOURCE_DIR}/tools/embed_assets.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/index.html ${CMAKE_SOURCE_DIR}/tools/embed_assets.cmake
    COMMENT "Embedding the local page in the asset table"
    VERBATIM)

target_sources(quelmira_core PRIVATE ${QUELMIRA_ASSET_SOURCE})
