/*
 * Does file, folder and page work through the Win32 API behind an interface of UTF-8 text and
 * std::error_code. Paths go through SystemPath, which makes long ones absolute and prefixed,
 * except in OpenForWritingAsIs. ErrorFrom turns common Windows codes into portable errors that
 * callers can compare with std::errc. Names for temporaries come from a clock value, the process
 * number and a counter shared by the threads, and are drawn again while taken. ReplaceByTemporary
 * uses ReplaceFileW when the target exists and a plain move otherwise.
 */
#include "platform/files.h"

#include "wide.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

namespace brenvik::platform {

namespace win32 {

// The first call only measures and the second converts: the two bytes of an accented e give a size
// of 1. Lengths are passed explicitly, so no terminating null is counted. Empty text returns early
// because the conversion rejects a length of 0.
std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          size);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                          size, nullptr, nullptr);
    return narrow;
}

namespace {

bool StartsWith(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

// Takes a copy because it cuts and upper-cases it: nul.txt becomes NUL and matches.
bool IsDeviceName(std::wstring name) {
    // The reserved names stay reserved with an extension, trailing spaces or a colon.
    name = name.substr(0, name.find_first_of(L".: "));
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towupper(c));
    if (name == L"NUL" || name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"CONIN$" ||
        name == L"CONOUT$")
        return true;
    return name.size() == 4 && (StartsWith(name, L"COM") || StartsWith(name, L"LPT")) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// Category for the Windows codes that ErrorFrom maps to no portable error. Codes for a file held
// by another program get a sentence that tells the user what to do; the others get the system's
// own text.
class SharingViolationCategory : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "win32"; }
    [[nodiscard]] std::string message(int code) const override {
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
            code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_USER_MAPPED_FILE)
            return "The file is open in another program that does not let it be changed; "
                   "close it there and try again";
        wchar_t* text = nullptr;
        // With ALLOCATE_BUFFER the function allocates the text and stores its address through the
        // cast pointer, so LocalFree has to release it. IGNORE_INSERTS leaves placeholders such as
        // %1 alone, since no arguments are passed for them.
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string message = length > 0 ? Narrow(std::wstring_view(text, length)) : std::string();
        if (text != nullptr) ::LocalFree(text);
        while (!message.empty() &&
               (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
            message.pop_back();
        return message.empty() ? "System error " + std::to_string(code) : message;
    }
};

// Error codes keep a pointer to their category and compare it by address, so there must be one
// instance that outlives them.
const SharingViolationCategory& SystemCategory() {
    static const SharingViolationCategory category;
    return category;
}

} // namespace

// Gives the form of a path that the Win32 calls take. When the full path cannot be worked out, the
// path comes back as given, and the call that uses it reports the error.
std::wstring SystemPath(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.empty() || StartsWith(given, L"\\\\?\\") || StartsWith(given, L"\\\\.\\") ||
        StartsWith(given, L"//./"))
        return given;
    if (IsDeviceName(path.filename().native())) return given;
    // Without a buffer the function returns the size including the terminating null; the second
    // call returns the length without it. A second result of needed or more means the buffer was
    // too small after all.
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return given;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return given;
    full.resize(length);
    if (full.size() < MAX_PATH - 12) return full; // room for a temporary's name beside it
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Codes with a portable meaning become generic errors, so that comparisons such as the file_exists
// test in CreateTemporaryFile work. The rest keep their number under SystemCategory, whose message
// explains a sharing violation.
std::error_code ErrorFrom(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return std::make_error_code(std::errc::broken_pipe);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_DIRECTORY:
        return std::make_error_code(std::errc::not_a_directory);
    default:
        return {static_cast<int>(code), SystemCategory()};
    }
}

} // namespace win32

using win32::LastError;
using win32::SystemPath;

namespace {

HANDLE Handle(const File& file) {
    return reinterpret_cast<HANDLE>(file.Native());
}

File Opened(HANDLE handle, std::error_code& error) {
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        return File();
    }
    error.clear();
    return File(reinterpret_cast<NativeHandle>(handle));
}

