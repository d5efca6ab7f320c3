#!/usr/bin/env python3
"""Side-by-side timing of quilbex against the tools people use instead.

Two sets of jobs, each run in every tool as a whole process, the tools
taking turns (run 1 of each tool, then run 2 of each, ...) so that a slow
phase of the machine hits all of them alike:

  - products of two n-digit operands, n from 1,000 to 1,000,000 (how cost
    grows with size; a tool whose run takes over a minute is left out at
    the larger sizes);
  - power runs as users start them (quilbex's plain and turbo modes).

Every output is checked to be the same digits as quilbex's. Reported: median
wall time, the ratio to quilbex, and peak resident memory (from GNU time).
Writes docs/benchmarks.md, docs/benchmarks-products.png and
docs/benchmarks-powers.png (gnuplot) with their data files.

    bench/compare.py [--runs N] [--build DIR] [--largest DIGITS] [--charts-only]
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
DOCS = os.path.join(ROOT, "docs")
INT_SCRIPT = "import sys; sys.set_int_max_str_digits(0); "
DECIMAL_CONTEXT = ("import decimal, sys; decimal.setcontext(decimal.Context("
                   "prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, traps=[decimal.Inexact])); ")
PRODUCT_SIZES = [1000, 3000, 10000, 30000, 100000, 300000, 1000000]
# (label, base, exponent, quilbex's arguments after Number and Power)
POWER_JOBS = [("2^1048576 turbo", "2", 1048576, ["/turbo"]),
              ("3^300000 turbo", "3", 300000, ["/turbo"]),
              ("7^100000 plain", "7", 100000, []),
              ("123456789^5000 plain", "123456789", 5000, [])]
# A tool is left out of larger products once one of its runs takes longer.
MINUTE = 60.0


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


def tools(build):
    quilbex, gmp, py = os.path.join(build, "quilbex"), os.path.join(build, "gmp_peer"), sys.executable
    product = {
        "quilbex": ([quilbex], "stdin"),
        "bc": (["bc"], "bc"),
        "python int": ([py, "-c", INT_SCRIPT + "a, b = sys.stdin.read().split(); print(int(a) * int(b))"],
                       "stdin"),
        "python decimal": ([py, "-c", DECIMAL_CONTEXT +
                            "a, b = sys.stdin.read().split(); print(decimal.Decimal(a) * decimal.Decimal(b))"],
                           "stdin"),
        "gmp": ([gmp, "mul"], "stdin"),
    }

    def power(base, exponent, quilbex_mode):
        return {
            "quilbex": ([quilbex, base, str(exponent)] + quilbex_mode, "none"),
            "bc": (["bc"], "bc"),
            "python int": ([py, "-c", INT_SCRIPT + f"print({base}**{exponent})"], "none"),
            "python decimal": ([py, "-c", DECIMAL_CONTEXT + f"print(decimal.Decimal({base})**{exponent})"],
                               "none"),
            "gmp": ([gmp, "pow", base, str(exponent)], "none"),
        }
    return product, power


def random_number(digits, rng):
    return str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(digits - 1))


def measure(name, size, commands, inputs, runs, left_out):
    """Runs every tool not yet left out; returns {tool: (median seconds, peak KiB)}."""
    times, memory, outputs = {}, {}, {}
    active = [tool for tool in commands if tool not in left_out]
    for repetition in range(runs):
        for tool in list(active):
            command, feed = commands[tool]
            seconds, peak, text = run(command, inputs[feed])
            times.setdefault(tool, []).append(seconds)
            memory[tool] = max(memory.get(tool, 0), peak)
            outputs.setdefault(tool, quilbex_result(text) if tool == "quilbex" else text.strip())
            print(f"{name:28} {tool:15} run {repetition + 1}: {seconds:8.3f} s  {peak / 1024:7.1f} MiB",
                  flush=True)
            if seconds > MINUTE:
                active.remove(tool)  # one run is enough to say it is slow
                left_out[tool] = (name, size)
    reference = outputs["quilbex"]
    for tool, digits in outputs.items():
        if digits != reference:
            sys.exit(f"{name}: {tool} printed other digits than quilbex")
    return {tool: (statistics.median(t), memory[tool]) for tool, t in times.items()}, len(reference)


def machine_notes(build):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    kernel = "unknown"
    bench = os.path.join(build, "kernel_bench")
    if os.path.exists(bench):
        # Its header names the kernel in use and measures the shuffle rate.
        header = subprocess.run([bench, "--benchmark_filter=^$"], capture_output=True, text=True).stdout
        kernel = next((line.split(":", 1)[1].split(";")[0].strip()
                       for line in header.splitlines() if line.startswith("kernel in use")), kernel)
    return cpu, kernel


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--largest", type=int, default=PRODUCT_SIZES[-1],
                        help="the largest product size to run (a quick check: 100000)")
    parser.add_argument("--charts-only", action="store_true",
                        help="redraw the charts from the data files of the last run")
    args = parser.parse_args()
    if args.charts_only:
        draw_charts()
        return

    product_commands, power_commands = tools(args.build)
    rng = random.Random(20261215)
    products, left_out = [], {}
    for n in [size for size in PRODUCT_SIZES if size <= args.largest]:
        a, b = random_number(n, rng), random_number(n, rng)
        inputs = {"stdin": f"{a}\n{b}\n", "bc": f"{a}*{b}\n", "none": ""}
        medians, digits = measure(f"{n:,} x {n:,} digits", n, product_commands, inputs, args.runs, left_out)
        products.append((n, digits, medians))
    powers = []
    for label, base, exponent, mode in POWER_JOBS:
        inputs = {"bc": f"{base}^{exponent}\n", "none": ""}
        medians, digits = measure(label, 0, power_commands(base, exponent, mode), inputs, args.runs, {})
        powers.append((label, digits, medians))

    cpu, kernel = machine_notes(args.build)
    write_report(products, powers, left_out, args.runs, cpu, kernel)


def cell(medians, tool):
    if tool not in medians:
        return "left out"
    seconds, peak = medians[tool]
    ratio = seconds / medians["quilbex"][0]
    return f"{seconds:.3f} s ({ratio:.2f}x), {peak / 1024:.0f} MiB"


def write_report(products, powers, left_out, runs, cpu, kernel):
    tools = list(products[0][2].keys()) if products else list(powers[0][2].keys())
    today = date.today().isoformat()
    lines = [
        "# Quilbex beside other tools",
        "",
        f"Measured on {today}: {cpu}, {os.cpu_count()} cores, Linux {platform.release()}; "
        f"quilbex's kernel in use: {kernel}. By `bench/compare.py` ({runs} runs of each tool, taking turns; "
        "median wall time of the whole process, start-up and printing included; peak resident memory). "
        "Every tool printed the same digits. Ratios are each tool's time over quilbex's: above 1 means "
        "quilbex is faster.",
        "",
        "## Products of two n-digit numbers",
        "",
        "| n | product digits | " + " | ".join(tools) + " |",
        "|---:|---:|" + "---:|" * len(tools),
    ]
    for n, digits, medians in products:
        lines.append(f"| {n:,} | {digits:,} | " + " | ".join(cell(medians, t) for t in tools) + " |")
    largest = products[-1][0] if products else 0
    for tool, (where, n) in left_out.items():
        if n < largest:
            lines += ["", f"{tool} is left out beyond {where}: one run there took over a minute."]
    lines += ["", "![time against operand length, log-log](benchmarks-products.png)", "",
              "## Power runs", "",
              "| job | result digits | " + " | ".join(tools) + " |",
              "|---|---:|" + "---:|" * len(tools)]
    for label, digits, medians in powers:
        lines.append(f"| `{label}` | {digits:,} | " + " | ".join(cell(medians, t) for t in tools) + " |")
    lines += ["", "![power runs](benchmarks-powers.png)", ""]
    os.makedirs(DOCS, exist_ok=True)
    with open(os.path.join(DOCS, "benchmarks.md"), "w") as report:
        report.write("\n".join(lines))

    title = f"{cpu}, kernel {kernel}, {today}"
    with open(os.path.join(DOCS, "benchmarks-products.dat"), "w") as table:
        table.write(f"# {title}\n# n " + " ".join(t.replace(" ", "_") for t in tools) + "\n")
        for n, _, medians in products:
            table.write(f"{n} " + " ".join(f"{medians[t][0]:.4f}" if t in medians else "NaN" for t in tools)
                        + "\n")
    with open(os.path.join(DOCS, "benchmarks-powers.dat"), "w") as table:
        table.write(f"# {title}\n# job " + " ".join(t.replace(" ", "_") for t in tools) + "\n")
        for label, _, medians in powers:
            table.write(f"\"{label}\" " + " ".join(f"{medians[t][0]:.4f}" for t in tools) + "\n")
    draw_charts()
    print(f"wrote {DOCS}/benchmarks.md and its charts")


def draw_charts():
    """The two charts, from the data files; their first line is the title."""
    products_data = os.path.join(DOCS, "benchmarks-products.dat")
    powers_data = os.path.join(DOCS, "benchmarks-powers.dat")
    with open(products_data) as table:
        title = table.readline()[1:].strip()
        tools = table.readline().split()[2:]
    names = [tool.replace("_", " ") for tool in tools]
    plot(["set logscale xy",
          "set xrange [700:1500000]",
          "set xlabel 'digits of each operand'",
          "set ylabel 'seconds (median, whole process)'",
          "set format x '%.0s%c'",
          "set key left top",
          f"set title \"Products of two n-digit numbers\\n{title}\"",
          "plot " + ", ".join(f"'{products_data}' using 1:{i + 2} with linespoints title '{name}'"
                              for i, name in enumerate(names))],
         os.path.join(DOCS, "benchmarks-products.png"))
    plot(["set logscale y",
          "set ylabel 'seconds (median, whole process)'",
          "set style data histograms",
          "set style histogram clustered gap 1",
          "set style fill solid 0.8 border -1",
          "set boxwidth 0.9",
          "set key outside bottom center horizontal",
          "set yrange [0.001:*]",
          f"set title \"Power runs\\n{title}\"",
          "plot " + ", ".join(f"'{powers_data}' using {i + 2}:xtic(1) title '{name}'"
                              for i, name in enumerate(names))],
         os.path.join(DOCS, "benchmarks-powers.png"))


def plot(commands, output):
    # noenhanced: the job names' ^ is text, not a superscript.
    script = "\n".join(["set terminal pngcairo noenhanced size 1040,600", f"set output '{output}'", "set grid"]
                       + commands)
    subprocess.run(["gnuplot"], input=script.encode(), check=True)


if __name__ == "__main__":
    main()
