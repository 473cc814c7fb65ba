#pragma once

// Z85 (ZeroMQ RFC 32): four bytes to five printable characters.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace quelmira::support {

// Encodes bytes whose length is a multiple of 4; fails otherwise.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Decodes text whose length is a multiple of 5; fails on other lengths,
// characters outside the alphabet and groups above 2^32 - 1.
Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace quelmira::support
