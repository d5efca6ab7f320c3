#include "oracle.h"
#include <gmp.h>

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

std::vector<uint32_t> oracle_chunk_sums(const std::string &x, const char *window, int columns,
                                        int overhang)
{
    std::vector<uint32_t> sums((size_t)(overhang + columns), 0);
    for (int64_t r = 0; r < (int64_t)x.size(); r++) {
        const unsigned digit = (unsigned)(x[(size_t)r] - '0');
        const int64_t first = r % (overhang + 1) - overhang;  // the row's lowest column
        for (int64_t c = first; c < first + columns; c++) {
            const unsigned low = digit * (unsigned)(window[c - r] - '0') % 10;
            const unsigned high = digit * (unsigned)(window[c - r + 1] - '0') / 10;
            sums[(size_t)(c + overhang)] += low + high;
        }
    }
    return sums;
}

SettledColumns oracle_settled_columns(const std::vector<uint32_t> &sums,
                                      const std::vector<unsigned char> &digits, uint64_t carry)
{
    mpz_t value;
    mpz_init(value);
    for (size_t i = sums.size(); i-- > 0;) {
        mpz_mul_ui(value, value, 10);
        mpz_add_ui(value, value, (unsigned long)sums[i] + digits[i]);
    }
    mpz_add_ui(value, value, (unsigned long)carry);
    SettledColumns settled;
    for (size_t i = 0; i < sums.size(); i++)
        settled.digits.push_back((unsigned char)mpz_fdiv_q_ui(value, value, 10));
    settled.carry = mpz_get_ui(value);
    mpz_clear(value);
    return settled;
}
