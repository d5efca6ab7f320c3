// Byte lookups per second on 64-bit ARM: eight independent tbl per step,
// each into its own register, so only the SIMD units limit the rate.
#include "shuffle_rate.h"
#include <chrono>

double byte_shuffles_per_second(int vector_bytes)
{
    if (vector_bytes != 16)
        return 0;
    constexpr long STEPS = 100000000;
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
    return 8.0 * STEPS / seconds;
}
