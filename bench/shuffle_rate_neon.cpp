// Table lookups per second on 64-bit ARM: eight independent tbl per step,
// each into its own register, so only the SIMD units limit the rate.
#include "shuffle_rate.h"
#include <algorithm>
#include <chrono>

std::vector<LookupRate> lookup_rates()
{
    constexpr long STEPS = 100000000;
    double best = 0;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < STEPS; i++)
            asm volatile(
                "tbl v2.16b, {v0.16b}, v1.16b\n\t"
                "tbl v3.16b, {v0.16b}, v1.16b\n\t"
                "tbl v4.16b, {v0.16b}, v1.16b\n\t"
                "tbl v5.16b, {v0.16b}, v1.16b\n\t"
                "tbl v6.16b, {v0.16b}, v1.16b\n\t"
                "tbl v7.16b, {v0.16b}, v1.16b\n\t"
                "tbl v16.16b, {v0.16b}, v1.16b\n\t"
                "tbl v17.16b, {v0.16b}, v1.16b\n\t" ::
                    : "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 8.0 * STEPS / seconds);
    }
    return {{"tbl (16 bytes)", best, 16}};
}
