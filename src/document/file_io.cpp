#include "file_io.h"

#include "errors.h"
#include "little_endian.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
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
    throw IoError(Describe(action, path, error));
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
            Fail("Cannot read file", path, errno);
        }
        if (n == 0) break; // the end, or the file shrank under us: what was there
        got += static_cast<std::size_t>(n);
    }
    contents.Size = static_cast<std::int64_t>(got);
    return contents;
}

} // namespace

FileContents ReadFileContents(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) Fail("Cannot open file", path, errno);
    return ReadOpenFile(fd, path);
}

Bytes ReadWholeFile(const std::filesystem::path& path) {
    const FileContents contents = ReadFileContents(path);
    return Bytes(contents.View());
}

std::optional<Bytes> ReadWholeFileIfPresent(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) return refused(errno);
        path_ = pattern;
        int error = CopyFileStart(source, fd_, length);
        if (error == 0 && ::fsync(fd_) != 0) error = errno;
        return error == 0 ? std::string() : refused(error);
    }

    [[nodiscard]] int Descriptor() const { return fd_; }
    [[nodiscard]] const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

} // namespace

FileWriter::FileWriter(const std::filesystem::path& target)
    : mode_(Mode::Temporary), target_(target) {
    if (target_.empty()) Fail("Cannot create file", target_, ENOENT);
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
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) {
        temporary_ = pattern;
        return;
    }
    // No temporary beside the target: it will be written in place, by Commit alone. Opening
    // it here changes nothing, and tells at once when it cannot be written at all.
    temporaryError_ = errno;
    mode_ = Mode::InPlace;
    fd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) return;
    if (errno != ENOENT) Fail("Cannot write file", target_, errno);
    fd_ = ::open(target_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("Cannot create file", target_, errno);
    createdTarget_ = true;
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    if (!committed_ && createdTarget_) ::unlink(target_.c_str());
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
    if ((mode_ != Mode::Temporary && mode_ != Mode::Sink) || buffer_.empty()) return;
    WriteDirect(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void FileWriter::Write(ByteView bytes) {
    const bool streamed = mode_ == Mode::Temporary || mode_ == Mode::Sink;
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

    int error = WriteAllAt(fd_, buffer_.data(), buffer_.size(), 0);
    if (error == 0 && newLength < oldLength && ::ftruncate(fd_, static_cast<off_t>(newLength)) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (error != 0) {
        const std::string failure = Describe("Cannot write file", target_, error);
        if (createdTarget_) throw IoError(failure); // nothing to put back: it goes again
        int putBack = oldLength > 0 ? CopyFileStart(recovery.Descriptor(), fd_, oldLength) : 0;
        if (putBack == 0 && ::ftruncate(fd_, static_cast<off_t>(oldLength)) != 0) putBack = errno;
        if (putBack == 0 && ::fsync(fd_) != 0) putBack = errno;
        if (putBack == 0) throw IoError(failure + "; its old content was put back");
        recovery.Keep();
        throw IoError(failure + "; putting its old content back failed too (" +
                      std::strerror(putBack) + "): it is kept in \"" + recovery.Path() + "\"");
    }
    const int fd = fd_;
    fd_ = -1;
    committed_ = true;
    if (::close(fd) != 0) Fail("Cannot write file", target_, errno);
}

} // namespace brenvik
