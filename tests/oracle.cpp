#include "oracle.h"
#include <gmp.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

static void set_digits(mpz_t value, const std::string &digits)
{
    if (digits.empty())
        mpz_set_ui(value, 0);
    else
        mpz_set_str(value, digits.c_str(), 10);
}

std::string oracle_product(const std::string &a, const std::string &b)
{
    if (a == "0" || b == "0")
        return "0";
    return oracle_product_text(a, b);
}

std::string oracle_product_text(const std::string &a, const std::string &b,
                                const std::string &addend)
{
    mpz_t x, y;
    mpz_inits(x, y, nullptr);
    set_digits(x, a);
    set_digits(y, b);
    mpz_mul(x, x, y);
    set_digits(y, addend);
    mpz_add(x, x, y);
    std::string text;
    if (mpz_sgn(x) != 0) {
        std::string buffer(mpz_sizeinbase(x, 10) + 2, '\0');
        mpz_get_str(&buffer[0], 10, x);
        text = buffer.c_str();
    }
    mpz_clears(x, y, nullptr);
    const size_t width = a.size() + b.size();
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    if (!text.empty() && text[0] == '0')
        text.erase(0, 1);
    return text;
}

std::string oracle_power(const std::string &number, uint32_t power, bool turbo)
{
    std::string running = number;
    uint32_t by_base = power - 1;
    if (turbo) {
        uint32_t squared = 1;
        while (squared <= power / 2) {
            running = oracle_product(running, running);
            squared *= 2;
        }
        by_base = power - squared;
    }
    for (uint32_t i = 0; i < by_base; i++)
        running = oracle_product(running, number);
    return running;
}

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
