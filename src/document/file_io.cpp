#include "file_io.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    if (mode_ != Mode::Temporary || buffer_.empty()) return;
    WriteDirect(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void FileWriter::Write(ByteView bytes) {
    if (mode_ == Mode::Temporary && buffer_.size() + bytes.size() > BufferCapacity) {
        Flush();
        if (bytes.size() >= BufferCapacity) {
            WriteDirect(bytes.data(), bytes.size());
            return;
        }
    }
    if (buffer_.capacity() == 0 && mode_ == Mode::Temporary) buffer_.reserve(BufferCapacity);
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
