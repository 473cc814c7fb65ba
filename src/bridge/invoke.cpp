#include "bridge/invoke.h"

#include <limits>

#include "bridge/json_text.h"

namespace quelmira::bridge {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

support::Result<nlohmann::json> read_deferred_json(const DeferredJson& json) {
    return json.member.empty() ? parse_json(json.text) : parse_json_member(json.text, json.member);
}

support::Result<void> read_body(InvokeBody& body) {
    if (const auto* deferred = std::get_if<DeferredJson>(&body)) {
        auto value = read_deferred_json(*deferred);
        if (!value) {
            return std::unexpected(value.error());
        }
        body = std::move(*value);
    }
    return {};
}

}  // namespace quelmira::bridge
