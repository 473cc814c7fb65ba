#!/bin/sh
# Configures and builds one or both targets.
#   scripts/build.sh linux     -> build/linux/quelmira
#   scripts/build.sh windows   -> build/windows/quelmira.exe
#   scripts/build.sh all
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUELMIRA_JOBS:-$(nproc)}
what=${1:-all}

build_linux() {
    cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUELMIRA_CMAKE_ARGS:-}
    cmake --build "$root/build/linux" -j "$jobs"
}

build_windows() {
    cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" ${QUELMIRA_CMAKE_ARGS:-}
    cmake --build "$root/build/windows" -j "$jobs"
}

case "$what" in
    linux) build_linux ;;
    windows) build_windows ;;
    all) build_linux; build_windows ;;
    *) echo "usage: $0 [linux|windows|all]" >&2; exit 2 ;;
esac
