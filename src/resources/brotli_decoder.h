#pragma once

// Decoder for brotli streams (RFC 7932). The program stores its compiled-in
// files brotli-compressed and decodes them on every lookup, so the decoder is
// written to be safe against any input: it never reads or writes outside the
// buffers it was given, refuses damaged streams with a reason, and never
// produces more than the caller allows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/error.h"

namespace quelmira::resources {

// The most bytes `brotli_decode` produces unless told otherwise.
inline constexpr std::size_t kBrotliDefaultOutputLimit = 64u << 20;

// Decodes a complete brotli stream. Fails (never partial output) on corrupt,
// truncated or trailing-garbage input, or when the output would exceed
// `max_output`. The output buffer's first capacity is `initial_capacity`.
// Error texts begin with "brotli: " and say what is wrong with the stream.
support::Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> input,
                                                         std::size_t initial_capacity,
                                                         std::size_t max_output = kBrotliDefaultOutputLimit);

}  // namespace quelmira::resources
