#include "file_io.h"

#include "errors.h"
#include "little_endian.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik {

namespace {

constexpr std::size_t BufferCapacity = std::size_t{1} << 20;

std::string Describe(const std::string& action, const std::filesystem::path& path, int error) {
    return action + " \"" + path.string() + "\": " + std::strerror(error);
}

[[noreturn]] void Fail(const std::string& action, const std::filesystem::path& path, int error) {
    throw IoError(action, path.string(), std::strerror(error));
}

} // namespace

// ---- large buffers ----------------------------------------------------------------------

namespace {
constexpr std::size_t LargeBufferThreshold = std::size_t{1} << 20;
constexpr std::size_t HugePageSize = std::size_t{2} << 20;

std::size_t MappedSizeFor(std::size_t size) {
    return (size + HugePageSize - 1) / HugePageSize * HugePageSize;
}
} // namespace

void* MapLargePages(std::size_t size) {
    const std::size_t mapped = MappedSizeFor(size);
    void* data =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    (void)::madvise(data, mapped, MADV_HUGEPAGE); // advice only: without it, small pages
#endif
    return data;
}

void UnmapLargePages(void* data, std::size_t size) noexcept {
    if (data != nullptr) ::munmap(data, MappedSizeFor(size));
}

void LargeBufferFree::operator()(char* data) const noexcept {
    if (MappedSize == 0)
        delete[] data;
    else
        UnmapLargePages(data, MappedSize);
}

LargeBuffer AllocateLargeBuffer(std::size_t size) {
    if (size < LargeBufferThreshold) return LargeBuffer(new char[size > 0 ? size : 1]);
    return LargeBuffer(static_cast<char*>(MapLargePages(size)), LargeBufferFree{size});
}

// ---- whole files ------------------------------------------------------------------------

std::string IoErrorText(const std::string& action, const std::filesystem::path& path, int error) {
    return Describe(action, path, error);
}

namespace {

// Reads the whole of an open file. A size of 0 is taken as unknown: the file is read to its end.
FileContents ReadOpenFile(int fd, const std::filesystem::path& path) {
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail("Cannot open file", path, errno);
    if (S_ISDIR(info.st_mode)) Fail("Cannot open file", path, EISDIR);
    const auto known = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
    std::size_t capacity = known > 0 ? known : 16384;
    FileContents contents;
    // Left uninitialised: every byte kept is read into it.
    contents.Data = AllocateLargeBuffer(capacity);
    std::size_t got = 0;
    for (;;) {
        if (got == capacity) {
            if (known > 0) break; // what the size promised
            LargeBuffer larger = AllocateLargeBuffer(2 * capacity);
            std::memcpy(larger.get(), contents.Data.get(), got);
            contents.Data = std::move(larger);
            capacity *= 2;
        }
        const ssize_t n = ::read(fd, contents.Data.get() + got, capacity - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A pipe whose writer has not written yet: wait for it, or for its end.
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
                    Fail("Cannot read file", path, errno);
                continue;
            }
            Fail("Cannot read file", path, errno);
        }
        if (n == 0) break; // the end, or the file shrank under us: what was there
        got += static_cast<std::size_t>(n);
    }
    contents.Size = static_cast<std::int64_t>(got);
    return contents;
}

} // namespace

namespace {

std::atomic<bool> waitForFifoWriters{false};

// Opened without waiting, except a FIFO where the process waits for writers: a FIFO opened
// without waiting reads as empty until a writer comes. (A pipe named through /proc or
// /dev/fd does not wait in either case: the system opens it at once.)
int OpenForReading(const std::filesystem::path& path) {
    struct stat info {};
    if (waitForFifoWriters.load() && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        for (;;) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 || errno != EINTR) return fd;
        }
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

void WaitForFifoWriters(bool wait) {
    waitForFifoWriters.store(wait);
}

FileContents ReadFileContents(const std::filesystem::path& path) {
    const int fd = OpenForReading(path);
    if (fd < 0) Fail("Cannot open file", path, errno);
    return ReadOpenFile(fd, path);
}

FileContents ReadDescriptorContents(int fd, const std::filesystem::path& name) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) Fail("Cannot read file", name, errno);
    return ReadOpenFile(own, name);
}

Bytes ReadWholeFile(const std::filesystem::path& path) {
    const FileContents contents = ReadFileContents(path);
    return Bytes(contents.View());
}

std::optional<Bytes> ReadWholeFileIfPresent(const std::filesystem::path& path) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        Fail("Cannot open file", path, errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const FileContents contents = ReadOpenFile(fd, path);
    return Bytes(contents.View());
}

// ---- what a stopping signal cleans up ---------------------------------------------------

