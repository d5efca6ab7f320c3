// The kernel table, best first per architecture, and the one place where a
// kernel is chosen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kernels.h"

static bool always() { return true; }

// The kernel each CPU family takes, by vendor and family (cpuid leaf 1:
// base family plus extended family): the family's kernel where the CPU runs
// it, else the first kernel after it in KERNELS that the CPU runs (an
// Alder Lake core, family 6 without AVX-512, takes avx2; a Zen 3 core,
// family 0x19 without AVX-512, takes avx2). Each entry says where its
// decision comes from; the figures are digit pairs per second on one core
// (measured, bench/kernel_bench at 100,000 digits) or per cycle of the rows
// loop (modeled, bench/model_kernels.py with llvm-mca 22 on the loops as
// built). The whole table with its sources: docs/kernel_families.md.
namespace {

enum class Evidence {
    MEASURED,   // both kernels measured on a core of the family
    MODELED,    // llvm-mca only: no core of the family was at hand
    PUBLISHED,  // the family's instruction sets decide: one kernel runs there
};
struct FamilyChoice {
    const char *vendor;  // as __builtin_cpu_is names it
    unsigned family;
    const char *kernel;
    Evidence evidence;
};
const FamilyChoice FAMILY_CHOICES[] = {
    // Zen 5: avx512vbmi 300-309 G against avx512bw 220-227 G at 100,000
    // digits (EPYC, family 26, best of runs in turn on each vCPU). Both
    // lookups go two a cycle there.
    {"amd", 0x1A, "avx512vbmi", Evidence::MEASURED},
    // Zen 4 (and Zen 3, which runs no AVX-512): not measured. Modeled on
    // Zen 4, avx512vbmi's round serves 59.6 digit pairs a cycle, avx512bw's
    // passes 48.3 (the model issues vpermi2b and vpshufb zmm at one a cycle
    // each).
    {"amd", 0x19, "avx512vbmi", Evidence::MODELED},
    // Zen 1 and Zen 2: AVX2, no AVX-512.
    {"amd", 0x17, "avx2", Evidence::PUBLISHED},
    // Intel's family 6, every Core and Xeon. Skylake-SP and its successors
    // without VBMI run no other AVX-512 kernel, and modeled, avx512bw's
    // rows loop serves 59.7 digit pairs a cycle there against AVX2's 31.5
    // on Skylake. Ice Lake server, Sapphire Rapids and later run avx512vbmi
    // too, not measured with either kernel: modeled, avx512bw serves 59.7
    // against avx512vbmi's 56.1 on Ice Lake server, and 58.0 against
    // 30.8 on Sapphire Rapids, whose model issues vpermi2b at one every
    // other cycle. The desktop cores without AVX-512 (Alder Lake and later,
    // Haswell to Comet Lake) take avx2.
    {"intel", 6, "avx512bw", Evidence::MODELED},
};

// Any other vendor or family: avx512bw and below, with no evidence for
// avx512vbmi there.
const char *const UNKNOWN_FAMILY_KERNEL = "avx512bw";

}  // namespace

const char *family_kernel(const char *vendor, unsigned family)
{
    // A family past a vendor's newest in the table takes that one's kernel:
    // a later core keeps the instruction sets and their rates, and a kernel
    // it cannot run still falls to the next.
    const FamilyChoice *newest = nullptr;
    for (const FamilyChoice &choice : FAMILY_CHOICES) {
        if (strcmp(choice.vendor, vendor) != 0)
            continue;
        if (choice.family == family)
            return choice.kernel;
        if (newest == nullptr || choice.family > newest->family)
            newest = &choice;
    }
    return newest != nullptr && family > newest->family ? newest->kernel : UNKNOWN_FAMILY_KERNEL;
}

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

static unsigned cpu_family()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    return ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
}

// The kernel named is this CPU family's or comes after it in KERNELS.
static bool family_takes(const char *kernel)
{
    const char *vendor = __builtin_cpu_is("amd") ? "amd" : __builtin_cpu_is("intel") ? "intel" : "";
    const char *chosen = family_kernel(vendor, cpu_family());
    for (int i = 0; i < KERNEL_COUNT; i++) {
        if (strcmp(KERNELS[i].name, chosen) == 0)
            return true;
        if (strcmp(KERNELS[i].name, kernel) == 0)
            return false;
    }
    return true;
}
static bool prefers_avx512vbmi() { return has_avx512vbmi() && family_takes("avx512vbmi"); }
static bool prefers_avx512bw() { return has_avx512bw() && family_takes("avx512bw"); }

const Kernel KERNELS[] = {
    {"avx512vbmi", has_avx512vbmi, prefers_avx512vbmi, chunk_avx512vbmi, AVX512VBMI_CHUNK_COLUMNS,
     AVX512VBMI_OVERHANG_COLUMNS, NARROW_AVX512BW, AVX512VBMI_NARROW_MAX_DIGITS, text_avx512bw,
     prepare_avx512vbmi, AVX512VBMI_WINDOW_COPIES, add_columns_avx512bw,
     chunk_digits_avx512vbmi, add_text_avx512vbmi},
    {"avx512bw", has_avx512bw, prefers_avx512bw, chunk_avx512bw, AVX512_CHUNK_COLUMNS, 0, NARROW_AVX512BW,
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
     text_neon, prepare_neon, 1, add_columns_portable, nullptr, add_text_portable},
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

// Products of every size take the active kernel's chunks: AVX-512BW's rows
// loop, modeled with llvm-mca 22, serves 59.7 digit pairs a cycle on
// Skylake-SP against AVX2's 31.5 on Skylake, and the paired runs on a
// Skylake-SP Xeon that set this had AVX-512BW ahead at every size
// (docs/kernel_notes.md).
const Kernel &chunk_kernel(uint32_t)
{
    return active_kernel();
}
