#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_script_files: a main chunk, then NUL-separated (name, contents)
pairs of the resource tree it reads."""
import os
import sys

SEEDS = {
    "dofile_chain": [b"DoFile('Scripts/a.fus', 1, 'x')",
                     b"Scripts/a.fus", b"DoFile('Scripts/b.fus') x = arg",
                     b"Scripts/b.fus", b"y = 2"],
    "include": [b"-- member\n#include \"Lib/values.fus\"\n#include <Lib/values.fus>\nz = v",
                b"Lib/values.fus", b"v = 42\n"],
    "outside": [b"DoFile('/etc/hostname') DoFile('../x.fus') DoFile('C:x.fus')\n"
                b"-- x\n#include </etc/hostname>\n"],
    "non_regular": [b"DoFile('pipe.fus')", b"other.fus", b"<fifo>", b"dir.fus", b"<folder>"],
    "kernel": [b"DoFile('kernel.fus')"],
    "recursion": [b"DoFile('self.fus')", b"self.fus", b"DoFile('self.fus')"],
}

def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seeds", "script_files")
    os.makedirs(out, exist_ok=True)
    for name, parts in SEEDS.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(b"\0".join(parts))

if __name__ == "__main__":
    sys.exit(main())
