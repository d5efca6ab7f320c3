// The kernel table, best first per architecture, and the one place where a
// kernel is chosen.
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
     prepare_avx512vbmi, AVX512VBMI_WINDOW_COPIES, add_columns_avx512vbmi,
     chunk_digits_avx512vbmi, add_text_avx512vbmi},
    {"avx512bw", has_avx512bw, has_avx512bw, chunk_avx512bw, AVX512_CHUNK_COLUMNS, 0, NARROW_AVX512BW,
     AVX512_NARROW_MAX_DIGITS, text_avx512bw, nullptr, 1, add_columns_portable, nullptr, add_text_portable},
    {"avx2", has_avx2, has_avx2, chunk_avx2, AVX2_CHUNK_COLUMNS, 0, NARROW_AVX2, AVX2_NARROW_MAX_DIGITS,
     text_avx2, nullptr, 1, add_columns_portable, nullptr, add_text_portable},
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

struct Choice {
    const Kernel *best;
    // The chunks of small: for products whose shorter operand has fewer
    // than small_below digits.
    const Kernel *small;
    uint32_t small_below;
};

const Kernel *first_preferred()
{
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (KERNELS[i].preferred_here())
            return &KERNELS[i];
    return &KERNELS[KERNEL_COUNT - 1];
}

#if defined(__x86_64__) || defined(__i386__)
// On the Intel Xeon the project measured (one 512-bit shuffle per cycle),
// AVX2's chunks beat AVX-512BW's at 1,000 digits (44.5 G digit pairs per
// second against 33.6 G) and at 10,000 (57.2 G against 55.1 G), and lost at
// 100,000 (58.7 G against 66.4 G). The handover lies between the last two;
// it is put at 32,768 until it is measured there.
constexpr uint32_t INTEL_AVX2_CHUNKS_BELOW_DIGITS = 32768;

Choice choose()
{
    __builtin_cpu_init();
    const Kernel *best = first_preferred();
    if (best->chunk == chunk_avx512bw && __builtin_cpu_is("intel") && has_avx2())
        for (int i = 0; i < KERNEL_COUNT; i++)
            if (KERNELS[i].chunk == chunk_avx2)
                return {best, &KERNELS[i], INTEL_AVX2_CHUNKS_BELOW_DIGITS};
    return {best, best, 0};
}
#else
Choice choose()
{
    const Kernel *best = first_preferred();
    return {best, best, 0};
}
#endif

const Choice &choice()
{
    // A function-local static: initialised once, thread-safely, and only
    // published when complete.
    static const Choice chosen = choose();
    return chosen;
}

}  // namespace

const Kernel &active_kernel()
{
    return *choice().best;
}

const Kernel &chunk_kernel(uint32_t shorter_digits)
{
    const Choice &c = choice();
    return shorter_digits < c.small_below ? *c.small : *c.best;
}
