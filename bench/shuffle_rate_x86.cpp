// Table lookups per second on x86: independent shuffles per step, each into
// its own register. Each is built for its instruction set and run only where
// the CPU reports it.
#include "shuffle_rate.h"
#include <algorithm>
#include <chrono>

namespace {

constexpr long STEPS = 100000000;

template <class Body>
double lookups_per_second(int per_step, Body body)
{
    double best = 0;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, (double)per_step * STEPS / seconds);
    }
    return best;
}

__attribute__((target("avx512bw"))) void vpshufb_512()
{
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
}

__attribute__((target("avx2"))) void vpshufb_256()
{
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
}

// vpermi2b overwrites its index register with the result, so each of the
// twelve registers is a chain of its own: twelve chains hide the latency.
__attribute__((target("avx512vbmi"))) void vpermi2b_512()
{
    for (long i = 0; i < STEPS; i++)
        asm volatile(
            "vpermi2b %%zmm1, %%zmm0, %%zmm2\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm3\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm4\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm5\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm6\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm7\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm8\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm9\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm10\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm11\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm12\n\t"
            "vpermi2b %%zmm1, %%zmm0, %%zmm13\n\t" ::
                : "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                  "xmm11", "xmm12", "xmm13");
}

}  // namespace

std::vector<LookupRate> lookup_rates()
{
    __builtin_cpu_init();
    std::vector<LookupRate> rates;
    if (__builtin_cpu_supports("avx2"))
        rates.push_back({"vpshufb ymm", lookups_per_second(8, vpshufb_256), 32});
    if (__builtin_cpu_supports("avx512bw"))
        rates.push_back({"vpshufb zmm", lookups_per_second(8, vpshufb_512), 64});
    if (__builtin_cpu_supports("avx512vbmi"))
        rates.push_back({"vpermi2b zmm", lookups_per_second(12, vpermi2b_512), 64});
    return rates;
}
