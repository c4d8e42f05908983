/*
 * Wraps the POSIX calls for files, folders and page memory so that callers deal in File objects
 * and std::error_code rather than descriptors and errno. Functions that open or duplicate end in
 * Opened, which turns a raw descriptor into a File or an error. A replacement needs
 * CreateTemporaryFile first, then PrepareReplacement, then ReplaceByTemporary, since the rename
 * carries the permissions along. Apart from the process's umask, which two functions read by
 * setting it, nothing is shared between calls.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik::platform {

namespace {

// Must run right after the failed call, since a later one, a close for instance, may overwrite
// errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

int Descriptor(const File& file) {
    return static_cast<int>(file.Native());
}

File Opened(int fd, std::error_code& error) {
    if (fd < 0) {
        error = LastError();
        return File();
    }
    error.clear();
    return File(fd);
}

// An open can block, on a FIFO for example, and a caught signal then makes it fail with EINTR;
// only that failure is tried again.
int OpenRetrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

FileStatus StatusFrom(const struct stat& info) {
    FileStatus status;
    if (S_ISREG(info.st_mode)) {
        status.Kind = FileKind::Regular;
        status.Size = static_cast<std::int64_t>(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
        status.Kind = FileKind::Folder;
    } else {
        status.Kind = FileKind::Other;
        status.Size = info.st_size > 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    }
    return status;
}

} // namespace

// The handle is given up before the close, so a failed close is not repeated. EINTR counts as
// success because Linux has freed the descriptor by then, and closing the number again could hit a
// file another thread has just opened.
std::error_code File::Close() {
    if (handle_ == NoHandle) return {};
    const int fd = static_cast<int>(Release());
    if (::close(fd) != 0 && errno != EINTR) return LastError();
    return {};
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

File OpenForReading(const std::filesystem::path& path, bool waitForWriter, std::error_code& error) {
    // Opened without waiting, except a FIFO whose writer is waited for: a FIFO opened
    // without waiting reads as empty until a writer comes. (A pipe named through /proc or
    // /dev/fd does not wait in either case: the system opens it at once.)
    struct stat info {};
    if (waitForWriter && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
        return Opened(OpenRetrying(path, O_RDONLY | O_CLOEXEC), error);
    // O_NONBLOCK stays set on the descriptor, so reading an empty pipe gives EAGAIN, which
    // ReadSome answers by polling.
    return Opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), error);
}

File OpenForUpdate(const std::filesystem::path& path, std::error_code& error) {
    return Opened(OpenRetrying(path, O_RDWR | O_CLOEXEC), error);
}

// O_EXCL makes check and creation one step: a name that exists, even as a dangling link, fails
// with EEXIST. A umask of 022 turns 0666 into 0644.
File CreateNewFile(const std::filesystem::path& path, std::error_code& error) {
    return Opened(OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666), error);
}

File OpenForWritingAsIs(const std::filesystem::path& path, std::error_code& error) {
    return Opened(OpenRetrying(path, O_WRONLY | O_CLOEXEC | O_NOCTTY), error);
}

File CreateTemporaryFile(const std::filesystem::path& folder, const std::string& prefix,
                         std::filesystem::path& made, std::error_code& error) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkostemp writes the chosen letters over the six X's in pattern and creates the file with
    // mode 0600, which PrepareReplacement changes.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    // Set on success only; on failure errno must reach Opened untouched.
    if (fd >= 0) made = pattern;
    return Opened(fd, error);
}

namespace {

// The descriptor of this process that path names through /proc/self/fd/N, /dev/fd/N,
// /dev/stdout and the like, following links; -1 when it names none.
int OwnDescriptorNamedBy(std::filesystem::path path) {
    const std::string self = "/proc/" + std::to_string(::getpid());
    // Each step examines one name before following it. In process 1234, /dev/stdout is no number
    // in an fd folder, so its link is read; /proc/self/fd/1 then has the canonical folder
    // /proc/1234/fd and yields 1. The limit of 40 ends a circle of links.
    for (int step = 0; step < 40; ++step) {
        std::error_code error;
        const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
        const std::string folder = std::filesystem::canonical(parent, error).string();
        const std::string name = path.filename().string();
        const bool digits =
            !name.empty() && name.size() < 10 &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Tested before the link is followed, since an entry in fd is itself a link and following
        // it would lose the number. The slash after the process number keeps 123 from matching
        // 1234. At most nine digits get here, so stoi cannot overflow.
        if (!error && digits && folder.starts_with(self + "/") && folder.ends_with("/fd") &&
            (folder == self + "/fd" || folder.starts_with(self + "/task/")))
            return std::stoi(name);
        if (!std::filesystem::is_symlink(path, error)) return -1;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) return -1;
        path = next.is_absolute() ? next : parent / next;
    }
    return -1;
}

} // namespace

// An empty File with a cleared error means that path is not handled here, as opposed to a failed
// duplication. A regular file opened without O_APPEND is such a case.
File DuplicateOwnOutputNamedBy(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    const int descriptor = OwnDescriptorNamedBy(path);
    struct stat opened {};
    const bool throughDescriptor =
        descriptor >= 0 && ::fstat(descriptor, &opened) == 0 &&
        (!S_ISREG(opened.st_mode) || (::fcntl(descriptor, F_GETFL) & O_APPEND));
    if (!throughDescriptor) return File();
    // The descriptor itself rather than a fresh opening of what it refers to: that keeps
    // its position and its appending, as a shell's redirection set them.
    return Opened(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0), error);
}

File DuplicateStandardInput(std::error_code& error) {
    return DuplicateFile(STDIN_FILENO, error);
}

// The copy closes on exec and shares its position and status flags with the original; closing one
// leaves the other open.
File DuplicateFile(NativeHandle handle, std::error_code& error) {
    return Opened(::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0), error);
}

FileStatus StatusAt(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return StatusFrom(info);
}

FileStatus StatusOf(const File& file, std::error_code& error) {
    struct stat info {};
    if (::fstat(Descriptor(file), &info) != 0) {
        error = LastError();
        return {};
    }
    error.clear();
    return StatusFrom(info);
}

bool NamesDevice(const std::filesystem::path&) {
    return false; // a status look-up tells on POSIX
}

// Returns what one read delivers, which may be fewer bytes than count. For a count above 0, a
// result of 0 without an error is the end of the data.
std::size_t ReadSome(const File& file, char* data, std::size_t count, std::error_code& error) {
    error.clear();
    for (;;) {
        const ssize_t n = ::read(Descriptor(file), data, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A pipe whose writer has not written yet: wait for it, or for its end.
            pollfd ready{Descriptor(file), POLLIN, 0};
            // Without a time limit this blocks until data comes or the writer hangs up, which poll
            // reports unasked; the next read then gives the bytes or 0.
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                error = LastError();
                return 0;
            }
            continue;
        }
        error = LastError();
        return 0;
    }
}

std::size_t ReadAt(const File& file, char* data, std::size_t count, std::int64_t offset,
                   std::error_code& error) {
    error.clear();
    for (;;) {
        const ssize_t n = ::pread(Descriptor(file), data, count, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        error = LastError();
        return 0;
    }
}

// write may take only part of the data: if it accepts 4096 of 10000 bytes, the loop goes on with
// the remaining 5904.
std::error_code WriteAll(const File& file, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(Descriptor(file), data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code WriteAllAt(const File& file, const char* data, std::size_t count,
                           std::int64_t offset) {
    while (count > 0) {
        const ssize_t n = ::pwrite(Descriptor(file), data, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        data += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
    return {};
}

std::error_code FlushToDisk(const File& file) {
    if (::fsync(Descriptor(file)) != 0) return LastError();
    return {};
}

std::error_code Truncate(const File& file, std::int64_t length) {
    if (::ftruncate(Descriptor(file), static_cast<off_t>(length)) != 0) return LastError();
    return {};
}

std::error_code Reserve(const File& file, std::int64_t length) {
    struct stat info {};
    const bool known = ::fstat(Descriptor(file), &info) == 0;
    // posix_fallocate returns its error number and does not set errno, so LastError would not do
    // here.
    const int error = ::posix_fallocate(Descriptor(file), 0, static_cast<off_t>(length));
    if (error == 0) return {};
    // Where the file system cannot reserve, the C library writes a byte per block, which
    // may have grown the file before it failed.
    struct stat after {};
    if (known && ::fstat(Descriptor(file), &after) == 0 && after.st_size != info.st_size)
        (void)::ftruncate(Descriptor(file), info.st_size);
    return {error, std::generic_category()};
}

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

// Gives the temporary the target's permissions or, for a new target, those an ordinary creation
// would give. It must run while the temporary still exists under its descriptor, before later
// writers rely on the mode.
std::error_code PrepareReplacement(const File& temporary, const std::filesystem::path& target) {
    struct stat info {};
    mode_t mode;
    if (::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(Descriptor(temporary), mode) != 0) return LastError();
    return {};
}

std::error_code ReplaceByTemporary(const std::filesystem::path& temporary,
                                   const std::filesystem::path& target) {
    // Others see either the old file or the new one, never a mixture, but rename works only within
    // one file system.
    if (::rename(temporary.c_str(), target.c_str()) != 0) return LastError();
    // Make the rename itself durable.
    const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::error_code RemoveFile(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return LastError();
    return {};
}

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        error = LastError();
        return entries;
    }
    error.clear();
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart.
        // StatusAt may have set it in the round before.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) error = LastError();
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({name, StatusAt(folder / name).Kind});
    }
    ::closedir(dir);
    return entries;
}

std::error_code CreateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return LastError();
    return {};
}

std::error_code CreateTemporaryFolder(const std::filesystem::path& folder,
                                      const std::string& prefix, std::filesystem::path& made) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return LastError();
    // mkdtemp keeps it to its owner; the folder it becomes gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(pattern.c_str(), 0777 & ~mask) != 0) {
        const std::error_code error = LastError();
        (void)::rmdir(pattern.c_str());
        return error;
    }
    made = pattern;
    return {};
}

// rename accepts an empty folder at the destination and fails on one with content. An error from
// the flush comes after the folder has already moved.
std::error_code MoveFolderInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return FlushFolderToDisk(FolderOf(to));
}

std::error_code RemoveEmptyFolder(const std::filesystem::path& path) {
    if (::rmdir(path.c_str()) != 0) return LastError();
    return {};
}

std::error_code FlushFolderToDisk(const std::filesystem::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return LastError();
    const int result = ::fsync(dir);
    const std::error_code error = result != 0 ? LastError() : std::error_code();
    ::close(dir);
    return error;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

namespace {
constexpr std::size_t HugePageSize = std::size_t{2} << 20;

// Rounds up to whole 2 MB pages: 5 MB becomes 6 MB, and 6 MB stays. UnmapPages rounds the same
// way, so it needs the size given to MapPages.
std::size_t MappedSizeFor(std::size_t size) {
    return (size + HugePageSize - 1) / HugePageSize * HugePageSize;
}
} // namespace

void* MapPages(std::size_t size) {
    const std::size_t mapped = MappedSizeFor(size);
    void* data =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    // Reading a large file into fresh memory then costs a page fault per 2 MB instead of
    // per 4 KB. Advice only: without it, small pages.
    (void)::madvise(data, mapped, MADV_HUGEPAGE);
#endif
    return data;
}

void UnmapPages(void* data, std::size_t size) noexcept {
    if (data != nullptr) ::munmap(data, MappedSizeFor(size));
}

} // namespace brenvik::platform
