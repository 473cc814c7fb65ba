#include "resources/asset_table.h"

#include <algorithm>

namespace quelmira::resources {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const auto entry = std::ranges::find(m_entries, key, &AssetEntry::key);
    if (entry == m_entries.end()) {
        return std::nullopt;
    }
    // The output starts at the size of the stream: small pages then decode
    // with few reallocations, and nothing is kept from an earlier lookup.
    auto bytes = m_decoder(entry->compressed, entry->compressed.size(), kBrotliDefaultOutputLimit);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::span<const std::string_view> AssetTable::csp_hashes(std::string_view html_key) const {
    const auto entry = std::ranges::find(m_html_csp_hashes, html_key, &CspHashEntry::html_key);
    if (entry == m_html_csp_hashes.end()) {
        return {};
    }
    return entry->hashes;
}

}  // namespace quelmira::resources
