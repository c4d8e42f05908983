#pragma once
// Runs the built tple as a child process with files for its standard streams.

#include <filesystem>
#include <string>
#include <vector>

namespace brenvik::testing {

struct RunOptions {
    std::string input;                    // standard input
    std::vector<std::string> environment; // NAME=VALUE added to a locale-free environment
    std::filesystem::path executable;     // default: the tple under test
    std::filesystem::path workingDirectory;
    bool stderrTerminal = false;      // standard error on a pseudo-terminal
    std::filesystem::path stdoutFile; // standard output opened on this file (RunResult::out empty)
    int stdoutDescriptor = -1;        // standard output on this descriptor (a pipe's end)
    int stdinDescriptor = -1;         // standard input from this descriptor instead of input
};

struct RunResult {
    int status = -1; // exit status; -1 when the child did not exit normally
    int signal = 0;  // the signal that ended the child
    std::string out;
    std::string err;
};

[[nodiscard]] RunResult RunTple(const std::vector<std::string>& arguments,
                                const RunOptions& options = {});

[[nodiscard]] std::filesystem::path TplePath();

// Starts tple without waiting for it, its standard streams on /dev/null; the child's id.
[[nodiscard]] int StartTple(const std::vector<std::string>& arguments);
// Waits for a started child: exit status or signal as in RunResult.
[[nodiscard]] RunResult WaitForTple(int child);

} // namespace brenvik::testing
