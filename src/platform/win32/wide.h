#pragma once
// What the Win32 implementation shares: UTF-8 and UTF-16, the paths the W functions take,
// and the system's error codes as std::error_code.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace brenvik::platform::win32 {

[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view utf16);

// The path as the W functions take it: absolute, with backslashes, and with the "\\?\"
// prefix that lifts the 260-character limit where it is needed. Device names (NUL, CON,
// \\.\pipe\...) are left as they are.
[[nodiscard]] std::wstring SystemPath(const std::filesystem::path& path);

// A system error code as the rest of the program sees it: the standard condition where
// there is one, so that messages read as they do elsewhere; else the system's own code.
[[nodiscard]] std::error_code ErrorFrom(DWORD code);
[[nodiscard]] inline std::error_code LastError() {
    return ErrorFrom(::GetLastError());
}

} // namespace brenvik::platform::win32
