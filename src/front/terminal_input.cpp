// Typed words from a terminal. In its usual (canonical) mode Linux's line
// discipline keeps at most 4,095 characters of a line and silently drops the
// rest, so a long number pasted at a prompt would be cut. Words are read here
// with the terminal in non-canonical mode instead, where input is held back,
// never dropped, and the tool does the echo and the erasing itself.
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include "front_internal.h"

namespace {

const int SIGNALS_THAT_END[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

termios usual_mode, word_mode;
bool in_word_mode = false;

// Bytes read from the terminal but not yet taken: what was typed or pasted
// past the end of one word is the start of the next.
unsigned char pending[1 << 16];
size_t pending_start = 0, pending_end = 0;

// What is to be echoed, written in batches: a paste of millions of digits
// is echoed in a few hundred writes.
char echo_buffer[1 << 16];
size_t echo_length = 0;

void flush_echo()
{
    // The echo goes to the terminal, as the line discipline's would, even
    // when standard output is a file.
    size_t written = 0;
    while (written < echo_length) {
        const ssize_t n = write(STDIN_FILENO, echo_buffer + written, echo_length - written);
        if (n <= 0)
            break;
        written += (size_t)n;
    }
    echo_length = 0;
}

void echo(const char *text)
{
    for (; *text; text++) {
        if (echo_length == sizeof echo_buffer)
            flush_echo();
        echo_buffer[echo_length++] = *text;
    }
}

void restore_usual_mode()
{
    if (in_word_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &usual_mode);
        in_word_mode = false;
    }
}

// A signal that ends (or stops) the tool while a word is being read leaves
// the terminal as it found it; a stopped tool that is continued takes up the
// word where it was.
void restore_and_die(int signal_number)
{
    restore_usual_mode();
    signal(signal_number, SIG_DFL);
    // The signal is blocked while its handler runs: unblocked, the default
    // action (ending or stopping) takes place at once.
    sigset_t this_signal;
    sigemptyset(&this_signal);
    sigaddset(&this_signal, signal_number);
    sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
    raise(signal_number);
    if (signal_number == SIGTSTP) {
        signal(SIGTSTP, restore_and_die);
        if (tcsetattr(STDIN_FILENO, TCSANOW, &word_mode) == 0)
            in_word_mode = true;
    }
}

bool enter_word_mode()
{
    if (tcgetattr(STDIN_FILENO, &usual_mode) != 0)
        return false;
    word_mode = usual_mode;
    word_mode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    word_mode.c_cc[VMIN] = 1;
    word_mode.c_cc[VTIME] = 0;
    for (int signal_number : SIGNALS_THAT_END)
        signal(signal_number, restore_and_die);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &word_mode) != 0)
        return false;
    in_word_mode = true;
    return true;
}

void leave_word_mode()
{
    flush_echo();
    restore_usual_mode();
    for (int signal_number : SIGNALS_THAT_END)
        signal(signal_number, SIG_DFL);
}

// The next byte typed, or -1 at the end of input.
int next_byte()
{
    if (pending_start == pending_end) {
        flush_echo();
        fflush(stdout);
        const ssize_t n = read(STDIN_FILENO, pending, sizeof pending);
        if (n <= 0)
            return -1;
        pending_start = 0;
        pending_end = (size_t)n;
    }
    return pending[pending_start++];
}

}  // namespace

bool read_terminal_word(char *buffer, uint32_t capacity)
{
    // The prompt shows only once the terminal holds input back: what is
    // pasted at it must not meet the usual mode's line limit.
    const bool entered = enter_word_mode();
    fflush(stdout);
    if (!entered)
        return false;
    const unsigned char erase = usual_mode.c_cc[VERASE], kill = usual_mode.c_cc[VKILL],
                        end_of_file = usual_mode.c_cc[VEOF];
    uint32_t length = 0;
    bool ended = false;
    for (;;) {
        const int c = next_byte();
        if (c < 0 || (c == end_of_file && length == 0)) {
            ended = true;
            break;
        }
        if (c == end_of_file)
            break;
        if (c == erase || c == '\b' || c == 0x7F) {
            if (length > 0) {
                length--;
                echo("\b \b");
            }
            continue;
        }
        if (c == kill) {
            for (; length > 0; length--)
                echo("\b \b");
            continue;
        }
        if (isspace(c)) {
            const char blank[2] = {(char)c, 0};
            echo(blank);
            if (length > 0)
                break;
            continue;
        }
        // A word longer than capacity is read to its end and kept cut at
        // capacity characters: the operand check refuses it then.
        if (length < capacity)
            buffer[length++] = (char)c;
        const char shown[2] = {(char)c, 0};
        echo(shown);
    }
    buffer[length] = 0;
    leave_word_mode();
    return !ended;
}
