// The front end's checks on Number and Power text, as the tool applies them:
// no input may crash them, an accepted Number is a digit string within the
// limit, and the up-front size estimate of a power run never exceeds the
// longest operand that the run really needs (checked with GMP on small runs).
//
// Bytes: Number, a NUL, then Power's text (both may hold anything).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "front_internal.h"
#include "oracle.h"

// The longest operand of the run, from the oracle's string rule.
static size_t longest_operand(const std::string &number, uint32_t power, bool turbo)
{
    size_t longest = number.size();
    std::string running = number;
    uint32_t by_base = power - 1;
    if (turbo) {
        uint32_t squared = 1;
        while (squared <= power / 2) {
            longest = std::max(longest, running.size());
            running = oracle_product(running, running);
            squared *= 2;
        }
        by_base = power - squared;
    }
    for (uint32_t i = 0; i < by_base; i++) {
        longest = std::max(longest, running.size());
        running = oracle_product(running, number);
    }
    return longest;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input((const char *)data, size);
    const size_t nul = input.find('\0');
    const std::string number = input.substr(0, nul);
    const std::string power_text = nul == std::string::npos ? "" : input.substr(nul + 1);

    const int32_t power = convert_power(power_text.c_str());
    char message[OPERAND_MESSAGE_BYTES];
    if (!operand_is_valid("Number", number.c_str(), number.size(), message)) {
        if (strncmp(message, "Quilbex: ", 9) != 0 || message[strlen(message) - 1] != '\n')
            abort();
        return 0;
    }
    if (number.find_first_not_of("0123456789") != std::string::npos || number.empty())
        abort();
    if (power < 2)
        return 0;
    for (PowerMode mode : {PowerMode::plain, PowerMode::turbo}) {
        const uint64_t least = least_longest_operand(number.c_str(), power, mode);
        if (least < number.size())
            abort();
        if (number.size() <= 6 && power <= 300 &&
            least > longest_operand(number, (uint32_t)power, mode != PowerMode::plain))
            abort();
    }
    return 0;
}
