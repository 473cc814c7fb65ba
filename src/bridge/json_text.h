#pragma once

// JSON reading for everything a page sends. Pages are untrusted, so the
// reader refuses nesting deeper than kMaxJsonDepth before building any value:
// deep values would otherwise make copying, comparing or writing them recurse
// without bound. Errors are texts for the page, never exceptions.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/error.h"

namespace quelmira::bridge {

inline constexpr std::size_t kMaxJsonDepth = 128;

support::Result<nlohmann::json> parse_json(std::string_view text);

// Compact JSON text of a value; strings that are not valid UTF-8 are an error.
support::Result<std::string> to_json_text(const nlohmann::json& value);

}  // namespace quelmira::bridge
