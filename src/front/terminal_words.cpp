// Typed words from a terminal in word mode: the system's own line editing
// and echo are off (linux/terminal.cpp, windows/console.cpp), so input is held
// back, never cut at a line limit, and the editing and the echo are done
// here, the same on every system.
#include <cctype>
#include <cstdio>
#include "front_internal.h"
#include "front_system.h"

namespace {

// Bytes read but not yet taken: what was typed or pasted past the end of one
// word is the start of the next.
unsigned char pending[1 << 16];
size_t pending_start = 0, pending_end = 0;

// What is to be echoed, written in batches: a paste of millions of digits
// is echoed in a few hundred writes.
char echo_buffer[1 << 16];
size_t echo_length = 0;

void flush_echo()
{
    write_echo(echo_buffer, echo_length);
    echo_length = 0;
}

void echo(const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (echo_length == sizeof echo_buffer)
            flush_echo();
        echo_buffer[echo_length++] = text[i];
    }
}

void echo_erase(size_t columns)
{
    for (; columns > 0; columns--)
        echo("\b \b", 3);
}

// The next byte typed, or -1 at the end of input.
int next_byte()
{
    if (pending_start == pending_end) {
        flush_echo();
        fflush(stdout);
        const size_t n = read_typed_bytes(pending, sizeof pending);
        if (n == 0)
            return -1;
        pending_start = 0;
        pending_end = n;
    }
    return pending[pending_start++];
}

bool continues_a_character(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

bool read_terminal_word(char *buffer, uint32_t capacity, uint32_t *stored)
{
    const EditingKeys keys = editing_keys();
    fflush(stdout);  // the prompt, before any echo
    // What the screen shows of the word is what is stored, except past
    // capacity: such a word is refused, whatever is erased afterwards, until
    // the kill or word-erase key takes it all back. shown_past counts the
    // characters on the screen past the stored ones.
    uint32_t length = 0, shown_past = 0;
    bool too_long = false;
    bool ended = false;
    for (;;) {
        const int c = next_byte();
        if (c < 0 || (c == keys.end_of_input && length == 0)) {
            ended = true;
            break;
        }
        if (c == keys.end_of_input)
            break;
        if (c == keys.erase || c == '\b' || c == 0x7F) {
            if (shown_past > 0) {
                shown_past--;
                echo_erase(1);
            } else if (length > 0 && !too_long) {
                // A character of several bytes goes whole, in one column.
                while (length > 1 && continues_a_character((unsigned char)buffer[length - 1]))
                    length--;
                length--;
                echo_erase(1);
            }
            continue;
        }
        if (c == keys.kill || c == keys.erase_word) {
            // A word has no blanks, so both take back the whole word.
            for (uint32_t i = 0; i < length; i++)
                if (!continues_a_character((unsigned char)buffer[i]))
                    shown_past++;
            echo_erase(shown_past);
            length = shown_past = 0;
            too_long = false;
            continue;
        }
        const char shown = (char)c;
        echo(&shown, 1);
        if (isspace(c)) {
            if (length > 0)
                break;
            continue;
        }
        if (length < capacity) {
            buffer[length++] = shown;
        } else {
            too_long = true;
            if (!continues_a_character((unsigned char)c))
                shown_past++;
        }
    }
    // A word longer than capacity is kept cut at capacity characters: the
    // operand check refuses it then.
    buffer[length] = 0;
    *stored = length;
    flush_echo();
    return !ended;
}
