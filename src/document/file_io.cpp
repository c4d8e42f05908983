#include "file_io.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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

// ---- FileReader -------------------------------------------------------------------------

FileReader::FileReader(const std::filesystem::path& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) Fail("Cannot open file", path_, errno);
    struct stat info {};
    if (::fstat(::fileno(file_), &info) != 0) {
        const int error = errno;
        Close();
        Fail("Cannot open file", path_, error);
    }
    if (S_ISDIR(info.st_mode)) {
        Close();
        Fail("Cannot open file", path_, EISDIR);
    }
    size_ = static_cast<std::int64_t>(info.st_size);
}

FileReader::~FileReader() {
    Close();
}

void FileReader::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void FileReader::Seek(std::int64_t position) {
    if (position < 0) Fail("Cannot seek in file", path_, EINVAL);
    position_ = position;
}

void FileReader::ReadAt(std::int64_t position, char* out, std::size_t count, std::size_t& got) {
    got = 0;
    if (file_ == nullptr) Fail("Cannot read file", path_, EBADF);
    while (got < count) {
        const ssize_t n = ::pread(::fileno(file_), out + got, count - got,
                                  static_cast<off_t>(position + static_cast<std::int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read file", path_, errno);
        }
        if (n == 0) break; // end of file
        got += static_cast<std::size_t>(n);
    }
}

void FileReader::Fill() {
    // A small file needs no more buffer than itself.
    const auto capacity = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(BufferCapacity), size_));
    if (buffer_.size() < capacity) buffer_.resize(capacity);
    bufferStart_ = position_;
    bufferLength_ = 0;
    ReadAt(position_, buffer_.data(), buffer_.size(), bufferLength_);
}

bool FileReader::ReadExactSlow(char* out, std::int64_t count) {
    if (count < 0 || count > Remaining()) return false;
    auto left = static_cast<std::size_t>(count);
    while (left > 0) {
        const std::int64_t offset = position_ - bufferStart_;
        if (offset >= 0 && offset < static_cast<std::int64_t>(bufferLength_)) {
            const std::size_t available = bufferLength_ - static_cast<std::size_t>(offset);
            const std::size_t take = left < available ? left : available;
            std::memcpy(out, buffer_.data() + offset, take);
            out += take;
            left -= take;
            position_ += static_cast<std::int64_t>(take);
        } else if (left >= BufferCapacity) {
            // Large values go straight to their destination.
            std::size_t got = 0;
            ReadAt(position_, out, left, got);
            position_ += static_cast<std::int64_t>(got);
            return got == left;
        } else {
            Fill();
            if (bufferLength_ == 0) return false; // the file shrank under us
        }
    }
    return true;
}

Bytes FileReader::ReadBytes(std::int64_t count) {
    const std::int64_t remaining = Remaining();
    if (count > remaining) count = remaining;
    if (count <= 0) return {};
    Bytes out(static_cast<std::size_t>(count), '\0');
    const std::int64_t start = position_;
    if (!ReadExact(out.data(), count)) {
        out.resize(static_cast<std::size_t>(position_ - start));
    }
    return out;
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
    if (inMemory_ || buffer_.empty()) return;
    WriteDirect(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void FileWriter::Write(ByteView bytes) {
    if (!inMemory_ && buffer_.size() + bytes.size() > BufferCapacity) {
        Flush();
        if (bytes.size() >= BufferCapacity) {
            WriteDirect(bytes.data(), bytes.size());
            return;
        }
    }
    if (buffer_.capacity() == 0 && !inMemory_) buffer_.reserve(BufferCapacity);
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
