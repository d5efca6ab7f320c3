#!/usr/bin/env python3
"""Writes widening_loop.cpp: loops of the avx512vbmi kernel's rows alone, in
stretches of 15 groups (4 rows x 5 vectors a group, one vpermi2b + vpaddb
per row and 64 columns, two table loads a row, register copies of the
windows but for the last row, aligned windows stepping 64 bytes a group
through 32 KB), that differ only in where the twenty byte sums are widened
into 16-bit sums in memory:

  no_widening       never (wrong sums; the loop's bound)
  all_at_once       all twenty after the 15th group, as one burst
  in_last_group     each row class right after its row of the 15th group
  staggered         row class k after group 4 k + 3 of the 15, unrolled
  staggered_counted the same, each class counting its groups down in a
                    register and branching, as a loop of one group does

Each round measures the lookup ceiling (64 pairs per vpermi2b, twelve
independent chains) and then each variant.

    python3 bench/widening_loop.py widening_loop.cpp &&
      g++ -O2 -mavx512f -mavx512bw -mavx512vbmi -o widening_loop widening_loop.cpp &&
      taskset -c 0 ./widening_loop 3
"""
import sys

GROUPS = 15


def group(out, after_row=None):
    for v in range(5):
        out.append(f"vmovdqa64 {64 * v}(%%rsi), %%zmm{20 + v}")
    for k in range(4):
        out.append(f"vmovdqa64 {384 * k}(%%rdx), %%zmm30")
        out.append(f"vmovdqa64 {384 * k + 64}(%%rdx), %%zmm31")
        for v in range(5):
            s = 5 * k + v
            if k < 3:
                out += [f"vmovdqa64 %%zmm{20 + v}, %%zmm{25 + v}", f"vpermi2b %%zmm31, %%zmm30, %%zmm{25 + v}",
                        f"vpaddb %%zmm{25 + v}, %%zmm{s}, %%zmm{s}"]
            else:
                out += [f"vpermi2b %%zmm31, %%zmm30, %%zmm{20 + v}", f"vpaddb %%zmm{20 + v}, %%zmm{s}, %%zmm{s}"]
        if after_row:
            after_row(out, k)
    out += ["add $64, %%rsi", "cmp %[end], %%rsi", "cmovae %[w], %%rsi"]


def widen(out, k):
    for v in range(5):
        s = 5 * k + v
        out += [f"vpsrlw $8, %%zmm{s}, %%zmm30", f"vpaddw {64 * s}(%%rdi), %%zmm{s}, %%zmm{s}",
                f"vmovdqa64 %%zmm{s}, {64 * s}(%%rdi)", f"vpaddw {64 * s + 1280}(%%rdi), %%zmm30, %%zmm30",
                f"vmovdqa64 %%zmm30, {64 * s + 1280}(%%rdi)", f"vpxord %%zmm{s}, %%zmm{s}, %%zmm{s}"]


def body(name):
    """The loop body and how many groups it runs."""
    out = []
    if name == "staggered_counted":
        group(out)
        for k in range(4):
            out += [f"dec %%r{12 + k}", f"jnz 2{k}f"]
            widen(out, k)
            out += [f"mov ${GROUPS}, %%r{12 + k}", f"2{k}:"]
        return out, 1
    for g in range(GROUPS):
        last = g == GROUPS - 1
        if name == "in_last_group" and last:
            group(out, widen)
            continue
        group(out)
        if name == "staggered":
            for k in range(4):
                if g == 4 * k + 2:
                    widen(out, k)
        if name == "all_at_once" and last:
            for k in range(4):
                widen(out, k)
    return out, GROUPS


VARIANTS = ["no_widening", "all_at_once", "in_last_group", "staggered", "staggered_counted"]
cpp = ["#include <immintrin.h>", "#include <chrono>", "#include <cstdio>", "#include <cstdlib>",
       "static double now() { return std::chrono::duration<double>("
       "std::chrono::steady_clock::now().time_since_epoch()).count(); }",
       "alignas(64) static unsigned char windows[32768 + 512];",
       "alignas(64) static unsigned char tables[16][128];", "alignas(64) static unsigned char words[4096];"]
