#pragma once

// The per-run invoke key that every bridge request must carry: 16 bytes from
// the system's cryptographic generator, Z85-encoded to 20 characters.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/error.h"

namespace quelmira::app {

inline constexpr std::size_t kInvokeKeyBytes = 16;
inline constexpr std::size_t kInvokeKeyLength = 20;

using RandomSource = std::function<support::Result<void>(std::span<std::uint8_t>)>;

support::Result<std::string> draw_invoke_key(const RandomSource& random);

}  // namespace quelmira::app
