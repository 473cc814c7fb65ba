#pragma once

// Decoding tables for brotli's canonical prefix codes.
//
// A table is indexed by the next `root_bits` bits of the stream. An entry
// whose `bits` is at most root_bits is a symbol whose code is that long. An
// entry with more bits points to a second-level table at `value` (counted
// from the start of the root table) that is indexed by the next
// `bits - root_bits` bits; its entries hold the symbol and the number of
// bits past the root that its code has. Codes are at most 15 bits long.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "resources/brotli_bit_reader.h"

namespace quelmira::resources {

struct BrotliCodeEntry {
    std::uint8_t bits = 0;
    std::uint16_t value = 0;
};

inline constexpr unsigned kBrotliMaxCodeLength = 15;

// Appends the table of the canonical code whose code lengths are `lengths`
// (index = symbol, 0 = symbol unused) to `arena` and returns the index of its
// root. The lengths must form a complete code; the caller checks that.
// `root_bits` is at most 8.
std::size_t brotli_build_code_table(std::vector<BrotliCodeEntry>& arena, std::span<const std::uint8_t> lengths,
                                    unsigned root_bits);

// Appends the table of a code with the single symbol `symbol`, whose code is
// zero bits long, and returns the index of its root.
std::size_t brotli_build_single_symbol_table(std::vector<BrotliCodeEntry>& arena, std::uint16_t symbol,
                                             unsigned root_bits);

// Decodes one symbol. At least kBrotliMaxCodeLength bits must be buffered.
template <unsigned RootBits>
inline unsigned brotli_decode_symbol(const BrotliCodeEntry* table, BrotliBitReader& reader) {
    const std::uint64_t bits = reader.peek_all();
    BrotliCodeEntry entry = table[bits & ((1u << RootBits) - 1)];
    if (entry.bits > RootBits) [[unlikely]] {
        const unsigned sub_bits = entry.bits - RootBits;
        reader.drop(RootBits);
        entry = table[entry.value + ((bits >> RootBits) & ((1u << sub_bits) - 1))];
    }
    reader.drop(entry.bits);
    return entry.value;
}

}  // namespace quelmira::resources
