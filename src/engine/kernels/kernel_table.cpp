// The kernel table, best first per architecture, and the one place where a
// kernel is chosen.
#include <cstring>
#include "kernels.h"

static bool always() { return true; }

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

static bool has_avx2() { return __builtin_cpu_supports("avx2"); }
static bool has_avx512bw() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }
// Ice Lake, Sapphire Rapids and Zen 4 have it as well as Zen 5.
static bool has_avx512vbmi() { return has_avx512bw() && __builtin_cpu_supports("avx512vbmi"); }

// The avx512vbmi kernel looks a row up with one vpermi2b per 64 columns,
// where avx512bw takes two vpshufb and a load across two cache lines, and
// shares each window load among four rows. It pays where vpermi2b is as
// cheap as vpshufb: on a Zen 5 core (two of either per cycle) it measured
// 180-206 G digit pairs per second at 100,000 digits against 100-104 G.
// On the Intel Xeon the project measured (one 512-bit shuffle per cycle),
// a permute kernel gave 48 G against avx512bw's 66 G; Zen 4, which splits
// 512-bit operations in two, was not measured. Both keep avx512bw.
static bool prefers_avx512vbmi()
{
    if (!has_avx512vbmi() || !__builtin_cpu_is("amd"))
        return false;
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const unsigned family = ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
    return family >= 0x1A;
}

const Kernel KERNELS[] = {
    {"avx512vbmi", has_avx512vbmi, prefers_avx512vbmi, chunk_avx512vbmi, AVX512VBMI_CHUNK_COLUMNS,
     AVX512VBMI_OVERHANG_COLUMNS, NARROW_AVX512BW, AVX512VBMI_NARROW_MAX_DIGITS, text_avx512bw,
     prepare_avx512vbmi, AVX512VBMI_WINDOW_COPIES, add_columns_avx512bw,
     chunk_digits_avx512vbmi, add_text_avx512vbmi},
    {"avx512bw", has_avx512bw, has_avx512bw, chunk_avx512bw, AVX512_CHUNK_COLUMNS, 0, NARROW_AVX512BW,
     AVX512_NARROW_MAX_DIGITS, text_avx512bw, nullptr, 1, add_columns_avx512bw, chunk_digits_avx512bw,
     add_text_avx512bw},
    {"avx2", has_avx2, has_avx2, chunk_avx2, AVX2_CHUNK_COLUMNS, 0, NARROW_AVX2, AVX2_NARROW_MAX_DIGITS,
     text_avx2, nullptr, 1, add_columns_portable, chunk_digits_avx2, add_text_avx2},
    {"portable", always, always, chunk_portable, PORTABLE_CHUNK_COLUMNS, 0, NARROW_PORTABLE,
     PORTABLE_NARROW_MAX_DIGITS, text_portable, nullptr, 1, add_columns_portable, nullptr, add_text_portable},
};

#elif defined(__aarch64__)
// Advanced SIMD is part of every ARMv8-A core: nothing to test at run time.
const Kernel KERNELS[] = {
    {"neon", always, always, chunk_neon, NEON_CHUNK_COLUMNS, 0, NARROW_NEON, NEON_NARROW_MAX_DIGITS,
     text_neon, nullptr, 1, add_columns_portable, nullptr, add_text_portable},
    {"portable", always, always, chunk_portable, PORTABLE_CHUNK_COLUMNS, 0, NARROW_PORTABLE,
     PORTABLE_NARROW_MAX_DIGITS, text_portable, nullptr, 1, add_columns_portable, nullptr, add_text_portable},
};

#else
const Kernel KERNELS[] = {
    {"portable", always, always, chunk_portable, PORTABLE_CHUNK_COLUMNS, 0, NARROW_PORTABLE,
     PORTABLE_NARROW_MAX_DIGITS, text_portable, nullptr, 1, add_columns_portable, nullptr, add_text_portable},
};
#endif
const int KERNEL_COUNT = sizeof KERNELS / sizeof KERNELS[0];

namespace {

const Kernel *first_preferred()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
#endif
#ifdef QUILBEX_KERNEL_NAME
    // A measuring build's kernel (cmake -DQUILBEX_KERNEL=name), where it
    // runs: so one machine can show how a job goes with another CPU's.
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (strcmp(KERNELS[i].name, QUILBEX_KERNEL_NAME) == 0 && KERNELS[i].runs_here())
            return &KERNELS[i];
#endif
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (KERNELS[i].preferred_here())
            return &KERNELS[i];
    return &KERNELS[KERNEL_COUNT - 1];
}

}  // namespace

const Kernel &active_kernel()
{
    // A function-local static: initialised once, thread-safely, and only
    // published when complete.
    static const Kernel *const chosen = first_preferred();
    return *chosen;
}

// Products of every size take the active kernel's chunks. On a Skylake-SP
// Xeon, paired runs, eight a size on both vCPUs, had AVX-512BW ahead of AVX2
// at every size (15-26 G digit pairs per second against 10-22 G at 1,000
// digits, 24-37 G against 15-25 G at 10,000), and its rows loop, modeled
// with llvm-mca 14, runs 256 columns in 8.0 cycles on Skylake-SP and Ice
// Lake server where AVX2's runs 128 in 8.0 and 6.5. The handover to AVX2
// that this replaced: docs/kernel_notes.md.
const Kernel &chunk_kernel(uint32_t)
{
    return active_kernel();
}
