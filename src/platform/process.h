#pragma once
// The running process and its surroundings: its executable, its arguments, its environment,
// its standard streams and the signals it must not die of.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::platform {

// Whether this build runs on Windows, for the few rules that differ by convention (where
// data folders are).
#ifdef _WIN32
inline constexpr bool IsWindows = true;
#else
inline constexpr bool IsWindows = false;
#endif

// The running executable; empty when the system cannot tell.
[[nodiscard]] std::filesystem::path ExecutablePath();

// The program's arguments as UTF-8, the program's name first. On Windows they are taken
// from the UTF-16 command line, since argv holds them in the code page, losing what it
// cannot hold.
[[nodiscard]] std::vector<std::string> Utf8Arguments(int argc, char** argv);

// An environment variable's value as UTF-8; nothing when it is unset.
[[nodiscard]] std::optional<std::string> EnvironmentValue(const char* name);

// Standard output and error carry bytes as written: no "\n" becomes "\r\n" in a file or a
// pipe, and a console shows UTF-8.
void PrepareStandardStreams();

// Whether stream is an interactive terminal or console.
[[nodiscard]] bool IsTerminal(std::FILE* stream);

// Writes text (UTF-8) to standard output or error (stream) for a windowed program that answers
// its command line (help, version, wrong usage) without opening a window. Such a program has
// no console of its own on Windows: a redirected stream gets the bytes as they are; otherwise
// the text goes to the console of the program that started it, where there is one.
void WriteCommandLineAnswer(std::FILE* stream, std::string_view text);

// A write past the file-size limit fails with an error instead of the signal ending the
// process; where signals tell of readers that went away, writes to them fail instead.
void IgnoreFileSizeSignal();
void IgnoreBrokenPipeSignal();

} // namespace brenvik::platform
