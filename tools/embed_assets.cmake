# Builds the asset table's source file from the local content folder.
#
# Run as a script at build time (cmake -P) with host tools only, so that the
# native and the cross build produce the same table:
#   -DSOURCE=<page template>   the local page with @QUELMIRA_CLINIC_HOST@ in it
#   -DKEY=<asset key>          the key the page is stored under ("/index.html")
#   -DCLINIC_HOST=<host>       the clinic web system's host written into the page
#   -DBROTLI=<brotli tool>     the brotli command-line encoder
#   -DWORK_DIR=<folder>        where the page and its compressed form are kept
#   -DOUTPUT=<file.cpp>        the generated source
#
# The page and its stream stay in WORK_DIR so that tests can compare the
# table's contents with the page the build wrote.

foreach(var SOURCE KEY CLINIC_HOST BROTLI WORK_DIR OUTPUT)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "embed_assets: ${var} is not set")
    endif()
endforeach()

get_filename_component(page_name "${SOURCE}" NAME)
set(page "${WORK_DIR}/${page_name}")
set(stream "${page}.br")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Only @QUELMIRA_CLINIC_HOST@ is replaced; the page's own text (scripts, style
# rules) passes through untouched, byte for byte.
set(QUELMIRA_CLINIC_HOST "${CLINIC_HOST}")
file(READ "${SOURCE}" template)
string(CONFIGURE "${template}" text @ONLY)
file(WRITE "${page}.tmp" "${text}")
file(COPY_FILE "${page}.tmp" "${page}" ONLY_IF_DIFFERENT)
file(REMOVE "${page}.tmp")

# Quality 11 gives the smallest stream; the window is left to the encoder,
# which picks a small one for a small file.
execute_process(
    COMMAND "${BROTLI}" --quality=11 --force --output=${stream} ${page}
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "embed_assets: brotli failed on ${page}: ${errors}")
endif()

file(READ "${stream}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR stream_size "${hex_length} / 2")
if(stream_size EQUAL 0)
    message(FATAL_ERROR "embed_assets: brotli wrote an empty stream for ${page}")
endif()
# Twelve bytes to a line.
set(bytes "")
set(offset 0)
while(offset LESS hex_length)
    string(SUBSTRING "${hex}" ${offset} 24 line)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
    string(STRIP "${line}" line)
    string(APPEND bytes "    ${line}\n")
    math(EXPR offset "${offset} + 24")
endwhile()

file(WRITE "${OUTPUT}.tmp" "\
// Generated at build time by tools/embed_assets.cmake from ${page_name}; edits
// here are lost at the next build.

#include \"resources/asset_table.h\"

namespace quelmira::resources {
namespace {

// ${page_name} with the clinic host ${CLINIC_HOST}, brotli-compressed (${stream_size} bytes).
constexpr std::uint8_t kPageStream[] = {
${bytes}};

constexpr AssetEntry kEntries[] = {
    {\"${KEY}\", kPageStream},
};

}  // namespace

const AssetTable& compiled_asset_table() {
    // No page carries a Content-Security-Policy, so both hash lists are empty.
    static constexpr AssetTable table{kEntries, {}, {}};
    return table;
}

}  // namespace quelmira::resources
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