namespace {

// Fixed slots of plain characters, so that a signal handler can read them without taking a
// lock or allocating. A slot is either a file to remove or a note to print.
enum SlotState : int { SlotFree, SlotFilling, SlotRemove, SlotNote };
struct CleanupSlot {
    std::atomic<int> State{SlotFree};
    char Text[PATH_MAX + 512];
    std::size_t Length = 0;
};
constexpr int CleanupSlotCount = 8;
CleanupSlot cleanupSlots[CleanupSlotCount];

// Takes a free slot for text; -1 when none is free or the text does not fit (that write is
// then not cleaned up on a signal, which is all it loses).
int Register(SlotState state, const std::string& text) {
    if (text.size() >= sizeof CleanupSlot::Text) return -1;
    for (int i = 0; i < CleanupSlotCount; ++i) {
        int expected = SlotFree;
        CleanupSlot& slot = cleanupSlots[i];
        if (!slot.State.compare_exchange_strong(expected, SlotFilling)) continue;
        std::memcpy(slot.Text, text.c_str(), text.size() + 1);
        slot.Length = text.size();
        slot.State.store(state);
        return i;
    }
    return -1;
}

int RegisterRemoval(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return Register(SlotRemove, (error ? path : absolute).string());
}

void Unregister(int& slot) {
    if (slot >= 0) cleanupSlots[slot].State.store(SlotFree);
    slot = -1;
}

void Retext(int slot, SlotState state, const std::string& text) {
    if (slot < 0 || text.size() >= sizeof CleanupSlot::Text) return;
    CleanupSlot& entry = cleanupSlots[slot];
    entry.State.store(SlotFilling);
    std::memcpy(entry.Text, text.c_str(), text.size() + 1);
    entry.Length = text.size();
    entry.State.store(state);
}

constexpr int StoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveUnfinishedWrites(int signal) {
    const int savedErrno = errno;
    for (CleanupSlot& slot : cleanupSlots) {
        const int state = slot.State.load();
        if (state == SlotRemove)
            (void)::unlink(slot.Text);
        else if (state == SlotNote)
            (void)!::write(STDERR_FILENO, slot.Text, slot.Length);
    }
    // The signal is blocked while this runs: once back, it ends the process as it would
    // have without us, with the status the shell expects for it.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// Holds the stopping signals back while a file is made and registered, so that none finds
// the file made but not yet registered.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : StoppingSignals)
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_{};
};

} // namespace

void RemoveUnfinishedWritesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveUnfinishedWrites;
    sigemptyset(&action.sa_mask);
    for (const int signal : StoppingSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : StoppingSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) continue; // nohup and the like: stays ignored
        ::sigaction(signal, &action, nullptr);
    }
}

// ---- FileWriter -------------------------------------------------------------------------

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The folder std::filesystem::temp_directory_path looks for, to name it when it is unusable.
std::string TemporaryFolderName() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            return value;
    return "/tmp";
}

// Writes count bytes at offset; 0 or the error number.
int WriteAllAt(int fd, const char* data, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, data, count, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

// Copies the first length bytes of one file into another; 0 or the error number.
int CopyFileStart(int from, int to, std::int64_t length) {
    std::string block(static_cast<std::size_t>(std::min<std::int64_t>(length, BufferCapacity)),
                      '\0');
    std::int64_t done = 0;
    while (done < length) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(length - done, BufferCapacity));
        const ssize_t n = ::pread(from, block.data(), want, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO; // the file shrank under us
        if (const int error =
                WriteAllAt(to, block.data(), static_cast<std::size_t>(n), static_cast<off_t>(done)))
            return error;
        done += n;
    }
    return 0;
}

// The old content of a file written in place, in the user's temporary folder. Removed when
// it goes out of scope unless Keep() was called (the target could not be put back).
class RecoveryCopy {
public:
    RecoveryCopy() = default;
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;
    ~RecoveryCopy() {
        if (fd_ >= 0) ::close(fd_);
        Unregister(cleanupSlot_);
        if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
    }

