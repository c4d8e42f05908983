#include "platform/process.h"

#include "wide.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>

namespace brenvik::platform {

std::filesystem::path ExecutablePath() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = win32::Widen(name);
    const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(needed, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    value.resize(length < needed ? length : 0);
    return win32::Narrow(value);
}

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

} // namespace

void PrepareStandardStreams() {
    ::SetConsoleOutputCP(CP_UTF8);
    // Files and pipes get the bytes as written; a console keeps the C library's text mode,
    // which ends lines as the console expects.
    if (!IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE))) _setmode(_fileno(stdout), _O_BINARY);
    if (!IsConsole(::GetStdHandle(STD_ERROR_HANDLE))) _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
}

bool IsTerminal(std::FILE* stream) {
    // _isatty is true for NUL as well: only a console counts.
    return IsConsole(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

namespace {

// A file, a pipe or a device other than a console (NUL): what a caller that redirected the
// stream reads.
bool IsRedirected(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || IsConsole(handle)) return false;
    const DWORD type = ::GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

void WriteBytes(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

// A console shows UTF-16, and ends its lines in CR LF.
void WriteToConsole(HANDLE console, std::string_view text) {
    std::wstring wide;
    for (const wchar_t c : win32::Widen(text)) {
        if (c == L'\n') wide.push_back(L'\r');
        wide.push_back(c);
    }
    DWORD written = 0;
    ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

} // namespace

void WriteCommandLineAnswer(std::FILE* stream, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsRedirected(handle)) return WriteBytes(handle, text);
    if (IsConsole(handle)) return WriteToConsole(handle, text);
    // Started from a console (Command Prompt, PowerShell) without redirection: the answer
    // goes to that console. Started from Explorer, there is none and nowhere to answer.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        WriteToConsole(console, text);
        ::CloseHandle(console);
    }
    ::FreeConsole();
}

void IgnoreFileSizeSignal() {
} // no such signal: a write past a limit fails as it is
void IgnoreBrokenPipeSignal() {
} // a write to a closed pipe fails with ERROR_NO_DATA

} // namespace brenvik::platform
