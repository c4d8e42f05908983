#include "file_io.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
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
    void* data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

FileWriter::FileWriter(const std::filesystem::path& target) : target_(target) {
    if (target_.empty()) Fail("Cannot create file", target_, ENOENT);
    std::error_code error;
    // Replace the file a link points to, not the link.
    if (std::filesystem::is_symlink(target_, error)) {
        const auto resolved = std::filesystem::canonical(target_, error);
        if (!error) target_ = resolved;
    }
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporaryName = ".";
    temporaryName += target_.filename().string();
    temporaryName += ".XXXXXX";
    std::string pattern = (folder / temporaryName).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ >= 0) {
        temporary_ = pattern;
        return;
    }
    // No temporary can be made beside the target: write it in place.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("Cannot create file", target_, errno);
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileWriter::WriteDirect(const char* data, std::size_t count) {
    if (sink_) {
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
    if (buffer_.empty() || (inMemory_ && !sink_)) return;
    WriteDirect(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void FileWriter::Write(ByteView bytes) {
    const bool buffered = !inMemory_ || sink_;
    if (buffered && buffer_.size() + bytes.size() > BufferCapacity) {
        Flush();
        if (bytes.size() >= BufferCapacity) {
            // Large blocks go out as they are, without a copy.
            WriteDirect(bytes.data(), bytes.size());
            return;
        }
    }
    if (buffer_.capacity() == 0 && buffered) buffer_.reserve(BufferCapacity);
    buffer_.append(bytes.data(), bytes.size());
}

void FileWriter::WriteU8(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    Write(ByteView(&byte, 1));
}

void FileWriter::WriteU16(std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    Write(ByteView(bytes, 2));
}

void FileWriter::WriteU32(std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>((value >> 24) & 0xFF)};
    Write(ByteView(bytes, 4));
}

void FileWriter::Commit() {
    if (sink_) Flush();
    if (inMemory_ || committed_) return;
    Flush();
    if (::fsync(fd_) != 0) Fail("Cannot write file", target_, errno);
    if (!temporary_.empty()) {
        // The replacement keeps the permissions of the file it replaces; a new file gets
        // the usual ones.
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
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("Cannot write file", target_, errno);
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            Fail("Cannot replace file", target_, errno);
        committed_ = true;
        // Make the rename itself durable.
        std::filesystem::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    committed_ = true;
}

} // namespace brenvik