File Open(const std::filesystem::path& path, DWORD access, DWORD sharing, DWORD disposition,
          std::error_code& error) {
    // Backup semantics let a folder be opened too, so that it is told apart by its status.
    return Opened(::CreateFileW(SystemPath(path).c_str(), access, sharing, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                  error);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Files the program makes: a stop may remove them while they are open (see stops.h).
constexpr DWORD ShareOwn = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Splits the offset into two 32-bit halves: 5 GB, 0x140000000, becomes Offset 0x40000000 and
// OffsetHigh 1.
OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

// A piece of at most 1 GB: ReadFile and WriteFile count in 32 bits.
DWORD Piece(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, std::size_t{1} << 30));
}

} // namespace

std::error_code File::Close() {
    if (handle_ == NoHandle) return {};
    const HANDLE handle = reinterpret_cast<HANDLE>(Release());
    if (!::CloseHandle(handle)) return LastError();
    return {};
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(win32::Widen(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return win32::Narrow(path.native());
}

// The flag for waiting has no effect here. ShareAll lets other programs write, rename or delete
// the file while it is read.
File OpenForReading(const std::filesystem::path& path, bool, std::error_code& error) {
    return Open(path, GENERIC_READ, ShareAll, OPEN_EXISTING, error);
}

// Others may read the file meanwhile but not write or delete it, and the opening fails if someone
// already has it open for writing.
File OpenForUpdate(const std::filesystem::path& path, std::error_code& error) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, error);
}

File CreateNewFile(const std::filesystem::path& path, std::error_code& error) {
    return Open(path, GENERIC_READ | GENERIC_WRITE | DELETE, ShareOwn, CREATE_NEW, error);
}

// Passes the name to the system without SystemPath and leaves existing content in place. Without
// backup semantics a folder fails to open.
File OpenForWritingAsIs(const std::filesystem::path& path, std::error_code& error) {
    std::wstring name = path.native();
    std::wstring stem = path.filename().native();
    stem = stem.substr(0, stem.find_first_of(L".: "));
    // The console's output has a name of its own for writing.
    if (_wcsicmp(stem.c_str(), L"CON") == 0) name = L"CONOUT$";
    return Opened(::CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                  error);
}

File CreateTemporaryFile(const std::filesystem::path& folder, const std::string& prefix,
                         std::filesystem::path& made, std::error_code& error) {
    static std::atomic<unsigned> counter{0};
    constexpr const char* letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                         (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter gives threads that start from the same clock value different seeds, and each
        // attempt moves the seed on. The unsigned arithmetic wraps around at 64 bits.
        seed = seed * 6364136223846793005u + 1442695040888963407u + counter.fetch_add(1);
        std::string name = prefix;
        // Draws six characters, shifting the seed by 10, 18 and so on up to 50; the remainder by
        // 62 picks one of the 62 letters and digits.
        for (int i = 0; i < 6; ++i)
            name += letters[(seed >> (10 + 8 * i)) % 62];
        const std::filesystem::path candidate = folder / PathFromUtf8(name);
        File file = CreateNewFile(candidate, error);
        if (!error) {
            made = candidate;
            return file;
        }
        // Only a taken name is worth another try; a missing folder or denied access would fail
        // again. After 100 taken names the last error stays set for the caller.
        if (error != std::errc::file_exists) return File();
    }
    return File();
}

File DuplicateOwnOutputNamedBy(const std::filesystem::path&, std::error_code& error) {
    error.clear(); // Windows has no names for a process's own handles
    return File();
}

// The copy has the same access, is not inherited by child processes, and shares the file position
// with the original. Closing one leaves the other open.
File DuplicateFile(NativeHandle handle, std::error_code& error) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(handle),
                           ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        error = LastError();
        return File();
    }
    error.clear();
    return File(reinterpret_cast<NativeHandle>(copy));
}

File DuplicateStandardInput(std::error_code& error) {
    return DuplicateFile(reinterpret_cast<NativeHandle>(::GetStdHandle(STD_INPUT_HANDLE)), error);
}

