#!/usr/bin/env python3
"""Build step: the images of a Windows icon file as separate PNG files.

Usage: extract_icon_images.py ICON_FILE OUTPUT_FOLDER

Writes OUTPUT_FOLDER/<n>x<n>.png for every image of ICON_FILE (a width or
height byte of 0 means 256), as the Linux packages' hicolor icons. The images
are copied byte for byte; an image stored as a bitmap instead of a PNG, or a
damaged file, stops the build with a message.
"""

import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def icon_images(data):
    if len(data) < 6:
        raise ValueError("too short for an icon file")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0:
        raise ValueError("not an icon file with at least one image")
    if len(data) < 6 + 16 * count:
        raise ValueError("icon directory is truncated")
    for index in range(count):
        width, height = struct.unpack_from("<BB", data, 6 + 16 * index)
        size, offset = struct.unpack_from("<II", data, 6 + 16 * index + 8)
        image = data[offset:offset + size]
        if len(image) != size:
            raise ValueError(f"image {index + 1} lies outside the file")
        if not image.startswith(PNG_SIGNATURE):
            raise ValueError(f"image {index + 1} is not a PNG")
        yield width or 256, height or 256, image


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    icon_file, folder = argv[1], argv[2]
    with open(icon_file, "rb") as f:
        data = f.read()
    try:
        images = list(icon_images(data))
    except ValueError as error:
        print(f"{icon_file}: {error}", file=sys.stderr)
        return 1
    os.makedirs(folder, exist_ok=True)
    for width, height, image in images:
        if width != height:
            print(f"{icon_file}: image {width}x{height} is not square", file=sys.stderr)
            return 1
        path = os.path.join(folder, f"{width}x{height}.png")
        with open(path + ".tmp", "wb") as f:
            f.write(image)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
