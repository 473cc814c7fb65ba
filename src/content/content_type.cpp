#include "content/content_type.h"

#include <utility>

#include "content/file_signature.h"

namespace quelmira::content {
namespace {

constexpr std::pair<std::string_view, std::string_view> kExtensionTypes[] = {
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

constexpr std::string_view kDefaultType = "text/html";

}  // namespace

std::string_view mime_type_for_extension(std::string_view request_path) {
    const auto dot = request_path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? request_path : request_path.substr(dot + 1);
    for (const auto& [known, type] : kExtensionTypes) {
        if (extension == known) {
            return type;
        }
    }
    return kDefaultType;
}

std::string_view content_type(std::span<const std::uint8_t> body, std::string_view request_path) {
    // SVG is text that no signature recognises reliably (it may open with an
    // XML declaration, a comment or the element itself), so its name decides.
    if (request_path.ends_with(".svg")) {
        return mime_type_for_extension(request_path);
    }
    const FileSignature* signature = sniff_file_signature(body);
    if (signature == nullptr || signature->mime_type == "text/plain") {
        return mime_type_for_extension(request_path);
    }
    return signature->mime_type;
}

}  // namespace quelmira::content
