// Byte shuffles per second on x86: eight independent vpshufb per step, each
// into its own register, so only the shuffle units limit the rate. Built
// with AVX-512BW and run only where the CPU reports the width measured.
#include "shuffle_rate.h"
#include <chrono>

namespace {

constexpr long STEPS = 100000000;

__attribute__((target("avx512bw"))) double seconds_512()
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < STEPS; i++)
        asm volatile(
            "vpshufb %%zmm1, %%zmm0, %%zmm2\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm3\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm4\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm5\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm6\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm7\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm8\n\t"
            "vpshufb %%zmm1, %%zmm0, %%zmm9\n\t" ::
                : "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

__attribute__((target("avx2"))) double seconds_256()
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < STEPS; i++)
        asm volatile(
            "vpshufb %%ymm1, %%ymm0, %%ymm2\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm3\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm4\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm5\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm6\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm7\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm8\n\t"
            "vpshufb %%ymm1, %%ymm0, %%ymm9\n\t" ::
                : "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

double byte_shuffles_per_second(int vector_bytes)
{
    __builtin_cpu_init();
    if (vector_bytes == 64 && __builtin_cpu_supports("avx512bw"))
        return 8.0 * STEPS / seconds_512();
    if (vector_bytes == 32 && __builtin_cpu_supports("avx2"))
        return 8.0 * STEPS / seconds_256();
    return 0;
}
