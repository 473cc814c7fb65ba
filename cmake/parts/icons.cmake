# The program's icon in both builds, and the Windows resources of quelmira.exe.
#
# The icon files in resources/icons are drawn by tools/draw_icons.py and
# committed; the build only reads them. The default window icon is the first
# image of icon.ico, decoded here at build time into a header of RGBA bytes,
# so that the program needs no PNG decoder. Only host tools run (python3 and,
# for Windows, the resource compiler), so both builds embed the same pixels.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUELMIRA_ICON_FILE ${CMAKE_SOURCE_DIR}/resources/icons/icon.ico)
set(QUELMIRA_DEFAULT_ICON_HEADER ${CMAKE_BINARY_DIR}/generated/default_icon_data.h)

add_custom_command(
    OUTPUT ${QUELMIRA_DEFAULT_ICON_HEADER}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_default_icon.py
            ${QUELMIRA_ICON_FILE} ${QUELMIRA_DEFAULT_ICON_HEADER}
    DEPENDS ${QUELMIRA_ICON_FILE} ${CMAKE_SOURCE_DIR}/tools/embed_default_icon.py ${CMAKE_SOURCE_DIR}/tools/png_predictor.py
    COMMENT "Decoding the default window icon from icon.ico"
    VERBATIM)
target_sources(quelmira_core PRIVATE ${QUELMIRA_DEFAULT_ICON_HEADER})

if(QUELMIRA_PLATFORM STREQUAL "win32")
    # Icon group, version record and side-by-side manifest, compiled by windres.
    # The script names its input files without a folder; they are found
    # through these include folders. Ninja does not see the files an .rc
    # pulls in, hence the explicit dependencies.
    enable_language(RC)
    set(QUELMIRA_RC ${CMAKE_SOURCE_DIR}/src/resources/quelmira.rc)
    set_source_files_properties(${QUELMIRA_RC} PROPERTIES
        INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/resources/icons;${CMAKE_SOURCE_DIR}/src/resources"
        OBJECT_DEPENDS "${QUELMIRA_ICON_FILE};${CMAKE_SOURCE_DIR}/src/resources/quelmira.manifest")
    target_sources(quelmira PRIVATE ${QUELMIRA_RC})

    # tests/win32/resources_test.cpp reads the version record through the
    # version API.
    if(TARGET resources_test)
        target_link_libraries(resources_test PRIVATE version)
    endif()
endif()

if(QUELMIRA_TESTS AND TARGET quelmira_unit_tests)
    # The icon tests decode the PNG images with zlib.
    find_package(ZLIB REQUIRED)
    target_link_libraries(quelmira_unit_tests PRIVATE ZLIB::ZLIB)
    # tests/unit/pe_resources_test.cpp reads the Windows executable named by
    # the environment variable QUELMIRA_WINDOWS_EXE and skips without it.
endif()

if(QUELMIRA_PLATFORM STREQUAL "linux")
    # The Linux window carries every size of the icon, so that a dock, the
    # task switcher and the title bar each get a sharp image without files
    # installed beside the program. The PNG bytes are embedded as they are;
    # GDK's image loader decodes them at run time.
    set(QUELMIRA_ICON_PNGS_HEADER ${CMAKE_BINARY_DIR}/generated/icon_pngs.h)
    add_custom_command(
        OUTPUT ${QUELMIRA_ICON_PNGS_HEADER}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_icon_pngs.py
                ${QUELMIRA_ICON_FILE} ${CMAKE_SOURCE_DIR}/resources/icons/128x128.png ${QUELMIRA_ICON_PNGS_HEADER}
        DEPENDS ${QUELMIRA_ICON_FILE} ${CMAKE_SOURCE_DIR}/resources/icons/128x128.png
                ${CMAKE_SOURCE_DIR}/tools/embed_icon_pngs.py
        COMMENT "Embedding every size of the window icon"
        VERBATIM)
    target_sources(quelmira_platform PRIVATE ${QUELMIRA_ICON_PNGS_HEADER})
endif()
