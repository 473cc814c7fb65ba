#!/usr/bin/env python3
"""Build step: every image of the program's icon as PNG bytes for the Linux
backend, which decodes them with the system's image loader at run time.

Usage: embed_icon_pngs.py ICON_FILE [EXTRA_PNG...] OUTPUT_HEADER

Takes each PNG image of the Windows icon file and each extra PNG file whose
size the icon file lacks, and writes a header with one byte array per size,
smallest first. A bitmap image instead of a PNG, a damaged file or a
non-square image stops the build with a message.
"""

import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(png, name):
    if not png.startswith(PNG_SIGNATURE) or png[12:16] != b"IHDR":
        raise ValueError(f"{name} is not a PNG image")
    width, height = struct.unpack(">II", png[16:24])
    if width != height:
        raise ValueError(f"{name} is {width}x{height}, not square")
    return width


def ico_images(data, name):
    if len(data) < 6:
        raise ValueError(f"{name} is too short for an icon file")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0 or len(data) < 6 + 16 * count:
        raise ValueError(f"{name} is not an icon file")
    for index in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * index + 8)
        image = data[offset:offset + size]
        if len(image) != size:
            raise ValueError(f"{name}: image {index + 1} lies outside the file")
        yield image


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    icon_file, extras, output = argv[1], argv[2:-1], argv[-1]
    images = {}
    try:
        with open(icon_file, "rb") as f:
            for index, png in enumerate(ico_images(f.read(), icon_file)):
                images.setdefault(png_size(png, f"{icon_file} image {index + 1}"), png)
        for extra in extras:
            with open(extra, "rb") as f:
                png = f.read()
            images.setdefault(png_size(png, extra), png)
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 1
    lines = ["#pragma once", "", "// Generated at build time from the program's icon files; do not edit.", "",
             "#include <cstddef>", "", "namespace quelmira::window::generated {", ""]
    for size in sorted(images):
        data = images[size]
        lines.append(f"inline constexpr unsigned char kIconPng{size}[{len(data)}] = {{")
        for start in range(0, len(data), 16):
            lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[start:start + 16]) + ",")
        lines.append("};")
    lines += ["", "struct IconPng {", "    unsigned size;", "    const unsigned char* bytes;", "    std::size_t length;",
              "};", "", "inline constexpr IconPng kIconPngs[] = {"]
    for size in sorted(images):
        lines.append(f"    {{{size}, kIconPng{size}, sizeof(kIconPng{size})}},")
    lines += ["};", "", "}  // namespace quelmira::window::generated", ""]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output + ".tmp", "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))
    os.replace(output + ".tmp", output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
