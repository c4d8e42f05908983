/*
 * Answers questions about the running process through /proc, argv, getenv and isatty, and sets
 * SIGXFSZ and SIGPIPE to be ignored, so that the writes concerned fail with EFBIG or EPIPE
 * instead.
 */
#include "platform/process.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace brenvik::platform {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied, since a later setenv may change or free the storage getenv points to.
    return std::string(value);
}

void PrepareStandardStreams() {
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void WriteCommandLineAnswer(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void IgnoreBrokenPipeSignal() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace brenvik::platform
