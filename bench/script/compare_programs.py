#!/usr/bin/env python3
"""Runs the benchmark programs under our machine and the reference interpreters, two ways.

Whole processes: `script_run <file>` against `lua5.4 <file>`, each a fresh process that reads,
compiles and runs the program once (start-up included), the two alternating program by program and
round by round; the processor time (user + system) and peak resident memory of each child come
from its resource usage. The median of the rounds is shown.

Warm, in one process: `script_run <file> 5` and `run_reference.lua <file> 5` call the compiled
chunk five times in one state; the first run and the best of the later four are shown (processor
time), for lua5.4 and lua5.1.

Usage: compare_programs.py <folder of script_run> [rounds (5)]
"""
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).parent


def whole_process(command):
    """Processor seconds (user + system), wall seconds and peak resident kilobytes of one run.

    The peak comes from /usr/bin/time: a child of this script would carry the script's own peak
    over its exec (the kernel keeps the larger of the two), so the program is started by `time`, a
    small process, and only its own peak is read back."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                 stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)  # counts the waited-for program with `time`
        wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            raise RuntimeError(f"{command} failed with status {child.returncode}")
        return usage.ru_utime + usage.ru_stime, wall, int(peak.read().split()[-1])


def warm(command):
    """First run and best later run, in seconds, as the runner prints them."""
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def geometric_mean(values):
    values = [v for v in values if v]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else 0.0


def main():
    runner = str(Path(sys.argv[1]) / "script_run")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    programs = sorted((HERE / "programs").glob("*.fus"))
    reference = str(HERE / "run_reference.lua")
    have51 = shutil.which("lua5.1") is not None

    # Alternating program by program, so a burst of load on a shared machine falls on both sides.
    ours, lua = {}, {}
    for _ in range(rounds):
        for program in programs:
            ours.setdefault(program.stem, []).append(whole_process([runner, str(program)]))
            lua.setdefault(program.stem, []).append(whole_process(["lua5.4", str(program)]))
    warm_ours, warm54, warm51 = {}, {}, {}
    for _ in range(max(1, rounds // 2)):
        for program in programs:
            name = program.stem
            warm_ours.setdefault(name, []).append(warm([runner, str(program), "5"]))
            warm54.setdefault(name, []).append(warm(["lua5.4", reference, str(program), "5"]))
            if have51:
                warm51.setdefault(name, []).append(warm(["lua5.1", reference, str(program), "5"]))

    print(f"Whole processes, {rounds} rounds alternating: median processor time (user + system), "
          "peak resident memory")
    print(f"{'program':14} {'ours ms':>8} {'lua5.4 ms':>10} {'ratio':>6} {'ours MB':>8} {'lua5.4 MB':>10} "
          f"{'ratio':>6} {'wall ratio':>10}")
    time_ratios, memory_ratios, wall_ratios = [], [], []
    for program in programs:
        name = program.stem
        ours_ms = statistics.median(r[0] for r in ours[name]) * 1e3
        lua_ms = statistics.median(r[0] for r in lua[name]) * 1e3
        ours_wall = statistics.median(r[1] for r in ours[name])
        lua_wall = statistics.median(r[1] for r in lua[name])
        ours_mb = max(r[2] for r in ours[name]) / 1024
        lua_mb = max(r[2] for r in lua[name]) / 1024
        time_ratios.append(ours_ms / lua_ms)
        memory_ratios.append(ours_mb / lua_mb)
        wall_ratios.append(ours_wall / lua_wall)
        print(f"{name:14} {ours_ms:8.1f} {lua_ms:10.1f} {ours_ms / lua_ms:6.2f} {ours_mb:8.1f} {lua_mb:10.1f} "
              f"{ours_mb / lua_mb:6.2f} {ours_wall / lua_wall:10.2f}")
    print(f"{'geometric mean':14} {'':8} {'':10} {geometric_mean(time_ratios):6.2f} {'':8} {'':10} "
          f"{geometric_mean(memory_ratios):6.2f} {geometric_mean(wall_ratios):10.2f}")
    print(f"highest: time {max(time_ratios):.2f}, memory {max(memory_ratios):.2f}")

    print()
    print(f"Warm, in one process: the chunk called five times in one state; first run and best of the "
          f"other four (processor time, best over {max(1, rounds // 2)} processes)")
    print(f"{'program':14} {'ours 1st':>8} {'ours':>7} {'5.4 1st':>8} {'lua5.4':>7} {'lua5.1':>7} "
          f"{'/5.4':>6} {'1st/5.4':>8} {'/5.1':>6}")
    warm_ratios, first_ratios, ratios51 = [], [], []
    for program in programs:
        name = program.stem
        o_first = min(r[0] for r in warm_ours[name]) * 1e3
        o_best = min(r[1] for r in warm_ours[name]) * 1e3
        l_first = min(r[0] for r in warm54[name]) * 1e3
        l_best = min(r[1] for r in warm54[name]) * 1e3
        l51 = min(r[1] for r in warm51[name]) * 1e3 if have51 else None
        warm_ratios.append(o_best / l_best)
        first_ratios.append(o_first / l_first)
        if l51:
            ratios51.append(o_best / l51)
        show51 = f"{l51:7.1f}" if l51 else "      -"
        ratio51 = f"{o_best / l51:6.2f}" if l51 else "     -"
        print(f"{name:14} {o_first:8.1f} {o_best:7.1f} {l_first:8.1f} {l_best:7.1f} {show51} "
              f"{o_best / l_best:6.2f} {o_first / l_first:8.2f} {ratio51}")
    print(f"{'geometric mean':14} {'':8} {'':7} {'':8} {'':7} {'':7} {geometric_mean(warm_ratios):6.2f} "
          f"{geometric_mean(first_ratios):8.2f} {geometric_mean(ratios51):6.2f}")
    print("ratios are ours / reference: below 1 is faster or smaller")


if __name__ == "__main__":
    main()
