#pragma once

// The Content-Type of a local content answer, decided from the body and the
// path the page asked for.

#include <cstdint>
#include <span>
#include <string_view>

namespace quelmira::content {

// The type the extension table gives `request_path`. The extension is the
// text after the last "." (the whole path when there is none) and is compared
// with letter case; anything not in the table is "text/html".
std::string_view mime_type_for_extension(std::string_view request_path);

// A path ending in ".svg" takes its type from the extension table; any other
// takes the type of the first file signature that matches the body, and falls
// back to the extension table when none matches or the match is "text/plain".
std::string_view content_type(std::span<const std::uint8_t> body, std::string_view request_path);

}  // namespace quelmira::content
