#include "resources/brotli_decoder.h"

#include <string>

#include "resources/brotli_stream.h"

namespace quelmira::resources {

support::Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> input,
                                                         std::size_t initial_capacity, std::size_t max_output) {
    std::vector<std::uint8_t> output;
    output.reserve(initial_capacity);
    if (const std::string_view error = brotli_decode_stream(input, output, max_output); !error.empty()) {
        return support::fail(std::string(error));
    }
    return output;
}

}  // namespace quelmira::resources