FileStatus StatusAt(const std::filesystem::path& path) {
    if (NamesDevice(path)) return {FileKind::Other, 0};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) return {};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileKind::Folder, 0};
    const auto size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return {FileKind::Regular, size};
}

FileStatus StatusOf(const File& file, std::error_code& error) {
    error.clear();
    const DWORD type = ::GetFileType(Handle(file));
    if (type != FILE_TYPE_DISK) {
        // FILE_TYPE_UNKNOWN can be an answer or a failure; the last error tells which.
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            error = LastError();
            return {};
        }
        return {FileKind::Other, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(file), &info)) {
        error = LastError();
        return {};
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileKind::Folder, 0};
    const auto size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {FileKind::Regular, size};
}

bool NamesDevice(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (win32::StartsWith(given, L"\\\\.\\") || win32::StartsWith(given, L"//./")) return true;
    return win32::IsDeviceName(path.filename().native());
}

std::size_t ReadSome(const File& file, char* data, std::size_t count, std::error_code& error) {
    error.clear();
    DWORD got = 0;
    if (::ReadFile(Handle(file), data, Piece(count), &got, nullptr)) return got;
    const DWORD code = ::GetLastError();
    // The writer of a pipe closed its end: that is the end of what it sends.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    error = win32::ErrorFrom(code);
    return 0;
}

std::size_t ReadAt(const File& file, char* data, std::size_t count, std::int64_t offset,
                   std::error_code& error) {
    error.clear();
    OVERLAPPED position = At(offset);
    DWORD got = 0;
    if (::ReadFile(Handle(file), data, Piece(count), &got, &position)) return got;
    const DWORD code = ::GetLastError();
    // Reading at an offset beyond the end fails with this code instead of succeeding with 0 bytes,
    // so it is turned into an ordinary end.
    if (code == ERROR_HANDLE_EOF) return 0;
    error = win32::ErrorFrom(code);
    return 0;
}

std::error_code WriteAll(const File& file, const char* data, std::size_t count) {
    while (count > 0) {
        DWORD written = 0;
        if (!::WriteFile(Handle(file), data, Piece(count), &written, nullptr)) return LastError();
        data += written;
        count -= written;
    }
    return {};
}

std::error_code WriteAllAt(const File& file, const char* data, std::size_t count,
                           std::int64_t offset) {
    while (count > 0) {
        OVERLAPPED position = At(offset);
        DWORD written = 0;
        if (!::WriteFile(Handle(file), data, Piece(count), &written, &position)) return LastError();
        data += written;
        count -= written;
        offset += written;
    }
    return {};
}

std::error_code FlushToDisk(const File& file) {
    if (!::FlushFileBuffers(Handle(file))) return LastError();
    return {};
}

// Sets the end directly, without moving the file position as a seek followed by SetEndOfFile
// would. A length beyond the end makes the file longer.
std::error_code Truncate(const File& file, std::int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!::SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end))
        return LastError();
    return {};
}

std::error_code Reserve(const File& file, std::int64_t length) {
    std::error_code error;
    // The old size is needed twice: to leave a longer file alone, and to go back to it when
    // growing fails.
    const std::int64_t old = StatusOf(file, error).Size;
    if (error) return error;
    if (length <= old) return {}; // the room the file has is its own already
    // Moving the end takes the clusters at once, or fails for want of them.
    if (std::error_code failed = Truncate(file, length)) {
        (void)Truncate(file, old);
        return failed;
    }
    return {};
}

std::error_code PrepareReplacement(const File&, const std::filesystem::path&) {
    return {}; // ReplaceFileW keeps the target's attributes and access rights
}

