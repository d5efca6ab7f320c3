#!/usr/bin/env python3
"""Side-by-side timing of quilbex against the tools people use instead.

Every job runs in every tool as a whole process, the tools taking turns
(run 1 of each tool, then run 2 of each, ...), so that a slow phase of the
machine hits all of them alike. Each output is checked to be the same digits
as every other tool's. Reported: median wall time, the ratio to quilbex, and
peak resident memory (from GNU time, which forks a small process of its own
rather than a copy of this script). Writes docs/benchmarks.md,
docs/benchmarks.dat and docs/benchmarks.png (gnuplot, log-log).

    bench/compare.py [--runs N] [--build DIR] [--skip-slow]
"""
import argparse
import os
import platform
import random
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import date

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INT_SCRIPT = "import sys; sys.set_int_max_str_digits(0); "
DECIMAL_CONTEXT = ("import decimal, sys; decimal.setcontext(decimal.Context("
                   "prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, traps=[decimal.Inexact])); ")


def run(command, stdin_text):
    """Runs one process; returns (seconds, peak KiB, stdout)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as inp, \
            tempfile.NamedTemporaryFile(mode="r") as peak:
        inp.write(stdin_text.encode())
        inp.seek(0)
        env = dict(os.environ, BC_LINE_LENGTH="0")
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-o", peak.name, "-f", "%M"] + command, stdin=inp, stdout=out,
                       stderr=subprocess.DEVNULL, env=env, check=True)
        seconds = time.perf_counter() - start
        out.seek(0)
        return seconds, int(peak.read().split()[-1]), out.read().decode()


def quilbex_result(text):
    """The product from an interactive run, or the result of a power run."""
    marker = "Result      : "
    if marker in text:
        text = text[text.rindex(marker) + len(marker):]
    return text.strip()


def jobs(build, operands):
    quilbex = os.path.join(build, "quilbex")
    gmp = os.path.join(build, "gmp_peer")
    py = sys.executable
    pow_jobs = [("2^1048576 (turbo)", "2", 1048576, ["2", "1048576", "/turbo"]),
                ("7^100000 (plain)", "7", 100000, ["7", "100000"])]
    result = []
    for name, base, exponent, quilbex_args in pow_jobs:
        result.append((name, "", {
            "quilbex": [quilbex] + quilbex_args,
            "bc": ["bc"],
            "python int": [py, "-c", INT_SCRIPT + f"print({base}**{exponent})"],
            "python decimal": [py, "-c", DECIMAL_CONTEXT + f"print(decimal.Decimal({base})**{exponent})"],
            "gmp": [gmp, "pow", base, str(exponent)],
        }, f"{base}^{exponent}\n"))
    for digits, (a, b) in operands.items():
        numbers = f"{a}\n{b}\n"
        result.append((f"{digits:,} x {digits:,} digits (interactive)", numbers, {
            "quilbex": [quilbex],
            "bc": ["bc"],
            "python int": [py, "-c", INT_SCRIPT + "a, b = sys.stdin.read().split(); print(int(a) * int(b))"],
            "python decimal": [py, "-c", DECIMAL_CONTEXT +
                               "a, b = sys.stdin.read().split(); print(decimal.Decimal(a) * decimal.Decimal(b))"],
            "gmp": [gmp, "mul"],
        }, f"{a}*{b}\n"))
    return result


def random_number(digits, rng):
    return str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(digits - 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--skip-slow", action="store_true", help="leave out the 1,000,000-digit product")
    args = parser.parse_args()

    rng = random.Random(20261215)
    sizes = [100000] + ([] if args.skip_slow else [1000000])
    operands = {n: (random_number(n, rng), random_number(n, rng)) for n in sizes}

    rows = []
    for name, stdin_text, commands, bc_input in jobs(args.build, operands):
        times = {tool: [] for tool in commands}
        memory = {tool: 0 for tool in commands}
        outputs = {}
        for repetition in range(args.runs):
            for tool, command in commands.items():
                feed = bc_input if tool == "bc" else stdin_text
                seconds, peak, text = run(command, feed)
                times[tool].append(seconds)
                memory[tool] = max(memory[tool], peak)
                digits = quilbex_result(text) if tool == "quilbex" else text.strip()
                outputs.setdefault(tool, digits)
                print(f"{name:40} {tool:15} run {repetition + 1}: {seconds:8.3f} s  {peak / 1024:7.1f} MiB",
                      flush=True)
        reference = outputs["quilbex"]
        for tool, digits in outputs.items():
            if digits != reference:
                sys.exit(f"{name}: {tool} printed other digits than quilbex")
        medians = {tool: statistics.median(t) for tool, t in times.items()}
        rows.append((name, len(reference), medians, memory))

    write_report(rows, args.runs)


def write_report(rows, runs):
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    tools = list(rows[0][2].keys())
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    lines = [
        "# Quilbex beside other tools",
        "",
        f"Measured on {date.today().isoformat()}, {cpu}, {os.cpu_count()} cores, Linux {platform.release()}, "
        f"by `bench/compare.py` ({runs} runs of each tool, taking turns; median wall time of the whole process; "
        "peak resident memory). Every tool printed the same digits.",
        "",
        "| job | result digits | " + " | ".join(tools) + " |",
        "|---|---:|" + "---:|" * len(tools),
    ]
    for name, digits, medians, memory in rows:
        cells = []
        for tool in tools:
            ratio = medians[tool] / medians["quilbex"]
            cells.append(f"{medians[tool]:.3f} s ({ratio:.2f}x), {memory[tool] / 1024:.0f} MiB")
        lines.append(f"| {name} | {digits:,} | " + " | ".join(cells) + " |")
    lines += ["", "Ratios are each tool's time over quilbex's: above 1 means quilbex is faster.", "",
              "![time against result digits](benchmarks.png)", ""]
    with open(os.path.join(docs, "benchmarks.md"), "w") as report:
        report.write("\n".join(lines))

    data = os.path.join(docs, "benchmarks.dat")
    with open(data, "w") as table:
        table.write("# job digits " + " ".join(t.replace(" ", "_") for t in tools) + "\n")
        for name, digits, medians, _ in sorted(rows, key=lambda row: row[1]):
            table.write(f"\"{name}\" {digits} " + " ".join(f"{medians[t]:.4f}" for t in tools) + "\n")
    plot = "\n".join([
        "set terminal pngcairo size 900,560",
        f"set output '{os.path.join(docs, 'benchmarks.png')}'",
        "set logscale xy",
        "set xlabel 'digits of the result'",
        "set ylabel 'seconds (median, whole process)'",
        "set key left top",
        "set grid",
        "set title 'Quilbex beside other tools'",
        "plot " + ", ".join(
            f"'{data}' using 2:{i + 3} with linespoints title '{tool}'" for i, tool in enumerate(tools)),
    ])
    subprocess.run(["gnuplot"], input=plot.encode(), check=True)
    print(f"wrote {docs}/benchmarks.md, benchmarks.dat, benchmarks.png")


if __name__ == "__main__":
    main()
