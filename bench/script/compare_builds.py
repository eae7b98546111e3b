#!/usr/bin/env python3
"""Two builds of `script_run` and lua5.4 side by side, as whole processes alternating in one run.

For each program of bench/script/programs (or the 2 MB compile script with --compile, against
`luac5.4 -p`): the build before a change, the build after it and the reference run one right after
the other, round by round, so a change of load on a shared machine falls on all three. Shown are
the median processor time (user + system) of each, after / before and each / reference.

Usage: compare_builds.py <folder of the old script_run> <folder of the new one> [rounds (7)]
       [--compile (the new folder also holds bench_script_compile)]
"""
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from compare_programs import geometric_mean, whole_process

HERE = Path(__file__).parent


def main():
    args = [a for a in sys.argv[1:] if a != "--compile"]
    compile_only = "--compile" in sys.argv
    old, new = (str(Path(folder) / "script_run") for folder in args[:2])
    rounds = int(args[2]) if len(args) > 2 else 7
    with tempfile.TemporaryDirectory(prefix="qm-builds-") as work:
        if compile_only:
            script = str(Path(work) / "script.lua")
            subprocess.run([str(Path(args[1]) / "bench_script_compile"), "--write-script", script], check=True)
            runs = {"compile": ([old, "-p", script], [new, "-p", script], ["luac5.4", "-p", script])}
        else:
            runs = {p.stem: ([old, str(p)], [new, str(p)], ["lua5.4", str(p)])
                    for p in sorted((HERE / "programs").glob("*.fus"))}
        times = {name: ([], [], []) for name in runs}
        for _ in range(rounds):
            for name, commands in runs.items():
                for series, command in zip(times[name], commands):
                    series.append(whole_process(command)[0] * 1e3)

    print(f"Whole processes, {rounds} rounds alternating: median processor time (user + system), ms")
    print(f"{'program':14} {'before':>8} {'after':>8} {'reference':>9} {'after/before':>12} "
          f"{'before/ref':>10} {'after/ref':>9}")
    change, before_ratios, after_ratios = [], [], []
    for name, (b, a, r) in times.items():
        b, a, r = (statistics.median(series) for series in (b, a, r))
        change.append(a / b)
        before_ratios.append(b / r)
        after_ratios.append(a / r)
        print(f"{name:14} {b:8.1f} {a:8.1f} {r:9.1f} {a / b:12.2f} {b / r:10.2f} {a / r:9.2f}")
    if len(times) > 1:
        print(f"{'geometric mean':14} {'':8} {'':8} {'':9} {geometric_mean(change):12.2f} "
              f"{geometric_mean(before_ratios):10.2f} {geometric_mean(after_ratios):9.2f}")
        print(f"highest: before {max(before_ratios):.2f}, after {max(after_ratios):.2f}")
    print("the reference is lua5.4 (programs) or luac5.4 -p (compile); below 1 is faster")


if __name__ == "__main__":
    main()