std::error_code ReplaceByTemporary(const std::filesystem::path& temporary,
                                   const std::filesystem::path& target) {
    const std::wstring from = SystemPath(temporary);
    const std::wstring to = SystemPath(target);
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    // ReplaceFileW needs an existing target, so without one the temporary is simply moved there.
    // WRITE_THROUGH makes the call return only once the move is on disk.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return LastError();
        return {};
    }
    // A target another program holds open without letting it go is left alone before
    // anything is moved: the replacement would fail half-way there.
    const HANDLE probe = ::CreateFileW(to.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Only a sharing or lock violation ends the replacement here. Other failures of the probe are
    // passed over, and ReplaceFileW reports its own.
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return win32::ErrorFrom(code);
    } else {
        ::CloseHandle(probe);
    }
    // A read-only target is replaced as a rename replaces it on POSIX, and stays read-only.
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) ::SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const bool replaced = ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // Kept before the attributes are restored, because that call may change the last error. The
    // restoring runs after a failure too, so the target does not lose its read-only mark.
    const DWORD code = replaced ? ERROR_SUCCESS : ::GetLastError();
    if (readOnly) ::SetFileAttributesW(to.c_str(), attributes);
    return win32::ErrorFrom(code);
}

std::error_code RemoveFile(const std::filesystem::path& path) {
    if (!::DeleteFileW(SystemPath(path).c_str())) return LastError();
    return {};
}

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((SystemPath(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = LastError();
        return entries;
    }
    error.clear();
    do {
        const std::wstring name = found.cFileName;
        // In a do loop, continue goes to the condition, so the next entry is still fetched.
        if (name == L"." || name == L"..") continue;
        const std::string utf8 = win32::Narrow(name);
        entries.push_back({utf8, StatusAt(folder / PathFromUtf8(utf8)).Kind});
    } while (::FindNextFileW(search, &found));
    // FindNextFileW returns false at the end and on failure alike; entries gathered before a
    // failure are returned along with the error.
    if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
    ::FindClose(search);
    return entries;
}

std::error_code CreateFolder(const std::filesystem::path& path) {
    if (!::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) return LastError();
    return {};
}

std::error_code CreateTemporaryFolder(const std::filesystem::path& folder,
                                      const std::string& prefix, std::filesystem::path& made) {
    static std::atomic<unsigned> counter{0};
    constexpr const char* letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                         (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32);
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005u + 1442695040888963407u + counter.fetch_add(1);
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[(seed >> (10 + 8 * i)) % 62];
        const std::filesystem::path candidate = folder / PathFromUtf8(name);
        // Creating is also the test: it fails on an existing name, so success means the folder is
        // this call's own. Names are drawn as in CreateTemporaryFile, with a separate counter.
        error = CreateFolder(candidate);
        if (!error) {
            made = candidate;
            return {};
        }
        if (error != std::errc::file_exists) return error;
    }
    return error;
}

std::error_code MoveFolderInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring target = SystemPath(to);
    // A folder is never replaced by a move: an empty one in the way goes first.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // RemoveDirectoryW refuses a folder with content, so nothing in it is lost and the move ends
    // with that error. A plain file in the way stays too, since the move below is not allowed to
    // replace it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !::RemoveDirectoryW(target.c_str()))
        return LastError();
    if (!::MoveFileExW(SystemPath(from).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return LastError();
    return {};
}

std::error_code RemoveEmptyFolder(const std::filesystem::path& path) {
    if (!::RemoveDirectoryW(SystemPath(path).c_str())) return LastError();
    return {};
}

std::error_code FlushFolderToDisk(const std::filesystem::path&) {
    return {}; // NTFS writes a folder's entries with the files' own metadata
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    // An access of 0 asks for metadata only, so it works even where another program refuses to
    // share the file's content; backup semantics admit folders.
    const HANDLE handle = ::CreateFileW(
        SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    // The two halves of the index form one 64-bit number, which names a file only together with
    // its volume's serial number.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

void* MapPages(std::size_t size) {
    // VirtualAlloc rejects a size of 0, so at least one byte is asked for, which yields a whole
    // zero-filled page.
    return ::VirtualAlloc(nullptr, size > 0 ? size : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapPages(void* data, std::size_t) noexcept {
    // MEM_RELEASE frees the whole reservation and demands a size of 0, so the size argument goes
    // unused; data must be the exact address MapPages returned.
    if (data != nullptr) ::VirtualFree(data, 0, MEM_RELEASE);
}

} // namespace brenvik::platform
