#!/usr/bin/env python3
"""Build step: the default window icon as RGBA bytes for the C++ code.

Usage: embed_default_icon.py ICON_FILE OUTPUT_HEADER

Reads the first image of a Windows icon file, which must be a PNG (8-bit
RGBA, not interlaced), decodes it and writes a header holding its width,
height and pixels (rows top to bottom, four bytes per pixel). Decoding here,
at build time, keeps an inflater out of the program. Anything the program
could not show as it is (another PNG colour type or bit depth, an interlaced
image, a stored bitmap instead of a PNG, a damaged file) stops the build with
a message instead of producing a wrong icon.
"""

import os
import struct
import sys
import zlib

from png_predictor import predict

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class IconError(Exception):
    pass


def first_ico_image(data):
    if len(data) < 6:
        raise IconError("too short for an icon file")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0:
        raise IconError("not an icon file with at least one image")
    if len(data) < 6 + 16 * count:
        raise IconError("icon directory is truncated")
    size, offset = struct.unpack_from("<II", data, 6 + 8)
    if offset + size > len(data):
        raise IconError("first image lies outside the file")
    return data[offset:offset + size]


def png_chunks(png):
    if not png.startswith(PNG_SIGNATURE):
        raise IconError("the first image is not a PNG")
    pos = len(PNG_SIGNATURE)
    while pos < len(png):
        if pos + 12 > len(png):
            raise IconError("PNG chunk is truncated")
        (length,) = struct.unpack_from(">I", png, pos)
        kind = png[pos + 4:pos + 8]
        end = pos + 8 + length
        if end + 4 > len(png):
            raise IconError("PNG chunk is truncated")
        body = png[pos + 8:end]
        (crc,) = struct.unpack_from(">I", png, end)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise IconError("PNG chunk %r has a bad checksum" % kind)
        yield kind, body
        pos = end + 4
        if kind == b"IEND":
            return
    raise IconError("PNG has no IEND chunk")


def decode_png_rgba(png):
    header = None
    compressed = b""
    for kind, body in png_chunks(png):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
    if header is None:
        raise IconError("PNG has no IHDR chunk")
    width, height, depth, colour, method, filtering, interlace = header
    if (depth, colour, method, filtering, interlace) != (8, 6, 0, 0, 0):
        raise IconError("PNG is not 8-bit RGBA without interlacing")
    try:
        raw = zlib.decompress(compressed)
    except zlib.error as e:
        raise IconError("PNG image data is damaged: %s" % e)
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise IconError("PNG image data has the wrong length")
    pixels = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind > 4:
            raise IconError("PNG row %d has unknown filter %d" % (y, kind))
        for i in range(stride):
            line[i] = (line[i] + predict(kind, line, previous, i)) & 0xFF
        pixels += line
        previous = line
    return width, height, bytes(pixels)


def header_text(source_name, width, height, pixels):
    lines = [
        "#pragma once",
        "",
        "// Generated at build time from the first image of %s; do not edit." % source_name,
        "",
        "#include <cstdint>",
        "",
        "namespace quelmira::resources::generated {",
        "",
        "inline constexpr std::uint32_t kDefaultIconWidth = %d;" % width,
        "inline constexpr std::uint32_t kDefaultIconHeight = %d;" % height,
        "inline constexpr std::uint8_t kDefaultIconRgba[%d] = {" % len(pixels),
    ]
    for start in range(0, len(pixels), 16):
        chunk = pixels[start:start + 16]
        lines.append("    " + ", ".join("0x%02x" % b for b in chunk) + ",")
    lines += ["};", "", "}  // namespace quelmira::resources::generated", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: embed_default_icon.py ICON_FILE OUTPUT_HEADER\n")
        return 2
    source, output = argv[1], argv[2]
    try:
        with open(source, "rb") as f:
            width, height, pixels = decode_png_rgba(first_ico_image(f.read()))
    except (OSError, IconError) as e:
        sys.stderr.write("%s: %s\n" % (source, e))
        return 1
    text = header_text(os.path.basename(source), width, height, pixels)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
