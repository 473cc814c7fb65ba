#!/usr/bin/env bash
# Builds the page bridge's libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, plus a small seed corpus, without configuring
# the whole project (whose other code needs a newer clang).
#
# Usage: fuzz/build_bridge.sh [BUILD_DIR]      (default: build-fuzz in the sources)
# Then:  BUILD_DIR/bridge_fuzz BUILD_DIR/bridge_corpus -max_total_time=300
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)
mkdir -p "$out/generated" "$out/third_party_include" "$out/bridge_corpus"

# The page scripts are embedded as in the CMake build, and nlohmann-json is
# reached through a link to its folder alone.
cmake -DSCRIPT_DIR="$root/src/bridge/scripts" -DOUTPUT="$out/generated/bridge_page_scripts.cpp" \
    -P "$root/src/bridge/embed_scripts.cmake"
ln -sfn /usr/include/nlohmann "$out/third_party_include/nlohmann"
ln -sfn /usr/include/fmt "$out/third_party_include/fmt"

"${CLANGXX:-clang++}" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -include "$root/fuzz/compat/expected_shim.h" \
    -DFMT_HEADER_ONLY -I"$root/src" -isystem "$out/third_party_include" \
    "$root/fuzz/bridge_fuzz.cpp" \
    "$root"/src/bridge/*.cpp \
    "$out/generated/bridge_page_scripts.cpp" \
    "$root/src/support/http.cpp" "$root/src/support/url.cpp" "$root/src/support/percent.cpp" \
    "$root/src/support/utf8.cpp" \
    "$root/src/support/media_type.cpp" "$root/src/support/glob.cpp" \
    -o "$out/bridge_fuzz"

# Seeds: one of each input kind (first byte 0 web message, 1 custom-scheme
# request, 2 channel string / URL pattern), kept in fuzz/corpus/bridge.
cp "$root"/fuzz/corpus/bridge/* "$out/bridge_corpus/"
echo "built $out/bridge_fuzz; seeds in $out/bridge_corpus"
