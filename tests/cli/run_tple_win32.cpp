// Runs tple.exe as a child process on Windows, its standard streams on files.

#include "run_tple.h"

#include "platform/files.h"
#include "template_builder.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdexcept>
#include <string_view>

namespace brenvik::testing {

namespace {

// One argument as the C library of the child splits the command line again: quoted where
// it holds a space, a tab or a quote, or is empty; backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// UTF-8 text as Windows takes it, converted as the program under test converts it.
std::wstring Wide(std::string_view utf8) {
    return platform::PathFromUtf8(utf8).native();
}

// The environment block of the child: this process's, without the locale, plus additions.
std::wstring EnvironmentBlock(const std::vector<std::string>& additions) {
    std::wstring block;
    wchar_t* own = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view variable = entry;
        if (variable.starts_with(L"LC_") || variable.starts_with(L"LANG=")) continue;
        block.append(variable);
        block += L'\0';
    }
    ::FreeEnvironmentStringsW(own);
    for (const std::string& addition : additions) {
        block += Wide(addition);
        block += L'\0';
    }
    return block + L'\0';
}

HANDLE Inheritable(const std::filesystem::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE handle =
        ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                      write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string() + " for the child");
    return handle;
}

} // namespace

std::filesystem::path TplePath() {
    // Beside the test program: the build's path names a folder of the building system.
    std::wstring self(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), MAX_PATH);
    self.resize(length);
    return std::filesystem::path(self).parent_path() / "tple.exe";
}

RunResult RunTple(const std::vector<std::string>& arguments, const RunOptions& options) {
    if (options.stderrTerminal || options.stdoutDescriptor >= 0 || options.stdinDescriptor >= 0)
        throw std::logic_error("terminals and descriptors are POSIX-only run options");
    fixtures::TempDir streams;
    const std::filesystem::path in = streams / "stdin", out = streams / "stdout",
                                err = streams / "stderr";
    fixtures::WriteFile(in, options.input);

    const std::filesystem::path executable =
        options.executable.empty() ? TplePath() : options.executable;
    std::wstring commandLine = Quoted(executable.native());
    for (const std::string& argument : arguments)
        commandLine += L" " + Quoted(Wide(argument));
    std::wstring environment = EnvironmentBlock(options.environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(in, false);
    startup.hStdOutput = Inheritable(options.stdoutFile.empty() ? out : options.stdoutFile, true);
    startup.hStdError = Inheritable(err, true);
    PROCESS_INFORMATION child{};
    const std::wstring folder = options.workingDirectory.native();
    // Under a heavy parallel load Wine now and then fails to create a process for no reason
    // of ours (ERROR_INTERNAL_ERROR): a missing or broken program fails every attempt.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(100);
        started = ::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                   folder.empty() ? nullptr : folder.c_str(), &startup, &child);
        if (!started && ::GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    const DWORD startError = started ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(startup.hStdInput);
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    if (!started)
        throw std::runtime_error("cannot start " + executable.string() + ": error " +
                                 std::to_string(startError));
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);

    RunResult result;
    result.status = static_cast<int>(code);
    if (options.stdoutFile.empty()) result.out = fixtures::ReadFile(out);
    result.err = fixtures::ReadFile(err);
    return result;
}

} // namespace brenvik::testing
