// libFuzzer target for the file-signature recognisers over arbitrary bodies.
// Every recogniser runs on every input (so each one's bounds checks are
// exercised, not only the first that matches), and the sniffer must report
// exactly the first recogniser that matches.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "content/content_type.h"
#include "content/file_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quelmira::content;
    const std::span<const std::uint8_t> body(data, size);

    const FileSignature* first = nullptr;
    for (const auto& signature : file_signatures()) {
        if (signature.matches(body) && first == nullptr) {
            first = &signature;
        }
    }
    if (sniff_file_signature(body) != first) {
        std::fprintf(stderr, "the sniffer did not report the first matching recogniser\n");
        std::abort();
    }
    if (content_type(body, "file").empty() || content_type(body, "a.svg") != "image/svg+xml") {
        std::fprintf(stderr, "content type broken\n");
        std::abort();
    }
    return 0;
}