    // Copies the first length bytes of source; an empty text on success, else the reason
    // in words that name the folder.
    std::string Make(int source, std::int64_t length) {
        std::error_code status;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(status);
        if (status)
            return "no copy of its old content can be kept in the temporary folder \"" +
                   TemporaryFolderName() + "\" (" + status.message() + ")";
        auto refused = [&](int error) {
            return "no copy of its old content can be kept in the temporary folder \"" +
                   folder.string() + "\" (" + std::strerror(error) + ")";
        };
        std::string pattern = (folder / "brenvik-recovery-XXXXXX").string();
        {
            const SignalsHeld held;
            fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd_ < 0) return refused(errno);
            path_ = pattern;
            cleanupSlot_ = RegisterRemoval(path_);
        }
        int error = CopyFileStart(source, fd_, length);
        if (error == 0 && ::fsync(fd_) != 0) error = errno;
        return error == 0 ? std::string() : refused(error);
    }

    [[nodiscard]] int Descriptor() const { return fd_; }
    [[nodiscard]] const std::string& Path() const { return path_; }
    void Keep() {
        kept_ = true;
        Unregister(cleanupSlot_);
    }
    // From now on the target is being overwritten: a signal that stops the write leaves a
    // target that is neither old nor new, and this copy is all that is left of the old
    // content. It is kept then, and named.
    void KeepOnSignal(const std::filesystem::path& target) {
        Retext(cleanupSlot_, SlotNote,
               "Stopped while \"" + target.string() +
                   "\" was being written in place; its old content is kept in \"" + path_ + "\"\n");
    }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
    int cleanupSlot_ = -1;
};

// The descriptor of this process that path names through /proc/self/fd/N, /dev/fd/N,
// /dev/stdout and the like, following links; -1 when it names none.
int OwnDescriptorNamedBy(std::filesystem::path path) {
    const std::string self = "/proc/" + std::to_string(::getpid());
    for (int step = 0; step < 40; ++step) {
        std::error_code error;
        const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
        const std::string folder = std::filesystem::canonical(parent, error).string();
        const std::string name = path.filename().string();
        const bool digits =
            !name.empty() && name.size() < 10 &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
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

FileWriter::FileWriter(const std::filesystem::path& target)
    : mode_(Mode::Temporary), target_(target) {
    if (target_.empty()) Fail("Cannot create file", target_, ENOENT);
    if (OpenDirect()) return;
    std::error_code error;
    // Replace the file a link points to, not the link.
    if (std::filesystem::is_symlink(target_, error)) {
        const auto resolved = std::filesystem::canonical(target_, error);
        if (!error) target_ = resolved;
    }
    std::string temporaryName = ".";
    temporaryName += target_.filename().string();
    temporaryName += ".XXXXXX";
    std::string pattern = (FolderOf(target_) / temporaryName).string();
    {
        const SignalsHeld held;
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            temporary_ = pattern;
            cleanupSlot_ = RegisterRemoval(temporary_);
            return;
        }
    }
    // No temporary beside the target: it will be written in place, by Commit alone. Opening
    // it here changes nothing, and tells at once when it cannot be written at all.
    temporaryError_ = errno;
    mode_ = Mode::InPlace;
    fd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) return;
    if (errno != ENOENT) Fail("Cannot write file", target_, errno);
    const SignalsHeld held;
    fd_ = ::open(target_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("Cannot create file", target_, errno);
    createdTarget_ = true;
    cleanupSlot_ = RegisterRemoval(target_);
}

// A device, a FIFO, a socket or a descriptor of ours that appends is written into as it is:
// renaming a file over it would destroy it (a device node), cut off whoever reads it or
// drop what it was appended to.
bool FileWriter::OpenDirect() {
    const int descriptor = OwnDescriptorNamedBy(target_);
    struct stat opened {};
    const bool appending = descriptor >= 0 && ::fstat(descriptor, &opened) == 0 &&
                           (!S_ISREG(opened.st_mode) || (::fcntl(descriptor, F_GETFL) & O_APPEND));
    // A regular file open for appending (a shell's ">>") is added to; one open otherwise is
    // replaced safely like any file.
    if (appending) {
        // The descriptor itself rather than a fresh opening of what it refers to: that
        // keeps its position and its appending, as a shell's redirection set them.
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) Fail("Cannot write file", target_, errno);
        mode_ = Mode::Direct;
        return true;
    }
    struct stat info {};
    if (::stat(target_.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return false;
    if (S_ISDIR(info.st_mode)) Fail("Cannot write file", target_, EISDIR);
    // Like a shell's redirection, a FIFO waits here for its reader.
    for (;;) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ >= 0 || errno != EINTR) break;
    }
    if (fd_ < 0) Fail("Cannot write file", target_, errno);
    mode_ = Mode::Direct;
    return true;
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
    // Removed before the slot is given up: a signal in between finds the file gone.
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    if (!committed_ && createdTarget_) ::unlink(target_.c_str());
    Unregister(cleanupSlot_);
}

