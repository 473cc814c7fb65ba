#pragma once

// Percent decoding as the URL Standard defines it: "%" followed by two hex
// digits is one byte; a "%" that does not start such an escape stays as it is.

#include <string>
#include <string_view>
#include <vector>

namespace quelmira::support {

// The decoded bytes of `text`.
std::vector<unsigned char> percent_decode_bytes(std::string_view text);

// The decoded bytes of `text` read as UTF-8 text, every ill-formed sequence
// replaced by U+FFFD (maximal subparts, as browsers decode).
std::string percent_decode_lossy(std::string_view text);

// The decoded bytes of `text` as they are, which may not be UTF-8.
std::string percent_decode_raw(std::string_view text);

}  // namespace quelmira::support
