#!/bin/sh
# install_tree_test.sh CMAKE BUILD_DIR
# "cmake --install" of the Linux build into a temporary prefix gives exactly
# the program, a valid desktop entry and the hicolor icons, each icon as large
# as its folder says.
set -eu
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
env -u DESTDIR "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

expected="./bin/quelmira
./share/applications/id.quelmira.klinik.desktop"
for size in 16 24 32 48 64 128 256; do
    expected="$expected
./share/icons/hicolor/${size}x${size}/apps/id.quelmira.klinik.png"
done
expected=$(printf '%s\n' "$expected" | sort)
actual=$(cd "$prefix" && find . -type f -o -type l | sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(printf '%s\n' "$expected" >"$work/expected"; printf '%s\n' "$actual" >"$work/actual"; diff "$work/expected" "$work/actual" || true)"

[ -x "$prefix/bin/quelmira" ] || fail "bin/quelmira is not executable"
desktop-file-validate "$prefix/share/applications/id.quelmira.klinik.desktop" ||
    fail "desktop-file-validate refused the desktop entry"

# Width and height of a PNG are the two big-endian words after "IHDR".
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/id.quelmira.klinik.png
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$dimensions" = "${size}x${size}" ] || fail "icon in ${size}x${size} is $dimensions"
done
echo "install tree: $(echo "$actual" | wc -l) files as expected"
