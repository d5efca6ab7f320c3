// Runs the built tool as a child process and captures what it does.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct ToolRun {
    std::string out;   // standard output
    std::string err;   // standard error
    int exit_code = -1;  // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, if any
    bool timed_out = false;
};

struct ToolOptions {
    std::string input;               // fed to standard input, then closed
    std::string directory;           // working directory; empty keeps ours
    long long address_space = 0;     // RLIMIT_AS in bytes, 0 for none
    long long file_size = -1;        // RLIMIT_FSIZE in bytes (SIGXFSZ ignored)
    int threads = 0;                 // OMP_NUM_THREADS for the child, 0 to leave
    bool close_stdout = false;       // run with standard output closed
    std::string stdout_path;         // send standard output to this file
    int seconds = 120;               // killed after this long
    std::string binary;              // a test build of the tool; empty: the tool
    std::vector<std::pair<std::string, std::string>> environment;  // set for the child
};

ToolRun run_tool(const std::vector<std::string> &args, const ToolOptions &options = {});

// A fresh empty directory under the test's temporary directory.
std::string make_temporary_directory();
std::string read_file(const std::string &path);
