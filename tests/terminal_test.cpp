// The tool at a terminal: a pseudo-terminal stands in for the user's, so the
// line discipline is the real one, with its 4,095-character limit on a line
// in canonical mode.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include "oracle.h"
#include "quilbex_mul.h"

namespace {

struct TerminalRun {
    std::string screen;  // everything the tool and the echo wrote
    int exit_code = -1;
    int signal = 0;      // the signal that ended the tool, if one did
    bool usual_mode_after = false;  // line mode with echo, once the tool ended
};

enum class Typing {
    at_prompts,      // each word once its prompt is on the screen
    pasted_at_once,  // all words, blank-separated, in one paste at the first prompt
    typed_ahead,     // the second word as soon as the first one's echo ends
};

struct TerminalOptions {
    Typing typing = Typing::at_prompts;
    bool interrupt_ignored = false;  // the tool starts with SIGINT ignored
};

// Starts the tool on a new pseudo-terminal, types each word of typed (after
// the prompt that asks for it) and collects the screen until the tool ends.
TerminalRun run_at_terminal(std::vector<std::string> typed, const TerminalOptions &options = {})
{
    if (options.typing == Typing::pasted_at_once) {
        std::string all;
        for (const std::string &word : typed)
            all += (all.empty() ? "" : " ") + word;
        typed = {all};
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        abort();
    const std::string slave_name = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0)
            _exit(125);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(slave);
        close(master);
        if (options.interrupt_ignored)
            signal(SIGINT, SIG_IGN);
        execl(QUILBEX_BINARY, QUILBEX_BINARY, (char *)nullptr);
        _exit(126);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    TerminalRun run;
    const char *prompts[] = {"Multiplicand: ", "Multiplier  : "};
    size_t word = 0, typed_bytes = 0;
    std::string to_type;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Type a word only once its prompt is on the screen, as a person
        // does: typed earlier, it would meet the terminal's usual mode.
        // The help text shows the prompts too: wait for the screen to end
        // with one.
        const std::string prompt = prompts[word < 2 ? word : 1];
        bool prompted = run.screen.size() >= prompt.size() &&
                        run.screen.compare(run.screen.size() - prompt.size(), prompt.size(), prompt) == 0;
        if (options.typing == Typing::typed_ahead && word == 1)
            prompted = run.screen.find(typed[0] + "\r\n") != std::string::npos;
        if (to_type.empty() && word < typed.size() && word < 2 && prompted) {
            to_type = typed[word++] + "\r";
            typed_bytes = 0;
        }
        pollfd poller = {master, (short)(POLLIN | (to_type.empty() ? 0 : POLLOUT)), 0};
        if (poll(&poller, 1, 100) < 0)
            break;
        if (poller.revents & POLLIN) {
            char chunk[65536];
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0)
                run.screen.append(chunk, (size_t)n);
        }
        if ((poller.revents & POLLOUT) && !to_type.empty()) {
            const ssize_t n = write(master, to_type.data() + typed_bytes, to_type.size() - typed_bytes);
            if (n > 0 && (typed_bytes += (size_t)n) == to_type.size())
                to_type.clear();
        }
        if (poller.revents & (POLLHUP | POLLERR)) {
            // The tool closed the terminal. What it wrote last may still be
            // on its way to this end: once it has exited, blocking reads
            // take the rest until the terminal reports its end (EIO).
            int status;
            waitpid(pid, &status, 0);
            fcntl(master, F_SETFL, 0);
            char chunk[65536];
            for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;)
                run.screen.append(chunk, (size_t)n);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // On a pseudo-terminal's master end, the mode read is the
            // terminal's own (the slave's).
            termios mode;
            run.usual_mode_after = tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) &&
                                   (mode.c_lflag & ECHO);
            close(master);
            return run;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    return run;
}

// The screen shows CR LF line ends; the product follows its prompt.
std::string shown_product(const std::string &screen)
{
    const std::string prompt = "Result      : ";
    const size_t at = screen.rfind(prompt);
    if (at == std::string::npos)
        return "";
    const size_t start = at + prompt.size();
    return screen.substr(start, screen.find('\r', start) - start);
}

TEST(Terminal, APastedOperandLongerThanALineReachesTheToolWhole)
{
    const std::string pasted = random_digits(5000);
    const TerminalRun run = run_at_terminal({pasted, "3"});
    EXPECT_EQ(run.exit_code, 0) << run.screen.substr(0, 200);
    EXPECT_EQ(shown_product(run.screen), oracle_product(pasted, "3"));
    EXPECT_NE(run.screen.find(pasted), std::string::npos) << "the paste is echoed";
}

