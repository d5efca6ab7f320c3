#include "random_digits.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>

uint64_t test_seed()
{
    static const uint64_t seed = [] {
        const char *given = getenv("QUILBEX_TEST_SEED");
        const uint64_t chosen =
            given ? strtoull(given, nullptr, 10)
                  : (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
        fprintf(stderr, "random seed: QUILBEX_TEST_SEED=%llu\n", (unsigned long long)chosen);
        return chosen;
    }();
    return seed;
}

std::mt19937_64 &test_random()
{
    static std::mt19937_64 engine(test_seed());
    return engine;
}

std::string random_digits(uint32_t length, Digits kind)
{
    auto &random = test_random();
    std::string digits(length, '0');
    for (uint32_t i = 0; i < length; i++) {
        switch (kind) {
        case Digits::uniform:
            digits[i] = (char)('0' + random() % 10);
            break;
        case Digits::nines_and_zeros: {
            // Runs of 9s with a sprinkling of 0s and others.
            const uint64_t r = random() % 16;
            digits[i] = r < 12 ? '9' : r < 14 ? '0' : (char)('0' + random() % 10);
            break;
        }
        case Digits::leading_zeros:
            digits[i] = i < length / 3 ? '0' : (char)('0' + random() % 10);
            break;
        }
    }
    return digits;
}
