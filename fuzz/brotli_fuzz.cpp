// libFuzzer target for the brotli decoder: any input must be decoded without
// a memory error or undefined behaviour, and exactly as the installed brotli
// library decodes it: both succeed with the same bytes, or both fail.
//
// Built with clang -fsanitize=fuzzer,address,undefined (fuzz/build_brotli.sh).

#include <brotli/decode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "resources/brotli_stream.h"

namespace {

// Streams that expand past this must be refused by us. Each run writes up to
// the limit twice (ours and the library's), and a few input bytes can expand
// that far, so the limit sets the speed: 256 KiB runs about five times faster
// under the sanitizers than 4 MiB and still lets small windows wrap.
constexpr std::size_t kLimit = 1u << 18;

struct Reference {
    bool ok = false;
    bool too_large = false;
    std::vector<std::uint8_t> bytes;
};

Reference reference_decode(const std::uint8_t* data, std::size_t size) {
    Reference result;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    const std::uint8_t* next_in = data;
    std::size_t available_in = size;
    std::vector<std::uint8_t> buffer(1 << 16);
    BrotliDecoderResult status;
    do {
        std::uint8_t* next_out = buffer.data();
        std::size_t available_out = buffer.size();
        status = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        result.bytes.insert(result.bytes.end(), buffer.data(), next_out);
        if (result.bytes.size() > kLimit) {
            result.too_large = true;
            break;
        }
    } while (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    result.ok = !result.too_large && status == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
    return result;
}

[[noreturn]] void mismatch(const char* what, const std::string& detail) {
    std::fprintf(stderr, "brotli fuzz mismatch: %s (%s)\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> ours;
    const std::string_view error =
        quelmira::resources::brotli_decode_stream(std::span<const std::uint8_t>(data, size), ours, kLimit);
    const Reference reference = reference_decode(data, size);

    if (!error.empty() && error.substr(0, 8) != "brotli: ") {
        mismatch("error text without the brotli prefix", std::string(error));
    }
    if (reference.ok) {
        if (!error.empty()) {
            mismatch("we fail where the library succeeds", std::string(error));
        }
        if (ours != reference.bytes) {
            mismatch("different output", std::to_string(ours.size()) + " vs " + std::to_string(reference.bytes.size()));
        }
    } else if (error.empty()) {
        mismatch(reference.too_large ? "we accept output past the limit" : "we succeed where the library fails",
                 std::to_string(ours.size()) + " bytes");
    }
    return 0;
}
