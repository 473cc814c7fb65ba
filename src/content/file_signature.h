#pragma once

// Content sniffing by file signature: a fixed, ordered list of recognisers,
// each naming the media type and the usual extension of one format, that look
// at the leading bytes (and for container formats a little of the structure)
// of a body. The first recogniser that matches decides.

#include <cstdint>
#include <span>
#include <string_view>

namespace quelmira::content {

struct FileSignature {
    std::string_view mime_type;
    std::string_view extension;
    bool (*matches)(std::span<const std::uint8_t> body);
};

// All recognisers in the order they are tried. Some formats share a leading
// signature (zip and the document formats built on it, the ISO media brands,
// RIFF, compound files), so the order is part of the behaviour: the more
// specific format always comes before the container it is built on.
std::span<const FileSignature> file_signatures();

// The first recogniser that matches `body`, or null when none does.
const FileSignature* sniff_file_signature(std::span<const std::uint8_t> body);

}  // namespace quelmira::content