TEST(Terminal, WordsPastedAtOnceOrTypedAheadArriveWholeAndEchoedOnce)
{
    const std::string a = random_digits(5000), b = random_digits(5000);
    const struct {
        Typing typing;
        const char *between;  // what the screen shows between the words' echoes
    } ways[] = {{Typing::pasted_at_once, " Multiplier  : "}, {Typing::typed_ahead, "\r\nMultiplier  : "}};
    for (const auto &way : ways) {
        TerminalOptions options;
        options.typing = way.typing;
        const TerminalRun run = run_at_terminal({a, b}, options);
        EXPECT_EQ(run.exit_code, 0) << run.screen.substr(0, 200);
        // Each word echoed once, by the tool, after its prompt.
        const std::string shown = "Multiplicand: " + a + way.between + b + "\r\nResult      : " +
                                  oracle_product(a, b) + "\r\n";
        EXPECT_TRUE(run.screen.size() >= shown.size() &&
                    run.screen.compare(run.screen.size() - shown.size(), shown.size(), shown) == 0)
            << run.screen.substr(run.screen.rfind("Multiplicand: ")).substr(0, 300);
    }
}

TEST(Terminal, EraseWordEraseAndKillKeysEditTheWord)
{
    // DEL erases the character before it (both bytes of an e with an
    // acute accent), Ctrl-W and Ctrl-U the whole word so far.
    const TerminalRun run = run_at_terminal({"12x\x7f" "3\xc3\xa9\x7f", "99\x15" "4\x17" "45"});
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_EQ(shown_product(run.screen), "5535");  // 123 x 45
}

TEST(Terminal, TheEraseKeyWorksAgainOnceAnOverlongWordIsTakenBack)
{
    // Two characters past the length limit, one past what the reader keeps:
    // the erase key does nothing then, since the stored word is cut and the
    // check must still refuse it.
    // Once Ctrl-U or Ctrl-W takes the word back, DEL erases again.
    const std::string overlong(MAX_OPERAND_DIGITS + 2, '7');
    for (const char *take_back : {"\x15", "\x17"}) {
        const TerminalRun run = run_at_terminal({overlong + take_back + "12x\x7f" "3", "45"});
        EXPECT_EQ(run.exit_code, 0) << (int)take_back[0];
        EXPECT_EQ(shown_product(run.screen), "5535") << (int)take_back[0];  // 123 x 45
    }
}

TEST(Terminal, AnIgnoredInterruptStaysIgnored)
{
    TerminalOptions options;
    options.interrupt_ignored = true;
    const TerminalRun run = run_at_terminal({"\x03" "123", "45"}, options);
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_EQ(shown_product(run.screen), "5535");
}

// Every way of ending leaves the terminal in its usual mode with echo.
struct Ending {
    std::vector<std::string> typed;
    int exit_code;
    int signal;
    const char *message;  // a line the screen shows
    const char *how;
};

const Ending ENDINGS[] = {
    {{"123", "45"}, 0, 0, "Result      : 5535", "a product"},
    {{"12x"}, 5, 0, "Quilbex: Multiplicand has the character 'x' at position 3", "a refused word"},
    {{std::string("12\0" "3", 4)}, 5, 0, "Quilbex: Multiplicand has the character code 0 at position 3",
     "a byte 0 inside a word"},
    {{"123\x03"}, -1, SIGINT, "", "Ctrl-C"},
    {{"\x04"}, 5, 0, "Quilbex: Input ended before the Multiplicand was read.", "Ctrl-D at the first prompt"},
    {{"123", "\x04"}, 5, 0, "Quilbex: Input ended before the Multiplier was read.", "Ctrl-D at the second prompt"},
};

TEST(Terminal, EveryEndingLeavesTheTerminalInItsUsualMode)
{
    for (const Ending &ending : ENDINGS) {
        const TerminalRun run = run_at_terminal(ending.typed);
        EXPECT_EQ(run.exit_code, ending.exit_code) << ending.how << ": " << run.screen;
        EXPECT_EQ(run.signal, ending.signal) << ending.how;
        EXPECT_NE(run.screen.find(ending.message), std::string::npos) << ending.how << ": " << run.screen;
        EXPECT_TRUE(run.usual_mode_after) << ending.how;
    }
}

}  // namespace
