// Checking what the user gives: Power, Number and the typed words.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include "front_internal.h"

int32_t convert_power(const char *text)
{
    const long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return (int32_t)value;
}

bool operand_is_valid(const char *name, const char *text, size_t length,
                      char message[OPERAND_MESSAGE_BYTES])
{
    if (length == 0) {
        snprintf(message, OPERAND_MESSAGE_BYTES, "Quilbex: %s is empty; it needs at least one digit.\n", name);
        return false;
    }
    if (length > MAX_OPERAND_DIGITS) {
        snprintf(message, OPERAND_MESSAGE_BYTES, "Quilbex: %s is longer than %u digits.\n", name,
                 MAX_OPERAND_DIGITS);
        return false;
    }
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (isgraph(c))
            snprintf(message, OPERAND_MESSAGE_BYTES,
                     "Quilbex: %s has the character '%c' at position %zu; only the digits 0 to 9 are allowed.\n",
                     name, c, i + 1);
        else
            snprintf(message, OPERAND_MESSAGE_BYTES,
                     "Quilbex: %s has the character code %u at position %zu; only the digits 0 to 9 are allowed.\n",
                     name, c, i + 1);
        return false;
    }
    return true;
}

void check_operand(const char *name, const char *text, size_t length)
{
    char message[OPERAND_MESSAGE_BYTES];
    if (!operand_is_valid(name, text, length, message)) {
        printf("%s", message);
        exit(EXIT_BAD_OPERAND);
    }
}

void read_operand(const char *name, char *buffer, TypedInput input)
{
    // One character more than an operand may have, so that a longer word is
    // seen and refused instead of being cut. The word's length is counted as
    // it is read, not taken from strlen: a byte 0 is neither a blank nor the
    // end of a word, and stored inside the word it would hide what follows.
    bool read;
    uint32_t length = 0;
    if (input == TypedInput::word_mode) {
        read = read_terminal_word(buffer, MAX_OPERAND_DIGITS + 1, &length);
    } else {
        char format[32];
        snprintf(format, sizeof format, " %%n%%%us%%n", MAX_OPERAND_DIGITS + 1);
        fflush(stdout);
        int start = 0, end = 0;
        read = scanf(format, &start, buffer, &end) == 1;
        length = (uint32_t)(end - start);
    }
    if (!read) {
        printf("Quilbex: Input ended before the %s was read.\n", name);
        exit(EXIT_BAD_OPERAND);
    }
    if (input == TypedInput::line_mode && length >= LINE_MODE_LIMIT) {
        printf("Quilbex: The terminal could not be switched out of its line mode, which keeps at most %u "
               "characters of a line: the %s may have lost digits.\n",
               LINE_MODE_LIMIT, name);
        exit(EXIT_BAD_OPERAND);
    }
    check_operand(name, buffer, length);
}
