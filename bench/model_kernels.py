#!/usr/bin/env python3
"""The model table: each kernel's rows loop taken from the built tool with
objdump and run through llvm-mca for the CPU families that choose it.

    bench/model_kernels.py [--tool build/quilbex] [--arm-tool build-aarch64/quilbex]
                           [--mca llvm-mca-22] [--loops]

Prints a Markdown table, one line per kernel and CPU model: cycles an
iteration of the loop and a row of the chunk's columns, digit pairs a cycle,
and the fraction of that CPU's lookup limit, the lookups a cycle that the
same model gives a block of independent lookups of the kernel's instruction
(so a model is judged against itself). Also the loop's register-to-register
vector copies and stack references (spills), which the loops are meant to
have none of. The figures are modeled, not measured; where a model is known
to be wrong for a core, the note says so. The aarch64 tool comes from the
cross build (scripts/check-aarch64 makes it); without it NEON is left out.
--loops prints each loop as it went to llvm-mca.

The rows loop of a kernel is the innermost loop (a backward branch with no
other inside it) of its function that has the most lookups, the shortest of
equals (avx512vbmi's block has a loop with window copies and one without).
A stretch that a forward branch inside the loop skips is left out: the
flush after avx512vbmi's round, which runs once in ten rounds.
"""
import argparse
import os
import re
import subprocess
import sys

X86_OBJDUMP = "objdump"
ARM_OBJDUMP = "aarch64-linux-gnu-objdump"

# kernel: function (demangled name, a regex), lookup instruction (regex on
# the instruction text), digit pairs a lookup serves (one a byte lane: see
# bench/shuffle_rate.h), the chunk's columns, the CPU models, and the tool
# it is in. A row of the table is a row of the chunk's columns, or a step
# of the shuffle kernels (two rows' halves, ShuffledRows in chunk_body.h).
KERNELS = [
    ("avx512vbmi", r"^\(anonymous namespace\)::sum_blocks\(", r"^vperm[it]2b\b", 64, 320,
     ["skylake-avx512", "icelake-server", "sapphirerapids", "znver4", "znver5"], "x86"),
    ("avx512bw", r"^chunk_digits_avx512bw\(", r"^vpshufb\b.*%zmm", 64, 320,
     ["skylake-avx512", "icelake-server", "sapphirerapids", "znver4", "znver5"], "x86"),
    ("avx2", r"^chunk_digits_avx2\(", r"^vpshufb\b.*%ymm", 32, 256,
     ["haswell", "skylake", "alderlake", "znver2", "znver3", "znver5"], "x86"),
    ("neon", r"chunk_sums<\(anonymous namespace\)::Neon,", r"^tbl\b", 16, 256,
     ["neoverse-v2", "apple-m1"], "arm"),
]

# Lookup rates measured on a core of a family, against which a model's own
# rate is set: where they differ, the model's fractions are not the core's.
MEASURED_LOOKUPS_PER_CYCLE = {
    # AMD EPYC Zen 5 (family 26), bench/shuffle_rate_x86.cpp through
    # kernel_bench: vpshufb ymm 6.64 G/s, vpshufb zmm 6.74 G/s, vpermi2b zmm
    # 6.36 G/s (docs/kernel_bench.txt), two a cycle each.
    ("znver5", "vpermi2b"): 2.0,
    ("znver5", "vpshufb zmm"): 2.0,
    ("znver5", "vpshufb ymm"): 2.0,
}

# A block of independent lookups for each instruction, to find the model's
# own rate (as bench/shuffle_rate_x86.cpp and shuffle_rate_neon.cpp measure
# a core's), in the form the loops use: the shuffles take their windows
# straight from memory, which the znver4 and znver5 models issue at twice
# the rate of the register form for vpshufb ymm.
LIMIT_BLOCKS = {
    "vpermi2b": "\n".join(f"vpermi2b %zmm1, %zmm0, %zmm{r}" for r in range(2, 14)),
    "vpshufb zmm": "\n".join(f"vpshufb {64 * r}(%rax), %zmm0, %zmm{r}" for r in range(2, 14)),
    "vpshufb ymm": "\n".join(f"vpshufb {32 * r}(%rax), %ymm0, %ymm{r}" for r in range(2, 14)),
    "tbl": "\n".join(f"tbl v{r}.16b, {{v0.16b}}, v1.16b" for r in range(2, 14)),
}


def lookup_name(kernel):
    return {"avx512vbmi": "vpermi2b", "avx512bw": "vpshufb zmm", "avx2": "vpshufb ymm",
            "neon": "tbl"}[kernel]


def disassemble(tool, objdump):
    """{function name: [(address, instruction text)]}"""
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", tool], check=True,
                         capture_output=True, text=True).stdout
    functions, name = {}, None
    for line in out.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if head:
            name = head.group(1)
            functions[name] = []
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(.*)$", line)
        if m and name is not None:
            # objdump's comments: "# address" on x86, "// ..." on aarch64
            # (where "#" starts an immediate).
            text = re.sub(r"\s*(//.*|#\s*[0-9a-f]+ <.*)$", "", m.group(2)).strip()
            if text:
                functions[name].append((int(m.group(1), 16), text))
    return functions


