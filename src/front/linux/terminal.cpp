// The terminal on Linux (any POSIX system with termios): word mode is
// non-canonical mode without echo. In its usual (canonical) mode the line
// discipline keeps at most 4,095 characters of a line and silently drops the
// rest; in non-canonical mode input is held back, never dropped.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>
#include "front_system.h"

// The line discipline's buffer holds 4,096 characters, a line's end among them.
const uint32_t LINE_MODE_LIMIT = 4095;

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

}  // namespace

// The C library buffers a terminal by lines and anything else in blocks.
void buffer_standard_output()
{
}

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

EditingKeys editing_keys()
{
    const auto key = [](cc_t c) { return c == _POSIX_VDISABLE ? -1 : (int)c; };
    return {key(usual_mode.c_cc[VERASE]), key(usual_mode.c_cc[VKILL]), key(usual_mode.c_cc[VWERASE]),
            key(usual_mode.c_cc[VEOF])};
}

size_t read_typed_bytes(unsigned char *into, size_t capacity)
{
    ssize_t n;
    do
        n = read(STDIN_FILENO, into, capacity);
    while (n < 0 && errno == EINTR);
    return n > 0 ? (size_t)n : 0;
}

void write_echo(const char *text, size_t length)
{
    size_t written = 0;
    while (written < length) {
        const ssize_t n = write(echo_descriptor, text + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t)n;
    }
}
