// The tool at a terminal: a pseudo-terminal stands in for the user's, so the
// line discipline is the real one, with its 4,095-character limit on a line
// in canonical mode.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include "oracle.h"

namespace {

struct TerminalRun {
    std::string screen;  // everything the tool and the echo wrote
    int exit_code = -1;
};

// Starts the tool on a new pseudo-terminal, types each word of typed (after
// the prompt that asks for it) and collects the screen until the tool ends.
TerminalRun run_at_terminal(const std::vector<std::string> &typed)
{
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
        const bool prompted = run.screen.size() >= prompt.size() &&
                              run.screen.compare(run.screen.size() - prompt.size(), prompt.size(), prompt) == 0;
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

TEST(Terminal, EraseAndKillKeysEditTheWord)
{
    // DEL erases the character before it, Ctrl-U the whole word so far.
    const TerminalRun run = run_at_terminal({"12x\x7f" "3", "99\x15" "45"});
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_EQ(shown_product(run.screen), "5535");  // 123 x 45
}

}  // namespace