BRANCH = re.compile(r"^(j[a-z]+|b|b\.[a-z]+|cbn?z|tbn?z)\s+(?:[^,]+,\s*)*([0-9a-f]+)(?:\s+<.*>)?$")


def branch_target(text):
    m = BRANCH.match(text)
    return (m.group(1), int(m.group(2), 16)) if m else (None, None)


def rows_loop(code, lookup):
    """The innermost loop with the most lookups: its instructions."""
    index = {address: i for i, (address, _) in enumerate(code)}
    loops = []
    for i, (address, text) in enumerate(code):
        _, target = branch_target(text)
        if target is not None and target <= address and target in index:
            loops.append((index[target], i))
    innermost = [(s, e) for s, e in loops
                 if not any((s2, e2) != (s, e) and s <= s2 and e2 <= e for s2, e2 in loops)]
    best = None
    for s, e in innermost:
        count = sum(1 for _, text in code[s:e + 1] if re.search(lookup, text))
        key = (count, -(e - s))
        if count and (best is None or key > best[0]):
            best = (key, s, e)
    if best is None:
        return None
    _, s, e = best
    return code[s:e + 1]


def for_mca(loop):
    """The loop as assembly llvm-mca reads: branches to labels, skipped
    stretches left out."""
    start, end = loop[0][0], loop[-1][0]
    lines, skip_to = [".text", "top:"], None
    for address, text in loop:
        if skip_to is not None:
            if address < skip_to:
                continue
            skip_to = None
        mnemonic, target = branch_target(text)
        if mnemonic is None:
            lines.append(text)
        elif target == start:
            lines.append(f"{mnemonic} top")
        elif start < target <= end and address < target:
            skip_to = target  # a stretch the loop's common path skips
        else:
            lines.append(f"{mnemonic} out")
    lines.append("out:")
    return "\n".join(lines) + "\n"


def mca(source, triple, cpu, binary):
    out = subprocess.run([binary, f"-mtriple={triple}", f"-mcpu={cpu}", "-iterations=200"],
                         input=source, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"llvm-mca -mcpu={cpu}: {out.stderr.strip()}")
    cycles = int(re.search(r"Total Cycles:\s+(\d+)", out.stdout).group(1))
    iterations = int(re.search(r"Iterations:\s+(\d+)", out.stdout).group(1))
    return cycles / iterations


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", default="build/quilbex")
    parser.add_argument("--arm-tool", default="build-aarch64/quilbex")
    parser.add_argument("--mca", default="llvm-mca-22")
    parser.add_argument("--loops", action="store_true")
    args = parser.parse_args()

    tools = {"x86": (args.tool, X86_OBJDUMP, "x86_64"), "arm": (args.arm_tool, ARM_OBJDUMP, "aarch64")}
    code = {}
    print("| kernel | CPU model (llvm-mca -mcpu) | loop: lookups, rows | model's lookups a cycle "
          "| cycles an iteration | cycles a row | digit pairs a cycle | of the lookup limit "
          "| vector copies, stack refs | note |")
    print("|---|---|---|---:|---:|---:|---:|---:|---|---|")
    for kernel, function, lookup, pairs_per_lookup, columns, cpus, arch in KERNELS:
        tool, objdump, triple = tools[arch]
        if not os.path.exists(tool):
            print(f"| {kernel} | | | | | | | | | no {tool}: not modeled |")
            continue
        if tool not in code:
            code[tool] = disassemble(tool, objdump)
        names = [n for n in code[tool] if re.search(function, n)]
        loop = rows_loop(code[tool][names[0]], lookup) if names else None
        if loop is None:
            print(f"| {kernel} | | | | | | | | | no rows loop found in {tool} |")
            continue
        source = for_mca(loop)
        if args.loops:
            print(f"\n{kernel}:\n{source}", file=sys.stderr)
        body = source.splitlines()
        lookups = sum(1 for line in body if re.search(lookup, line))
        rows = lookups * pairs_per_lookup / columns
        copies = sum(1 for line in body
                     if re.match(r"^(vmovdq[au]\d*|vmovap[sd]|mov)\s+%[xyz]mm\d+,\s*%[xyz]mm\d+$", line)
                     or re.match(r"^mov\s+v\d+\.16b,\s*v\d+\.16b$", line))
        stack = sum(1 for line in body if re.search(r"\(%rsp|\(%rbp|\[sp", line))
        name = lookup_name(kernel)
        for cpu in cpus:
            cycles = mca(source, triple, cpu, args.mca)
            rate = 12 / mca(LIMIT_BLOCKS[name] + "\n", triple, cpu, args.mca)
            fraction = lookups / rate / cycles
            note = ""
            measured = MEASURED_LOOKUPS_PER_CYCLE.get((cpu, name))
            if measured is not None and abs(measured - rate) > 0.05 * measured:
                note = (f"model wrong here: it issues {rate:.2g} {name} a cycle, the core "
                        f"measured {measured:g}; against the core's rate {lookups / measured / cycles:.0%}")
            print(f"| {kernel} | {cpu} | {lookups}, {rows:g} | {rate:.2g} | {cycles:.1f} | "
                  f"{cycles / rows:.2f} | {lookups * pairs_per_lookup / cycles:.1f} | {fraction:.0%} | "
                  f"{copies}, {stack} | {note} |")


if __name__ == "__main__":
    main()
