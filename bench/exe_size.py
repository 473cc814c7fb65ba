#!/usr/bin/env python3
"""Where the bytes of quelmira.exe go.

Reads the linker map that the Windows build writes beside the executable
(build/windows/quelmira.map) and prints the executable's size, then the
largest contributions by object file and by function or data item, so that a
change meant to make the program smaller can be aimed and checked.

    bench/exe_size.py [build/windows] [--top N]

Only sections that were kept (after --gc-sections) are counted; sizes are
before stripping and section alignment, so they add up to a little less than
the file.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

LINE = re.compile(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def contributions(map_path):
    """(section name, size, object) for every kept input section."""
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    try:
        start = next(i for i, l in enumerate(lines) if l.startswith("Linker script and memory map"))
    except StopIteration:
        sys.exit(f"{map_path}: not a GNU ld map file")
    pending = None
    for line in lines[start:]:
        # A long section name stands alone; its address and size follow on
        # the next line.
        if re.match(r"^ \.\S+$", line):
            pending = line.strip()
            continue
        m = LINE.match(line)
        if not m:
            pending = None
            continue
        name = m.group(1) or pending
        pending = None
        size = int(m.group(3), 16)
        address = int(m.group(2), 16)
        # Debug sections never reach the stripped executable.
        if name is None or size == 0 or address == 0 or name.startswith(".debug"):
            continue
        yield name, size, m.group(4).strip()


def object_label(path):
    archive = re.match(r"(.*/)?([^/]+\.a)\((.+)\)$", path)
    if archive:
        return f"{archive.group(2)}({archive.group(3)})"
    return os.path.basename(path)


def item_label(section):
    # -ffunction-sections / -fdata-sections name each section after its item.
    for prefix in (".text.unlikely.", ".text.startup.", ".text$", ".text.", ".rdata$", ".data$", ".bss$",
                   ".pdata$", ".xdata$", ".rdata.", ".data."):
        if section.startswith(prefix):
            return section[len(prefix):]
    return section


def demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
        return out.stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        return names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build/windows")
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args()
    exe = os.path.join(args.build, "quelmira.exe")
    map_path = os.path.join(args.build, "quelmira.map")
    if not os.path.exists(map_path):
        sys.exit(f"{map_path} is missing: build the Windows target first")

    by_object = collections.Counter()
    by_kind = collections.Counter()
    by_item = collections.Counter()
    for section, size, obj in contributions(map_path):
        kind = re.match(r"\.[a-z]+", section).group(0) if re.match(r"\.[a-z]+", section) else section
        by_kind[kind] += size
        by_object[object_label(obj)] += size
        if kind in (".text", ".rdata", ".data"):
            by_item[item_label(section)] += size

    if os.path.exists(exe):
        print(f"quelmira.exe: {os.path.getsize(exe):,} bytes")
    print("\nBy section kind:")
    for kind, size in by_kind.most_common(8):
        print(f"  {size:>10,}  {kind}")
    print(f"\nLargest object files (top {args.top}):")
    for obj, size in by_object.most_common(args.top):
        print(f"  {size:>10,}  {obj}")
    print(f"\nLargest functions and data (top {args.top}):")
    top = by_item.most_common(args.top)
    for (name, size), readable in zip(top, demangle([n for n, _ in top])):
        print(f"  {size:>10,}  {readable[:150]}")


if __name__ == "__main__":
    main()
