#!/usr/bin/env python3
"""Whole turbo runs of a power of two, as digit pairs per second a core and
as a fraction of the two cores' lookup ceiling.

Every squaring of an L-digit operand looks up L * L digit pairs; a run of
`Number Power /turbo` with Power = 2^k squares Number^(2^i) for i < k. The
rate counts those pairs over the whole run's time (start-up, clearing,
checks and threads included) and divides by the cores the tool used. The
ceiling is kernel_bench's: 64 pairs per vpermi2b (or the best shuffle) at
the rate this core runs it, times the cores.

Trees are run in turn, run by run, and the best time of each is kept: a
slow phase of the machine then hits every tree alike.

    bench/run_rate.py [--runs N] [--cores C] TREE... -- NUMBER POWER [...]
e.g. bench/run_rate.py --runs 3 . /tmp/before -- 2 4194304 2 8388608

Each TREE must hold build/quilbex and build-bench/kernel_bench.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import time

from check_cost import cpu_model


def squaring_pairs(number, power):
    if power & (power - 1):
        sys.exit(f"{power} is not a power of two")
    log10 = math.log10(number)
    pairs = 0
    for i in range(power.bit_length() - 1):
        digits = math.floor((1 << i) * log10) + 1
        pairs += digits * digits
    return pairs


def lookup_ceiling(tree):
    out = subprocess.run([os.path.join(tree, "build-bench", "kernel_bench"), "--benchmark_filter=^$"],
                         capture_output=True, text=True, check=True).stdout
    return float(re.search(r"lookup ceiling: ([0-9.]+) G", out).group(1)) * 1e9


def run_time(tree, number, power):
    start = time.perf_counter()
    subprocess.run([os.path.join(tree, "build", "quilbex"), str(number), str(power), "/turbo"],
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", type=int, default=os.cpu_count())
    parser.add_argument("trees", nargs="+")
    if "--" not in sys.argv:
        parser.error("the jobs follow --")
    split = sys.argv.index("--")
    args = parser.parse_args(sys.argv[1:split])
    jobs = [int(word) for word in sys.argv[split + 1:]]
    jobs = [(jobs[i], jobs[i + 1]) for i in range(0, len(jobs) - 1, 2)]
    ceiling = max(lookup_ceiling(tree) for tree in args.trees)
    print(f"CPU: {cpu_model()}; lookup ceiling {ceiling / 1e9:.1f} G pairs/s a core, "
          f"{args.cores} cores; best of {args.runs} runs in turn")
    for number, power in jobs:
        pairs = squaring_pairs(number, power)
        best = {tree: math.inf for tree in args.trees}
        for _ in range(args.runs):
            for tree in args.trees:
                best[tree] = min(best[tree], run_time(tree, number, power))
        for tree in args.trees:
            rate = pairs / best[tree] / args.cores
            print(f"{number} {power} /turbo  {tree:24} {best[tree]:8.3f} s  {rate / 1e9:6.1f} G a core"
                  f"  {rate / ceiling:6.1%} of the ceiling")


if __name__ == "__main__":
    main()
