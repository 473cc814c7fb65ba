#!/usr/bin/env bash
# Builds the brotli decoder's libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, plus a seed corpus of real streams, without
# configuring the whole project (whose other code needs a newer clang).
#
# Usage: fuzz/build_brotli.sh [BUILD_DIR]      (default: build-fuzz in the sources)
# Then:  BUILD_DIR/brotli_fuzz BUILD_DIR/brotli_corpus -max_total_time=600
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)
mkdir -p "$out/generated" "$out/brotli_corpus"

# The static dictionary, generated as in the CMake build.
"${QUELMIRA_HOST_CXX:-c++}" -std=c++20 -O1 -o "$out/gen_brotli_dictionary" \
    "$root/tools/gen_brotli_dictionary.cpp" -lbrotlicommon
"$out/gen_brotli_dictionary" "$out/generated/brotli_dictionary_data.cpp"

"${CLANGXX:-clang++}" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" \
    "$root/fuzz/brotli_fuzz.cpp" \
    "$root/src/resources/brotli_stream.cpp" \
    "$root/src/resources/brotli_prefix_code.cpp" \
    "$root/src/resources/brotli_dictionary.cpp" \
    "$out/generated/brotli_dictionary_data.cpp" \
    $(pkg-config --libs libbrotlidec) \
    -o "$out/brotli_fuzz"

# Seeds: the first 8 KB of a few of our own files, as text and as binary,
# compressed by the brotli tool at several qualities and window sizes.
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
head -c 8000 "$root/src/resources/brotli_stream.cpp" > "$seeds/text"
head -c 8000 "$root/tools/gen_brotli_dictionary.cpp" > "$seeds/code"
head -c 8000 "$out/gen_brotli_dictionary" > "$seeds/binary"
for input in text code binary; do
    for quality in 0 2 5 9 11; do
        for window in 10 16 22; do
            brotli -q "$quality" -w "$window" -c "$seeds/$input" > "$out/brotli_corpus/$input.q$quality.w$window.br"
        done
    done
done
echo "built $out/brotli_fuzz; seeds in $out/brotli_corpus"
