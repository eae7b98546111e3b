#!/usr/bin/env python3
"""Compiling the generated 2 MB script: our compiler against `luac5.4 -p`, two ways.

Whole processes: `script_run -p <file>` against `luac5.4 -p <file>`, each a fresh process that
reads and compiles the file once (start-up included), alternating for the given rounds; processor
time (user + system) and peak resident memory of each child, the median of the rounds shown.

Warm, in one process: `script_run -p <file> 5` compiles the text five times in one state;
`lua5.4 load_reference.lua <file> 5` compiles it five times with `load` (which compiles without
running); the first compile and the best of the later four are shown (processor time).

Usage: compare.py <folder of script_run and bench_script_compile> [rounds (5)]
"""
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent.parent / "script"))
from compare_programs import warm, whole_process  # noqa: E402

HERE = Path(__file__).parent


def main():
    folder = Path(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    runner = str(folder / "script_run")
    with tempfile.TemporaryDirectory(prefix="qm-compile-") as work:
        script = str(Path(work) / "script.lua")
        subprocess.run([str(folder / "bench_script_compile"), "--write-script", script], check=True)
        ours, luac = [], []
        for _ in range(rounds):
            ours.append(whole_process([runner, "-p", script]))
            luac.append(whole_process(["luac5.4", "-p", script]))
        warm_ours, warm_lua = [], []
        for _ in range(max(1, rounds // 2)):
            warm_ours.append(warm([runner, "-p", script, "5"]))
            warm_lua.append(warm(["lua5.4", str(HERE / "load_reference.lua"), script, "5"]))
        size = Path(script).stat().st_size

    o_ms = statistics.median(r[0] for r in ours) * 1e3
    l_ms = statistics.median(r[0] for r in luac) * 1e3
    o_mb = max(r[2] for r in ours) / 1024
    l_mb = max(r[2] for r in luac) / 1024
    print(f"script of {size} bytes")
    print(f"Whole processes, {rounds} rounds alternating (median processor time, peak resident memory):")
    print(f"  ours {o_ms:.1f} ms {o_mb:.1f} MB; luac5.4 -p {l_ms:.1f} ms {l_mb:.1f} MB; "
          f"ratio {o_ms / l_ms:.2f} (time), {o_mb / l_mb:.2f} (memory)")
    of = min(r[0] for r in warm_ours) * 1e3
    ob = min(r[1] for r in warm_ours) * 1e3
    lf = min(r[0] for r in warm_lua) * 1e3
    lb = min(r[1] for r in warm_lua) * 1e3
    print("Warm, five compiles in one process (first, best of the later four; processor time):")
    print(f"  ours {of:.1f} / {ob:.1f} ms; lua5.4 load {lf:.1f} / {lb:.1f} ms; "
          f"ratio {of / lf:.2f} (first), {ob / lb:.2f} (warm)")
    print("ratios are ours / reference: below 1 is faster or smaller")


if __name__ == "__main__":
    main()
