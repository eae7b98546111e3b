#!/usr/bin/env python3
"""Runs bench_script and the same work under lua5.1 and lua5.4; prints ns per item and ratios."""
import json
import shutil
import subprocess
import sys
from pathlib import Path


def ours(binary):
    out = subprocess.run([binary, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        result[b["name"]] = 1e9 / b["items_per_second"]
    return result


def reference(interpreter, script):
    if not shutil.which(interpreter):
        return {}
    out = subprocess.run([interpreter, str(script)], check=True, capture_output=True, text=True).stdout
    return {name: float(value) for name, value in (line.split() for line in out.splitlines() if line.strip())}


def main():
    binary = Path(sys.argv[1]) / "bench_script"
    script = Path(__file__).with_name("reference.lua")
    mine = ours(str(binary))
    lua51 = reference("lua5.1", script)
    lua54 = reference("lua5.4", script)
    print(f"{'benchmark':28} {'ours ns':>9} {'lua5.1 ns':>10} {'lua5.4 ns':>10} {'/5.1':>6} {'/5.4':>6}")
    for name, ns in mine.items():
        r51, r54 = lua51.get(name), lua54.get(name)
        ratio51 = f"{ns / r51:6.2f}" if r51 else "     -"
        ratio54 = f"{ns / r54:6.2f}" if r54 else "     -"
        shown51 = f"{r51:10.2f}" if r51 else "         -"
        shown54 = f"{r54:10.2f}" if r54 else "         -"
        print(f"{name:28} {ns:9.2f} {shown51} {shown54} {ratio51} {ratio54}")
    print("ratios are ours / reference: below 1 is faster; the reference figures include each "
          "interpreter's loop dispatch, which the machine of the next issue will add to ours")


if __name__ == "__main__":
    main()