for name in VARIANTS:
    lines, groups = body(name)
    asm = "\\n\\t".join(lines)
    cpp.append(f'''static double run_{name}(long stretches) {{
    long loops = stretches * {GROUPS // groups};
    double t = now();
    asm volatile(
        "mov %[w], %%rsi\\n\\tmov %[words], %%rdi\\n\\t"
        "mov $3, %%r12\\n\\tmov $7, %%r13\\n\\tmov $11, %%r14\\n\\tmov $15, %%r15\\n\\t"
        "1:\\n\\t"
        "{asm}\\n\\t"
        "dec %[n]\\n\\t"
        "jnz 1b\\n\\t"
        : [n] "+r"(loops)
        : [w] "r"(windows), [end] "r"(windows + 32768), "d"(&tables[0][0]), [words] "r"(words)
        : "rsi", "rdi", "r12", "r13", "r14", "r15", "memory", "cc",
          "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20",
          "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
    return now() - t;
}}''')
cpp.append('''static double perm_rate() {
    const long N = 100000000;
    alignas(64) static volatile unsigned char bytes[128];
    for (int i = 0; i < 128; i++) bytes[i] = (unsigned char)(i * 7 + 1);
    __m512i lo = _mm512_loadu_si512((const void *)bytes), hi = _mm512_loadu_si512((const void *)(bytes + 64));
#define START(k) _mm512_add_epi8(_mm512_add_epi8(lo, hi), _mm512_set1_epi8(k))
    __m512i a0 = START(0), a1 = START(1), a2 = START(2), a3 = START(3), a4 = START(4), a5 = START(5),
            a6 = START(6), a7 = START(7), a8 = START(8), a9 = START(9), a10 = START(10), a11 = START(11);
#define PERM(a) a = _mm512_permutex2var_epi8(lo, a, hi);
    double t = now();
    for (long i = 0; i < N; ++i) { PERM(a0) PERM(a1) PERM(a2) PERM(a3) PERM(a4) PERM(a5) PERM(a6) PERM(a7) PERM(a8) PERM(a9) PERM(a10) PERM(a11) }
    double r = 12.0 * N / (now() - t);
    __m512i all = _mm512_add_epi8(_mm512_add_epi8(_mm512_add_epi8(a0, a1), _mm512_add_epi8(a2, a3)),
                                  _mm512_add_epi8(_mm512_add_epi8(a4, a5), _mm512_add_epi8(a6, a7)));
    all = _mm512_add_epi8(all, _mm512_add_epi8(_mm512_add_epi8(a8, a9), _mm512_add_epi8(a10, a11)));
    volatile int sink = _mm512_reduce_add_epi32(all);
    (void)sink;
    return r;
}
int main(int argc, char **argv) {
    for (int i = 0; i < (int)sizeof windows; i++) windows[i] = (unsigned char)(i % 100);
    for (int d = 0; d < 16; d++) for (int i = 0; i < 128; i++) tables[d][i] = (unsigned char)((d * i) % 18);
    const long STRETCHES = 1500000;
    int rounds = argc > 1 ? atoi(argv[1]) : 3;
    for (int r = 0; r < rounds; r++) {
        double ceiling = perm_rate() * 64;
        printf("round %d: lookup ceiling %.1f G pairs/s\\n", r, ceiling / 1e9);''')
for name in VARIANTS:
    cpp.append(f'        {{ double s = run_{name}(STRETCHES); double pairs = STRETCHES * {GROUPS}.0 * 4 * 5 * 64 / s;'
               f' printf("  %-18s %6.1f G pairs/s  %5.1f%% of ceiling\\n", "{name}", pairs / 1e9, 100 * pairs / ceiling); }}')
cpp.append("    }\n}")
open(sys.argv[1], "w").write("\n".join(cpp) + "\n")
