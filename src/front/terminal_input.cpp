// Typed words from a terminal. In its usual (canonical) mode Linux's line
// discipline keeps at most 4,095 characters of a line and silently drops the
// rest, so a long number pasted at a prompt would be cut. Words are read here
// with the terminal in non-canonical mode instead, where input is held back,
// never dropped, and the tool does the echo and the erasing itself. The
// terminal stays in that mode from before the first prompt to the end of the
// last word, so that words pasted at once all meet it.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "front_internal.h"

namespace {

// The signals that end or stop the tool while it reads: each one leaves the
// terminal as the tool found it. A signal the tool was started with ignored
// stays ignored.
const int SIGNALS_THAT_END[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS_THAT_END / sizeof SIGNALS_THAT_END[0];
struct sigaction actions_before[SIGNAL_COUNT];

termios usual_mode, word_mode;
// Set and cleared only with the signals above held back, so that a handler
// never sees a switch half made.
volatile sig_atomic_t in_word_mode = 0;
bool words_begun = false;

// The echo goes to the terminal that input comes from, as the line
// discipline's would, even when standard output is a file.
int echo_descriptor = -1;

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
    size_t written = 0;
    while (written < echo_length) {
        const ssize_t n = write(echo_descriptor, echo_buffer + written, echo_length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t)n;
    }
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

sigset_t signals_that_end()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : SIGNALS_THAT_END)
        sigaddset(&set, signal_number);
    return set;
}

// Switches the terminal with the signals held back.
bool switch_mode(const termios &mode, bool word)
{
    const sigset_t held = signals_that_end();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    const bool switched = tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
    if (switched)
        in_word_mode = word;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return switched;
}

void restore_and_die(int signal_number);

void catch_signal(int signal_number)
{
    struct sigaction action = {};
    action.sa_handler = restore_and_die;
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// A signal that ends (or stops) the tool while it reads leaves the terminal
// as it found it; a stopped tool that is continued takes up the word where it
// was.
void restore_and_die(int signal_number)
{
    const int saved_errno = errno;
    if (in_word_mode)
        tcsetattr(STDIN_FILENO, TCSANOW, &usual_mode);
    signal(signal_number, SIG_DFL);
    // The signal is blocked while its handler runs: unblocked, the default
    // action (ending or stopping) takes place at once.
    sigset_t this_signal;
    sigemptyset(&this_signal);
    sigaddset(&this_signal, signal_number);
    sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
    raise(signal_number);
    if (signal_number == SIGTSTP) {
        catch_signal(SIGTSTP);
        if (in_word_mode)
            tcsetattr(STDIN_FILENO, TCSANOW, &word_mode);
    }
    errno = saved_errno;
}

// The next byte typed, or -1 at the end of input.
int next_byte()
{
    if (pending_start == pending_end) {
        flush_echo();
        fflush(stdout);
        ssize_t n;
        do
            n = read(STDIN_FILENO, pending, sizeof pending);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return -1;
        pending_start = 0;
        pending_end = (size_t)n;
    }
    return pending[pending_start++];
}

bool continues_a_character(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

TypedInput begin_terminal_words()
{
    if (!isatty(STDIN_FILENO))
        return TypedInput::not_a_terminal;
    if (tcgetattr(STDIN_FILENO, &usual_mode) != 0)
        return TypedInput::line_mode;
    word_mode = usual_mode;
    word_mode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    word_mode.c_cc[VMIN] = 1;
    word_mode.c_cc[VTIME] = 0;

    const char *name = ttyname(STDIN_FILENO);
    echo_descriptor = name ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    if (echo_descriptor < 0)
        echo_descriptor = STDIN_FILENO;

    const sigset_t held = signals_that_end();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    for (int i = 0; i < SIGNAL_COUNT; i++) {
        sigaction(SIGNALS_THAT_END[i], nullptr, &actions_before[i]);
        if (actions_before[i].sa_handler != SIG_IGN)
            catch_signal(SIGNALS_THAT_END[i]);
    }
    words_begun = true;
    atexit(end_terminal_words);  // exit 5 on a refused word, or any other
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return switch_mode(word_mode, true) ? TypedInput::word_mode : TypedInput::line_mode;
}

void end_terminal_words()
{
    if (!words_begun)
        return;
    flush_echo();
    const sigset_t held = signals_that_end();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    if (in_word_mode)
        switch_mode(usual_mode, false);
    for (int i = 0; i < SIGNAL_COUNT; i++)
        sigaction(SIGNALS_THAT_END[i], &actions_before[i], nullptr);
    words_begun = false;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (echo_descriptor != STDIN_FILENO)
        close(echo_descriptor);
}

bool read_terminal_word(char *buffer, uint32_t capacity)
{
    const unsigned char erase = usual_mode.c_cc[VERASE], kill = usual_mode.c_cc[VKILL],
                        erase_word = usual_mode.c_cc[VWERASE], end_of_file = usual_mode.c_cc[VEOF];
    // What the screen shows of the word is what is stored, except past
    // capacity: such a word is refused, whatever is erased afterwards, until
    // the kill or word-erase key takes it all back. shown_past counts the
    // characters on the screen past the stored ones.
    fflush(stdout);  // the prompt, before any echo
    uint32_t length = 0, shown_past = 0;
    bool too_long = false;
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
        if (c == kill || c == erase_word) {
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
    flush_echo();
    return !ended;
}
