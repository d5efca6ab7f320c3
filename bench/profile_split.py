#!/usr/bin/env python3
"""Where the time of one job goes, from perf's cpu-clock samples.

Runs the tool several times under `perf record -e cpu-clock` (hardware
counters are not needed) and sorts the samples of its threads into parts:

  kernel        the chunk and narrow kernels
  pieces        the rest of the piece products: panels, sums into digits, text
  accumulation  adding the sixteen piece strings into the result
  clearing      memset of the work buffers and the result
  check         residues of the results
  threads       OpenMP: the team's start, its barrier, workers waiting
  start-up      the dynamic loader and the process's own start
  kernel-mode   the operating system: page faults, system calls
  other

    bench/profile_split.py [--runs N] [--tool PATH] -- ARGS...
e.g. bench/profile_split.py --runs 8 -- 2 1048576 /turbo
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PARTS = [
    ("kernel", lambda sym, dso: sym.startswith(("chunk_avx", "chunk_portable", "chunk_neon", "narrow",
                                                "(anonymous namespace)::narrow",
                                                "(anonymous namespace)::sum_blocks"))),
    ("accumulation", lambda sym, dso: sym.startswith(("accumulate_piece_products", "add_piece", "add_digit"))),
    ("pieces", lambda sym, dso: sym.startswith(("add_columns", "chunk_digits", "sum_chunk", "text_",
                                                "reverse_to_text", "schoolbook", "prepare_", "run_section",
                                                "compute_piece_products", "add_chunks", "add_panel", "add_carry",
                                                "walk_panels", "join_ranges", "check_piece", "note_worker"))),
    ("clearing", lambda sym, dso: sym.startswith("__memset")),
    ("check", lambda sym, dso: sym.startswith(("digits_residue", "residue_", "check_result"))),
    ("threads", lambda sym, dso: "libgomp" in dso or sym.startswith(("gomp_", "GOMP_", "omp_"))),
    ("start-up", lambda sym, dso: "ld-linux" in dso or sym.startswith(("_dl_", "_start", "__libc_start"))),
    ("kernel-mode", lambda sym, dso: dso.startswith("[kernel")),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "quilbex"))
    parser.add_argument("args", nargs="+")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "perf.data")
        loop = "; ".join([" ".join([options.tool] + options.args) + " > /dev/null"] * options.runs)
        subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "10000", "-o", data, "--", "sh", "-c",
                        loop], check=True, cwd=scratch)
        script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,ip,sym,dso"], capture_output=True,
                                text=True, check=True).stdout
    tool_name = os.path.basename(options.tool)[:15]
    counts = collections.Counter()
    for line in script.splitlines():
        fields = line.split(None, 2)  # comm, address, then the symbol and (dso)
        if len(fields) < 2 or fields[0] != tool_name:
            continue
        rest = fields[2] if len(fields) > 2 else ""
        dso = rest[rest.rfind("(") + 1:rest.rfind(")")] if "(" in rest else ""
        sym = rest[:rest.rfind("(")].strip() if "(" in rest else rest.strip()
        part = next((name for name, matches in PARTS if matches(sym, dso)), "other")
        counts[part] += 1
    total = sum(counts.values())
    if total == 0:
        sys.exit("no samples of the tool")
    print(f"{' '.join(options.args)}: {total} samples of {options.runs} runs")
    for name in [name for name, _ in PARTS] + ["other"]:
        print(f"  {name:13} {100.0 * counts[name] / total:5.1f}%")


if __name__ == "__main__":
    main()
