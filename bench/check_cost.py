#!/usr/bin/env python3
"""What the result check costs: whole runs of the tool as built, against the
same source built without the check (cmake -DQUILBEX_RESULT_CHECK=OFF).

--with and --without may also name two builds of two commits, to see what a
change to the check costs. The two binaries take turns, run for run, so that a slow phase of the
machine hits both alike; each job's median wall time is printed with the
ratio. The outputs must be the same bytes.

    bench/check_cost.py [--runs N] [--with DIR] [--without DIR]

    cmake -S . -B build-nocheck -DQUILBEX_RESULT_CHECK=OFF -DQUILBEX_TESTS=OFF
    cmake --build build-nocheck -j2 --target quilbex
"""
import argparse
import os
import platform
import statistics
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A Number that is a multiple of 2^61 - 1 takes the check's other modulus.
JOBS = [["2", "1048576", "/turbo"], ["7", "100000"], ["16140901064495857657", "20000"]]


def cpu_model():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor()


def timed(binary, args):
    start = time.perf_counter()
    out = subprocess.run([binary] + args, stdout=subprocess.PIPE, check=True).stdout
    return time.perf_counter() - start, out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--with", dest="checked", default=os.path.join(ROOT, "build"))
    parser.add_argument("--without", default=os.path.join(ROOT, "build-nocheck"))
    options = parser.parse_args()
    checked = os.path.join(options.checked, "quilbex")
    unchecked = os.path.join(options.without, "quilbex")
    print(f"CPU: {cpu_model()}; {os.cpu_count()} logical CPUs; {options.runs} runs each, taking turns")
    print(f"{'job':<22} {'checked':>10} {'unchecked':>10} {'ratio':>7}")
    for job in JOBS:
        times = {checked: [], unchecked: []}
        outputs = {}
        for _ in range(options.runs):
            for binary in (checked, unchecked):
                seconds, out = timed(binary, job)
                times[binary].append(seconds)
                outputs[binary] = out
        if outputs[checked] != outputs[unchecked]:
            raise SystemExit(f"{' '.join(job)}: the two builds printed different output")
        with_check = statistics.median(times[checked])
        without = statistics.median(times[unchecked])
        print(f"{' '.join(job):<22} {with_check:>9.4f}s {without:>9.4f}s {with_check / without:>7.3f}")


if __name__ == "__main__":
    main()
