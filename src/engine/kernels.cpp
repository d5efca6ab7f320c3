// The kernel table and the one place where a kernel is chosen.
#include "kernels.h"

static bool always() { return true; }
static bool has_avx2() { return __builtin_cpu_supports("avx2"); }
static bool has_avx512bw() { return __builtin_cpu_supports("avx512bw"); }

const Kernel KERNELS[] = {
    {"avx512bw", has_avx512bw, chunk_avx512bw, AVX512_CHUNK_COLUMNS, NARROW_AVX512BW,
     AVX512_NARROW_MAX_DIGITS, text_avx512bw, 64},
    {"avx2", has_avx2, chunk_avx2, AVX2_CHUNK_COLUMNS, NARROW_AVX2, AVX2_NARROW_MAX_DIGITS,
     text_avx2, 32},
    {"portable", always, chunk_portable, PORTABLE_CHUNK_COLUMNS, NARROW_PORTABLE,
     PORTABLE_NARROW_MAX_DIGITS, text_portable, 0},
};
const int KERNEL_COUNT = sizeof KERNELS / sizeof KERNELS[0];

const Kernel &active_kernel()
{
    // A function-local static: initialised once, thread-safely, and only
    // published when complete.
    static const Kernel &chosen = [] () -> const Kernel & {
        __builtin_cpu_init();
        for (int i = 0; i < KERNEL_COUNT; i++)
            if (KERNELS[i].supported())
                return KERNELS[i];
        return KERNELS[KERNEL_COUNT - 1];
    }();
    return chosen;
}
