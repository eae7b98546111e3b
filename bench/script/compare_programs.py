#!/usr/bin/env python3
"""Runs the benchmark programs under our machine, lua5.1 and lua5.4; prints times, ratios and geometric means."""
import json
import math
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).parent


def ours(binary, name):
    # The best of five runs, as the reference runner takes the best of its runs: the machine is shared.
    # Processor time, as the reference runner's os.clock: on a loaded machine wall time also counts
    # the time other processes held the core.
    out = subprocess.run([str(binary), "--benchmark_format=json", "--benchmark_repetitions=5",
                          f"--benchmark_filter=^{name}$"],
                         check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            seconds = b["cpu_time"] / 1000.0  # milliseconds to seconds
            result[b["run_name"]] = min(result.get(b["run_name"], seconds), seconds)
    return result


def reference(interpreter, program):
    if not shutil.which(interpreter):
        return None
    out = subprocess.run([interpreter, str(HERE / "run_reference.lua"), str(program)],
                         check=True, capture_output=True, text=True).stdout
    return float(out.strip())


def geometric_mean(values):
    values = [v for v in values if v]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def best(a, b):
    return b if a is None else a if b is None else min(a, b)


def main():
    # Each program runs under ours and then the references before the next program starts, and
    # rounds repeat that, each side keeping its best time: a burst of load on the shared machine
    # falls on both sides of a comparison, not on all of one side's programs. Second argument:
    # rounds (3).
    programs = sorted((HERE / "programs").glob("*.fus"))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    mine, refs = {}, {}
    for _ in range(rounds):
        for program in programs:
            for name, seconds in ours(Path(sys.argv[1]) / "bench_script_programs", program.stem).items():
                mine[name] = best(mine.get(name), seconds)
            for interpreter in ("lua5.1", "lua5.4"):
                key = (interpreter, program.stem)
                refs[key] = best(refs.get(key), reference(interpreter, program))
    print(f"{'program':16} {'ours ms':>9} {'lua5.1 ms':>10} {'lua5.4 ms':>10} {'/5.1':>6} {'/5.4':>6}")
    ratios51, ratios54 = [], []
    for program in programs:
        name = program.stem
        t = mine[name]
        r51, r54 = refs[("lua5.1", name)], refs[("lua5.4", name)]
        ratio51 = t / r51 if r51 else None
        ratio54 = t / r54 if r54 else None
        ratios51.append(ratio51)
        ratios54.append(ratio54)
        show = lambda v, w, f: (f"{v:{w}.{f}f}" if v else " " * (w - 1) + "-")
        print(f"{name:16} {t * 1e3:9.2f} {show(r51 and r51 * 1e3, 10, 2)} {show(r54 and r54 * 1e3, 10, 2)} "
              f"{show(ratio51, 6, 2)} {show(ratio54, 6, 2)}")
    g51, g54 = geometric_mean(ratios51), geometric_mean(ratios54)
    print(f"{'geometric mean':16} {'':9} {'':10} {'':10} {g51 or 0:6.2f} {g54 or 0:6.2f}")
    print("ratios are ours / reference: below 1 is faster")


if __name__ == "__main__":
    main()
