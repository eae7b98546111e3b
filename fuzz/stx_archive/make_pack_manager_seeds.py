#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_pack_manager from the archive seeds of fuzz_stx_archive: each input is
a 16-bit little-endian archive length, the archive, then NUL-separated (name, contents) pairs of the
folder tree beside it."""
import io
import os
import struct
import sys
import zipfile

def seed(archive, tree):
    out = struct.pack("<H", len(archive)) + archive
    out += b"\0".join(part for pair in tree for part in pair)
    return out

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    archives = os.path.join(here, "..", "seeds", "stx_archive")
    out = os.path.join(here, "..", "seeds", "pack_manager")
    os.makedirs(out, exist_ok=True)
    tree = [(b"Scripts/Start.fus", b"disk start"), (b"Scripts/Extra.fus", b"extra"),
            (b"Art/Sub", b"<folder>"), (b"pipe.fus", b"<fifo>")]
    for name in sorted(os.listdir(archives)):
        with open(os.path.join(archives, name), "rb") as f:
            archive = f.read()
        if len(archive) > 0xFFFF:
            continue
        base = os.path.splitext(name)[0]
        with open(os.path.join(out, base + ".bin"), "wb") as f:
            f.write(seed(archive, []))
        with open(os.path.join(out, base + "_with_tree.bin"), "wb") as f:
            f.write(seed(archive, tree))
    with open(os.path.join(out, "tree_only.bin"), "wb") as f:
        f.write(seed(b"", tree))
    with open(os.path.join(out, "not_an_archive.bin"), "wb") as f:
        f.write(seed(b"no archive at all", tree[:1]))
    # Member names over the path limit, in an archive without the pack password.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zf:
        for i in range(3):
            zf.writestr("a/" * 150 + str(i), b"x")
        zf.writestr("Scripts/Start.fus", b"plain")
    with open(os.path.join(out, "long_names.bin"), "wb") as f:
        f.write(seed(buffer.getvalue(), tree[:1]))

if __name__ == "__main__":
    sys.exit(main())
