#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_map_bin: small valid MapBin members and damaged ones."""
import os
import struct
import sys

def map_bin(name, width, height, elevation=lambda x, y: 0, splatter=lambda layer, x, y: 0,
            water=lambda x, y: (0, 0, -4095, 0)):
    vertices = [(x, y) for y in range(height + 1) for x in range(width + 1)]
    out = struct.pack("<I", len(name)) + name + struct.pack("<II", width, height)
    out += b"".join(struct.pack("<h", elevation(x, y)) for x, y in vertices)
    for layer in range(16):
        out += bytes(splatter(layer, x, y) for x, y in vertices)
    out += b"".join(struct.pack("<Iihh", *water(x, y)) for x, y in vertices)
    return out

def hills(x, y):
    return (x * 13 + y * 7) % 90 - 45

def lake(x, y):
    return (0x203040, 3, -10, 5) if hills(x, y) < -20 else (0, 0, -4095, 0)

def main(folder):
    os.makedirs(folder, exist_ok=True)
    flat = map_bin(b"Flat", 16, 16)
    varied = map_bin(b"Hills", 32, 16, hills, lambda layer, x, y: (x * y + layer * 40) % 256 if layer < 4 else 0, lake)
    seeds = {
        "flat_16x16": flat,
        "hills_32x16": varied,
        "no_name_16x32": map_bin(b"", 16, 32, lambda x, y: -x * 100),
        "truncated": varied[: len(varied) // 2],
        "trailing_bytes": flat + b"\x00\x01",
        "width_17": map_bin(b"Odd", 17, 16),
        "huge_name_length": struct.pack("<I", 0xFFFFFFF0) + flat[4:],
        "too_wide": struct.pack("<I", 0) + struct.pack("<II", 1024, 16),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "seeds", "map_bin"))
