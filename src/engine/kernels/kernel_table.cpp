// The kernel table, best first per architecture, and the one place where a
// kernel is chosen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kernels.h"

static bool always() { return true; }

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

// The instruction sets the x86 kernels are built for, as the processor
// manuals name them.
constexpr unsigned AVX2 = 1, AVX512F = 2, AVX512BW = 4, AVX512VBMI = 8;
const char *const INSTRUCTION_SET_NAMES[] = {"AVX2", "AVX-512F", "AVX-512BW", "AVX-512VBMI"};

static unsigned cpu_instruction_sets()
{
    return (__builtin_cpu_supports("avx2") ? AVX2 : 0u) | (__builtin_cpu_supports("avx512f") ? AVX512F : 0u) |
           (__builtin_cpu_supports("avx512bw") ? AVX512BW : 0u) |
           (__builtin_cpu_supports("avx512vbmi") ? AVX512VBMI : 0u);
}

// What each kernel is built for (src/CMakeLists.txt) that the CPU lacks.
static unsigned avx2_lacks() { return AVX2 & ~cpu_instruction_sets(); }
static unsigned avx512bw_lacks() { return (AVX512F | AVX512BW) & ~cpu_instruction_sets(); }
// Ice Lake, Sapphire Rapids and Zen 4 have VBMI as well as Zen 5.
static unsigned avx512vbmi_lacks() { return (AVX512F | AVX512BW | AVX512VBMI) & ~cpu_instruction_sets(); }

static bool has_avx2() { return avx2_lacks() == 0; }
static bool has_avx512bw() { return avx512bw_lacks() == 0; }
static bool has_avx512vbmi() { return avx512vbmi_lacks() == 0; }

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

#ifdef QUILBEX_KERNEL_NAME
// The instruction sets the named kernel needs and the CPU lacks.
static unsigned kernel_lacks(const char *name)
{
    const struct {
        const char *kernel;
        unsigned (*lacks)();
    } needs[] = {{"avx512vbmi", avx512vbmi_lacks}, {"avx512bw", avx512bw_lacks}, {"avx2", avx2_lacks}};
    for (const auto &need : needs)
        if (strcmp(name, need.kernel) == 0)
            return need.lacks();
    return 0;
}
#endif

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

#ifdef QUILBEX_KERNEL_NAME
// A measuring build (cmake -DQUILBEX_KERNEL=name) uses its kernel, so that
// one machine can show how a job goes with another CPU's. On a CPU that
// cannot run it the program stops before anything else, rather than
// measure another kernel under its name. CMake lets only the target's
// kernels through, so the name is in the table.
constexpr int EXIT_MEASURED_KERNEL_NOT_HERE = 8;

const Kernel *measured_kernel()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // this runs among the static initializers
#endif
    const Kernel *kernel = &KERNELS[0];
    while (strcmp(kernel->name, QUILBEX_KERNEL_NAME) != 0)
        kernel++;
#if defined(__x86_64__) || defined(__i386__)
    if (!kernel->runs_here()) {
        const unsigned lacks = kernel_lacks(kernel->name);
        const char *names[sizeof INSTRUCTION_SET_NAMES / sizeof INSTRUCTION_SET_NAMES[0]];
        int count = 0;
        for (unsigned set = 0; set < sizeof names / sizeof names[0]; set++)
            if (lacks & (1u << set))
                names[count++] = INSTRUCTION_SET_NAMES[set];
        printf("Quilbex: This build measures the %s kernel, which this CPU cannot run: it lacks", kernel->name);
        for (int i = 0; i < count; i++)
            printf("%s %s", i == 0 ? "" : i + 1 == count ? " and" : ",", names[i]);
        printf(".\n");
        fflush(stdout);
        exit(EXIT_MEASURED_KERNEL_NOT_HERE);
    }
#endif
    return kernel;
}

// Run as the program starts, so that it stops before anything else.
[[maybe_unused]] const Kernel *const MEASURED_AT_START = measured_kernel();
#endif

const Kernel *first_preferred()
{
#ifdef QUILBEX_KERNEL_NAME
    return measured_kernel();
#else
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
#endif
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (KERNELS[i].preferred_here())
            return &KERNELS[i];
    return &KERNELS[KERNEL_COUNT - 1];
#endif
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
