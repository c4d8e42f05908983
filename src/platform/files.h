#pragma once
// Files as the operating system has them: opening, reading, writing, flushing, reserving,
// replacing and removing, the kind and identity of what a path names. The only place that
// talks to the system about files; everything above works through these calls and
// std::filesystem.
//
// Failures come back as std::error_code. Where the system's reason has a standard
// equivalent (a missing file, no permission, a full disk...) the code is in
// std::generic_category(), so that a message reads alike everywhere; others keep the
// system's own code and text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace brenvik::platform {

// A descriptor on POSIX, a HANDLE on Windows.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle NoHandle = -1;

// An open file, closed when it goes out of scope.
class File {
public:
    File() = default;
    explicit File(NativeHandle handle) : handle_(handle) {}
    ~File() { (void)Close(); }
    File(File&& other) noexcept : handle_(other.Release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            (void)Close();
            handle_ = other.Release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] bool IsOpen() const { return handle_ != NoHandle; }
    [[nodiscard]] NativeHandle Native() const { return handle_; }
    NativeHandle Release() {
        const NativeHandle handle = handle_;
        handle_ = NoHandle;
        return handle;
    }
    // Closing can report a write the system had deferred: callers that wrote check it.
    std::error_code Close();

private:
    NativeHandle handle_ = NoHandle;
};

// What a path or an open file is. Other: a device, a FIFO or pipe, a socket, a console.
enum class FileKind { Missing, Regular, Folder, Other };

struct FileStatus {
    FileKind Kind = FileKind::Missing;
    std::int64_t Size = 0; // regular files only; 0 where the system does not know
};

// ---- paths ---------------------------------------------------------------------------
// Text paths inside the program are UTF-8 on every system.
[[nodiscard]] std::filesystem::path PathFromUtf8(std::string_view utf8);
[[nodiscard]] std::string Utf8FromPath(const std::filesystem::path& path);

// ---- opening -------------------------------------------------------------------------
// For reading. A FIFO without a writer reads as empty at once unless waitForWriter.
[[nodiscard]] File OpenForReading(const std::filesystem::path& path, bool waitForWriter,
                                  std::error_code& error);
// An existing file, for reading and writing in place.
[[nodiscard]] File OpenForUpdate(const std::filesystem::path& path, std::error_code& error);
// A new file that must not exist yet, for reading and writing.
[[nodiscard]] File CreateNewFile(const std::filesystem::path& path, std::error_code& error);
// Something that is not a regular file (a device, a FIFO, a console), for writing as it
// is. A FIFO waits here for its reader, as a shell's redirection does.
[[nodiscard]] File OpenForWritingAsIs(const std::filesystem::path& path, std::error_code& error);
// A new file named prefix followed by a few random characters in folder, that no other
// file had; made names the file.
[[nodiscard]] File CreateTemporaryFile(const std::filesystem::path& folder,
                                       const std::string& prefix, std::filesystem::path& made,
                                       std::error_code& error);
// A descriptor of this process that path names (/proc/self/fd/N, /dev/stdout), duplicated,
// when writing to it must go through the descriptor itself: it is not a regular file, or
// it appends to one (a shell's >>). Not open otherwise, and never on a system without such
// names.
[[nodiscard]] File DuplicateOwnOutputNamedBy(const std::filesystem::path& path,
                                             std::error_code& error);
// The process's standard input, duplicated: closing it leaves standard input open.
[[nodiscard]] File DuplicateStandardInput(std::error_code& error);
[[nodiscard]] File DuplicateFile(NativeHandle handle, std::error_code& error);

// ---- what is there -------------------------------------------------------------------
// Follows links; Missing when nothing is there or it cannot be looked at.
[[nodiscard]] FileStatus StatusAt(const std::filesystem::path& path);
[[nodiscard]] FileStatus StatusOf(const File& file, std::error_code& error);
// Whether the path names a device by the system's reserved names alone (NUL, CON, a named
// pipe on Windows), which a status look-up may not tell.
[[nodiscard]] bool NamesDevice(const std::filesystem::path& path);

// ---- reading and writing -------------------------------------------------------------
// Up to count bytes; 0 at the end. A pipe that has nothing yet is waited for.
[[nodiscard]] std::size_t ReadSome(const File& file, char* data, std::size_t count,
                                   std::error_code& error);
[[nodiscard]] std::size_t ReadAt(const File& file, char* data, std::size_t count,
                                 std::int64_t offset, std::error_code& error);
[[nodiscard]] std::error_code WriteAll(const File& file, const char* data, std::size_t count);
[[nodiscard]] std::error_code WriteAllAt(const File& file, const char* data, std::size_t count,
                                         std::int64_t offset);
// Until what was written is on the disk.
[[nodiscard]] std::error_code FlushToDisk(const File& file);
[[nodiscard]] std::error_code Truncate(const File& file, std::int64_t length);
// Takes the room for a file of length bytes on the disk, so that writing that much cannot
// run out of space. On failure the file keeps its length.
[[nodiscard]] std::error_code Reserve(const File& file, std::int64_t length);

// ---- replacing -----------------------------------------------------------------------
// Gives a temporary the permissions its replacement must keep: the target's, or for a new
// file the usual ones. (On Windows the replacement itself keeps them.)
[[nodiscard]] std::error_code PrepareReplacement(const File& temporary,
                                                 const std::filesystem::path& target);
// Puts the closed temporary in target's place at once: target names either its old or its
// new content at every moment, and the change is on the disk when this returns.
[[nodiscard]] std::error_code ReplaceByTemporary(const std::filesystem::path& temporary,
                                                 const std::filesystem::path& target);
[[nodiscard]] std::error_code RemoveFile(const std::filesystem::path& path);

// ---- folders -------------------------------------------------------------------------
struct FolderEntry {
    std::string Name;                  // UTF-8
    FileKind Kind = FileKind::Missing; // of what it names, links followed
};
// The entries of a folder (without "." and ".."), in no particular order.
[[nodiscard]] std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder,
                                                  std::error_code& error);
// A new folder; fails when something is there already.
[[nodiscard]] std::error_code CreateFolder(const std::filesystem::path& path);
// A new folder named prefix followed by a few random characters in folder, with the
// permissions a new folder gets; made names it.
[[nodiscard]] std::error_code CreateTemporaryFolder(const std::filesystem::path& folder,
                                                    const std::string& prefix,
                                                    std::filesystem::path& made);
// Gives the folder from the name to, where nothing or an empty folder may be (which it
// replaces); the change is on the disk when this returns.
[[nodiscard]] std::error_code MoveFolderInto(const std::filesystem::path& from,
                                             const std::filesystem::path& to);
// Removes an empty folder.
[[nodiscard]] std::error_code RemoveEmptyFolder(const std::filesystem::path& path);
// Until the folder's entries (the names of the files made in it) are on the disk.
[[nodiscard]] std::error_code FlushFolderToDisk(const std::filesystem::path& folder);

// What a path names, whatever the spelling or links that lead there: two paths name the same
// file or folder when their identities are equal. Nothing when nothing is there.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
[[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);
// The path made absolute against the current directory, without "." and ".." steps; links
// are not followed.
[[nodiscard]] inline std::filesystem::path AbsolutePath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal();
}

// ---- memory --------------------------------------------------------------------------
// Whole pages for a large buffer (size rounded up to them), which the system is asked to
// back with large pages where that is cheap; nullptr when there is no memory.
[[nodiscard]] void* MapPages(std::size_t size);
void UnmapPages(void* data, std::size_t size) noexcept;

} // namespace brenvik::platform
