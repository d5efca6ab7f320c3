#include "run_tool.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef QUILBEX_BINARY
#error "QUILBEX_BINARY must name the tool under test"
#endif

[[noreturn]] static void run_child(const std::vector<std::string> &args, const ToolOptions &options,
                                   const int pipes[6])
{
    const int in_fd = pipes[0], out_fd = pipes[3], err_fd = pipes[5];
    dup2(in_fd, 0);
    if (options.close_stdout)
        close(1);
    else if (!options.stdout_path.empty()) {
        const int fd = open(options.stdout_path.c_str(), O_WRONLY);
        dup2(fd, 1);
    } else
        dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The child must not hold the parent's ends, or its standard input never
    // reaches end of file.
    for (int i = 0; i < 6; i++)
        close(pipes[i]);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
        _exit(125);
    if (options.address_space > 0) {
        const rlimit limit = {(rlim_t)options.address_space, (rlim_t)options.address_space};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.file_size >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {(rlim_t)options.file_size, (rlim_t)options.file_size};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.threads > 0)
        setenv("OMP_NUM_THREADS", std::to_string(options.threads).c_str(), 1);
    for (const auto &[name, value] : options.environment)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char *> argv;
    std::string binary = options.binary.empty() ? QUILBEX_BINARY : options.binary;
    argv.push_back(&binary[0]);
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(126);
}

ToolRun run_tool(const std::vector<std::string> &args, const ToolOptions &options)
{
    int pipes[6];
    if (pipe(pipes) || pipe(pipes + 2) || pipe(pipes + 4))
        abort();
    int *in_pipe = pipes, *out_pipe = pipes + 2, *err_pipe = pipes + 4;
    const pid_t pid = fork();
    if (pid == 0)
        run_child(args, options, pipes);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);

    ToolRun run;
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    char chunk[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            run.timed_out = true;
            break;
        }
        pollfd fds[3];
        int count = 0;
        if (in_fd >= 0)
            fds[count++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0)
            fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[count++] = {err_fd, POLLIN, 0};
        if (poll(fds, count, 200) <= 0)
            continue;
        for (int i = 0; i < count; i++) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == in_fd) {
                const ssize_t n = write(in_fd, options.input.data() + written,
                                        options.input.size() - written);
                if (n > 0)
                    written += (size_t)n;
                if (n < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else {
                const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
                std::string &sink = fds[i].fd == out_fd ? run.out : run.err;
                if (n > 0) {
                    sink.append(chunk, (size_t)n);
                } else {
                    close(fds[i].fd);
                    (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
                }
            }
        }
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0)
            close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

std::string make_temporary_directory()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/quilbex-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        abort();
    return pattern;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}
