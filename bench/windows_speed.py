#!/usr/bin/env python3
"""quilbex.exe under Wine against the native Linux build, on the same machine.

Two jobs whose time is the engine's, not Wine's start (about 0.15 s a
process, counted in): `2 8388608 /turbo` and a product of two
1,000,000-digit numbers, piped in. The two builds take turns, run for run,
so that a slow phase of the machine hits both alike; medians and the ratio
are printed, and the outputs must be the same bytes, line ends aside. Both
builds choose their kernel by the same CPU test.

    bench/windows_speed.py [--runs N] [--native DIR] [--windows DIR]

    scripts/check-windows       (builds build-windows/quilbex.exe and its Wine prefix)
"""
import argparse
import os
import random
import statistics
import subprocess
import tempfile
import time

from check_cost import cpu_model

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(command, input_path, env):
    with open(input_path, "rb") if input_path else open(os.devnull, "rb") as stdin:
        start = time.perf_counter()
        out = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, env=env, check=True).stdout
        return time.perf_counter() - start, out.replace(b"\r\n", b"\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--native", default=os.path.join(ROOT, "build"))
    parser.add_argument("--windows", default=os.path.join(ROOT, "build-windows"))
    options = parser.parse_args()
    env = dict(os.environ, WINEDEBUG="-all")
    env.setdefault("WINEPREFIX", os.path.join(options.windows, "wine-prefix"))
    subprocess.run(["wineserver", "-p"], env=env)  # one server for every run

    digits = random.Random(7)
    numbers = ["".join(digits.choice("0123456789") for _ in range(1000000)) for _ in range(2)]
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as product_input:
        product_input.write("1" + numbers[0][1:] + " 2" + numbers[1][1:] + "\n")
    jobs = [("2 8388608 /turbo", ["2", "8388608", "/turbo"], None),
            ("1,000,000 x 1,000,000 digits, piped", [], product_input.name)]
    builds = {"native": [os.path.join(options.native, "quilbex")],
              "wine": ["wine", os.path.join(options.windows, "quilbex.exe")]}

    print(f"CPU: {cpu_model()}; {os.cpu_count()} logical CPUs; {options.runs} runs each, taking turns")
    print(f"{'job':<38} {'native':>9} {'wine':>9} {'wine/native':>12}")
    try:
        for label, args, input_path in jobs:
            times = {side: [] for side in builds}
            outputs = {}
            for _ in range(options.runs):
                for side, command in builds.items():
                    seconds, outputs[side] = timed(command + args, input_path, env)
                    times[side].append(seconds)
            if outputs["native"] != outputs["wine"]:
                raise SystemExit(f"{label}: the two builds printed different output")
            native, wine = statistics.median(times["native"]), statistics.median(times["wine"])
            print(f"{label:<38} {native:>8.3f}s {wine:>8.3f}s {wine / native:>12.3f}")
    finally:
        os.unlink(product_input.name)
        subprocess.run(["wineserver", "-k"], env=env)


if __name__ == "__main__":
    main()