void FileWriter::WriteDirect(const char* data, std::size_t count) {
    if (mode_ == Mode::Sink) {
        sink_(ByteView(data, count));
        return;
    }
    while (count > 0) {
        const ssize_t n = ::write(fd_, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write file", target_, errno);
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

void FileWriter::Flush() {
    if (mode_ == Mode::Memory || mode_ == Mode::InPlace || buffer_.empty()) return;
    WriteDirect(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void FileWriter::Write(ByteView bytes) {
    const bool streamed = mode_ == Mode::Temporary || mode_ == Mode::Sink || mode_ == Mode::Direct;
    if (streamed && buffer_.size() + bytes.size() > BufferCapacity) {
        Flush();
        if (bytes.size() >= BufferCapacity) {
            // Large blocks go out as they are, without a copy.
            WriteDirect(bytes.data(), bytes.size());
            return;
        }
    }
    if (buffer_.capacity() == 0 && streamed) buffer_.reserve(BufferCapacity);
    buffer_.append(bytes.data(), bytes.size());
}

void FileWriter::WriteU8(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    Write(ByteView(&byte, 1));
}

void FileWriter::WriteU16(std::uint16_t value) {
    char bytes[2];
    StoreU16(bytes, value);
    Write(ByteView(bytes, 2));
}

void FileWriter::WriteU32(std::uint32_t value) {
    char bytes[4];
    StoreU32(bytes, value);
    Write(ByteView(bytes, 4));
}

void FileWriter::Commit() {
    if (mode_ == Mode::Sink) {
        Flush();
        return;
    }
    if (mode_ == Mode::Memory || committed_) return;
    if (mode_ == Mode::Direct) {
        Flush();
        const int fd = fd_;
        fd_ = -1;
        committed_ = true;
        if (::close(fd) != 0) Fail("Cannot write file", target_, errno);
        return;
    }
    if (mode_ == Mode::InPlace)
        CommitInPlace();
    else
        CommitTemporary();
}

void FileWriter::CommitTemporary() {
    Flush();
    if (::fsync(fd_) != 0) Fail("Cannot write file", target_, errno);
    // The replacement keeps the permissions of the file it replaces; a new file gets the
    // usual ones.
    struct stat info {};
    mode_t mode;
    if (::stat(target_.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) Fail("Cannot write file", target_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("Cannot write file", target_, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        Fail("Cannot replace file", target_, errno);
    committed_ = true;
    Unregister(cleanupSlot_);
    // Make the rename itself durable.
    const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void FileWriter::RefuseInPlace(const std::string& reason) const {
    throw Refusal("Cannot save \"" + target_.string() +
                      "\": no temporary file can be made in its folder \"" +
                      FolderOf(target_).string() + "\" (" + std::strerror(temporaryError_) +
                      "), and writing the file in place is not safe: " + reason +
                      ". The file was not changed; use Save as to save it in another folder.",
                  MessageEncoding::Utf8);
}

void FileWriter::CommitInPlace() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail("Cannot write file", target_, errno);
    const auto oldLength = static_cast<std::int64_t>(info.st_size);
    const auto newLength = static_cast<std::int64_t>(buffer_.size());

    // Nothing is changed until the old content is safe and the room for the new is taken.
    RecoveryCopy recovery;
    if (oldLength > 0)
        if (const std::string refused = recovery.Make(fd_, oldLength); !refused.empty())
            RefuseInPlace(refused);
    if (newLength > 0) {
        const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(newLength));
        if (error != 0) {
            // Where the file system cannot reserve, the C library writes a byte per block,
            // which may have grown the file before it failed.
            if (::fstat(fd_, &info) == 0 && info.st_size != oldLength)
                (void)::ftruncate(fd_, static_cast<off_t>(oldLength));
            RefuseInPlace("the disk cannot reserve room for the " + std::to_string(newLength) +
                          " bytes of the new content (" + std::strerror(error) + ")");
        }
    }

    if (!createdTarget_) recovery.KeepOnSignal(target_);
    int error = WriteAllAt(fd_, buffer_.data(), buffer_.size(), 0);
    if (error == 0 && newLength < oldLength && ::ftruncate(fd_, static_cast<off_t>(newLength)) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (error != 0) {
        const std::string action = "Cannot write file";
        const std::string reason = std::strerror(error);
        if (createdTarget_) Fail(action, target_, error); // nothing to put back: it goes again
        int putBack = oldLength > 0 ? CopyFileStart(recovery.Descriptor(), fd_, oldLength) : 0;
        if (putBack == 0 && ::ftruncate(fd_, static_cast<off_t>(oldLength)) != 0) putBack = errno;
        if (putBack == 0 && ::fsync(fd_) != 0) putBack = errno;
        if (putBack == 0)
            throw IoError(action, target_.string(), reason + "; its old content was put back");
        recovery.Keep();
        throw IoError(action, target_.string(),
                      reason + "; putting its old content back failed too (" +
                          std::strerror(putBack) + "): it is kept in \"" + recovery.Path() + "\"");
    }
    const int fd = fd_;
    fd_ = -1;
    committed_ = true;
    Unregister(cleanupSlot_);
    if (::close(fd) != 0) Fail("Cannot write file", target_, errno);
}

} // namespace brenvik
