#include "resources/brotli_prefix_code.h"

#include <algorithm>
#include <array>

namespace quelmira::resources {

namespace {

constexpr unsigned kMaxRootSize = 256;

// Prefix codes are sent most significant bit first, while the table is
// indexed by stream bits in the order they arrive, so codes are reversed.
unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1u);
        code >>= 1;
    }
    return reversed;
}

// Writes `entry` at every index that ends in the `length` low bits `index`,
// stepping 2^length through a table of 2^table_bits entries.
void replicate(BrotliCodeEntry* table, unsigned index, unsigned length, unsigned table_bits, BrotliCodeEntry entry) {
    const unsigned step = 1u << length;
    const unsigned size = 1u << table_bits;
    for (unsigned i = index; i < size; i += step) {
        table[i] = entry;
    }
}

}  // namespace

std::size_t brotli_build_code_table(std::vector<BrotliCodeEntry>& arena, std::span<const std::uint8_t> lengths,
                                    unsigned root_bits) {
    std::array<unsigned, kBrotliMaxCodeLength + 1> count{};
    for (const std::uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;

    // First canonical code of each length.
    std::array<unsigned, kBrotliMaxCodeLength + 2> first_code{};
    unsigned code = 0;
    for (unsigned length = 1; length <= kBrotliMaxCodeLength; ++length) {
        code = (code + count[length - 1]) << 1;
        first_code[length] = code;
    }

    // Codes longer than the root share a second-level table per root index;
    // each table is as large as the longest code under that index needs.
    const unsigned root_size = 1u << root_bits;
    std::array<std::uint8_t, kMaxRootSize> longest{};
    std::array<unsigned, kBrotliMaxCodeLength + 2> next_code = first_code;
    for (const std::uint8_t length : lengths) {
        if (length > root_bits) {
            const unsigned reversed = reverse_bits(next_code[length]++, length);
            std::uint8_t& slot = longest[reversed & (root_size - 1)];
            slot = std::max(slot, length);
        }
    }

    const std::size_t root = arena.size();
    std::size_t size = root_size;
    std::array<std::uint16_t, kMaxRootSize> sub_offset{};
    for (unsigned index = 0; index < root_size; ++index) {
        if (longest[index] != 0) {
            sub_offset[index] = static_cast<std::uint16_t>(size);
            size += std::size_t{1} << (longest[index] - root_bits);
        }
    }
    arena.resize(root + size);
    BrotliCodeEntry* table = arena.data() + root;
    for (unsigned index = 0; index < root_size; ++index) {
        if (longest[index] != 0) {
            table[index] = BrotliCodeEntry{static_cast<std::uint8_t>(longest[index]), sub_offset[index]};
        }
    }

    next_code = first_code;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        const unsigned reversed = reverse_bits(next_code[length]++, length);
        const auto value = static_cast<std::uint16_t>(symbol);
        if (length <= root_bits) {
            replicate(table, reversed, length, root_bits, BrotliCodeEntry{static_cast<std::uint8_t>(length), value});
        } else {
            const unsigned index = reversed & (root_size - 1);
            const unsigned sub_bits = longest[index] - root_bits;
            replicate(table + sub_offset[index], reversed >> root_bits, length - root_bits, sub_bits,
                      BrotliCodeEntry{static_cast<std::uint8_t>(length - root_bits), value});
        }
    }
    return root;
}

std::size_t brotli_build_single_symbol_table(std::vector<BrotliCodeEntry>& arena, std::uint16_t symbol,
                                             unsigned root_bits) {
    const std::size_t root = arena.size();
    arena.resize(root + (std::size_t{1} << root_bits), BrotliCodeEntry{0, symbol});
    return root;
}

}  // namespace quelmira::resources
