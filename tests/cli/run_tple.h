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
    bool stderrTerminal = false; // standard error on a pseudo-terminal
};

struct RunResult {
    int status = -1; // exit status; -1 when the child did not exit normally
    std::string out;
    std::string err;
};

[[nodiscard]] RunResult RunTple(const std::vector<std::string>& arguments,
                                const RunOptions& options = {});

[[nodiscard]] std::filesystem::path TplePath();

} // namespace brenvik::testing
