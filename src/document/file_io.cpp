#include "file_io.h"

#include "errors.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/stops.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace brenvik {

namespace fs = std::filesystem;
using platform::File;
using platform::FileKind;

namespace {

constexpr std::size_t BufferCapacity = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& action, const fs::path& path, std::error_code error) {
    throw IoError(action, platform::Utf8FromPath(path), error.message());
}

std::error_code Code(std::errc error) {
    return std::make_error_code(error);
}

} // namespace

// ---- large buffers ----------------------------------------------------------------------

namespace {
constexpr std::size_t LargeBufferThreshold = std::size_t{1} << 20;
} // namespace

void* MapLargePages(std::size_t size) {
    void* data = platform::MapPages(size);
    if (data == nullptr) throw std::bad_alloc();
    return data;
}

void UnmapLargePages(void* data, std::size_t size) noexcept {
    platform::UnmapPages(data, size);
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

namespace {

// Reads the whole of an open file. A size of 0 is taken as unknown: the file is read to its end.
FileContents ReadOpenFile(const File& file, const fs::path& path) {
    std::error_code error;
    const platform::FileStatus status = platform::StatusOf(file, error);
    if (error) Fail("Cannot open file", path, error);
    if (status.Kind == FileKind::Folder)
        Fail("Cannot open file", path, Code(std::errc::is_a_directory));
    const auto known = static_cast<std::size_t>(status.Size);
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
        const std::size_t n =
            platform::ReadSome(file, contents.Data.get() + got, capacity - got, error);
        if (error) Fail("Cannot read file", path, error);
        if (n == 0) break; // the end, or the file shrank under us: what was there
        got += n;
    }
    contents.Size = static_cast<std::int64_t>(got);
    return contents;
}

std::atomic<bool> waitForFifoWriters{false};

} // namespace

void WaitForFifoWriters(bool wait) {
    waitForFifoWriters.store(wait);
}

FileContents ReadFileContents(const fs::path& path) {
    std::error_code error;
    const File file = platform::OpenForReading(path, waitForFifoWriters.load(), error);
    if (error) Fail("Cannot open file", path, error);
    return ReadOpenFile(file, path);
}

FileContents ReadDescriptorContents(platform::NativeHandle handle, const fs::path& name) {
    std::error_code error;
    const File own = platform::DuplicateFile(handle, error);
    if (error) Fail("Cannot read file", name, error);
    return ReadOpenFile(own, name);
}

FileContents ReadStandardInputContents() {
    std::error_code error;
    const File own = platform::DuplicateStandardInput(error);
    if (error) Fail("Cannot read file", "standard input", error);
    return ReadOpenFile(own, "standard input");
}

FileContents ReadFileContents(const std::string& utf8Path) {
    return ReadFileContents(platform::PathFromUtf8(utf8Path));
}

Bytes ReadWholeFile(const std::string& utf8Path) {
    return ReadWholeFile(platform::PathFromUtf8(utf8Path));
}

std::optional<Bytes> ReadWholeFileIfPresent(const std::string& utf8Path) {
    return ReadWholeFileIfPresent(platform::PathFromUtf8(utf8Path));
}

Bytes ReadWholeFile(const fs::path& path) {
    const FileContents contents = ReadFileContents(path);
    return Bytes(contents.View());
}

std::optional<Bytes> ReadWholeFileIfPresent(const fs::path& path) {
    std::error_code error;
    const File file = platform::OpenForReading(path, waitForFifoWriters.load(), error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return std::nullopt;
        Fail("Cannot open file", path, error);
    }
    if (platform::StatusOf(file, error).Kind == FileKind::Folder && !error) return std::nullopt;
    const FileContents contents = ReadOpenFile(file, path);
    return Bytes(contents.View());
}

void RemoveUnfinishedWritesOnSignals() {
    platform::HandleStops();
}

// ---- FileWriter -------------------------------------------------------------------------

namespace {

fs::path FolderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The folder std::filesystem::temp_directory_path looks for, to name it when it is unusable.
std::string TemporaryFolderName() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const auto value = platform::EnvironmentValue(variable); value && !value->empty())
            return *value;
    return platform::IsWindows ? "%TEMP%" : "/tmp";
}

// Copies the first length bytes of one file into another.
std::error_code CopyFileStart(const File& from, const File& to, std::int64_t length) {
    std::string block(static_cast<std::size_t>(std::min<std::int64_t>(length, BufferCapacity)),
                      '\0');
    std::int64_t done = 0;
    while (done < length) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(length - done, BufferCapacity));
        std::error_code error;
        const std::size_t n = platform::ReadAt(from, block.data(), want, done, error);
        if (error) return error;
        if (n == 0) return Code(std::errc::io_error); // the file shrank under us
        if (const std::error_code failed = platform::WriteAllAt(to, block.data(), n, done))
            return failed;
        done += static_cast<std::int64_t>(n);
    }
    return {};
}

// The old content of a file written in place, in the user's temporary folder. Removed when
// it goes out of scope unless Keep() was called (the target could not be put back).
class RecoveryCopy {
public:
    RecoveryCopy() = default;
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;
    ~RecoveryCopy() {
        (void)file_.Close();
        platform::UnregisterOnStop(stopSlot_);
        if (!kept_ && !path_.empty()) (void)platform::RemoveFile(path_);
    }

    // Copies the first length bytes of source; an empty text on success, else the reason
    // in words that name the folder.
    std::string Make(const File& source, std::int64_t length) {
        std::error_code status;
        const fs::path folder = fs::temp_directory_path(status);
        if (status)
            return "no copy of its old content can be kept in the temporary folder \"" +
                   TemporaryFolderName() + "\" (" + status.message() + ")";
        auto refused = [&](std::error_code error) {
            return "no copy of its old content can be kept in the temporary folder \"" +
                   platform::Utf8FromPath(folder) + "\" (" + error.message() + ")";
        };
        {
            const platform::StopsHeld held;
            std::error_code error;
            file_ = platform::CreateTemporaryFile(folder, "brenvik-recovery-", path_, error);
            if (error) return refused(error);
            stopSlot_ = platform::RegisterRemovalOnStop(path_);
        }
        std::error_code error = CopyFileStart(source, file_, length);
        if (!error) error = platform::FlushToDisk(file_);
        return error ? refused(error) : std::string();
    }

    [[nodiscard]] const File& Copy() const { return file_; }
    [[nodiscard]] std::string Path() const { return platform::Utf8FromPath(path_); }
    void Keep() {
        kept_ = true;
        platform::UnregisterOnStop(stopSlot_);
    }
    // From now on the target is being overwritten: a stop that ends the write leaves a
    // target that is neither old nor new, and this copy is all that is left of the old
    // content. It is kept then, and named.
    void KeepOnStop(const fs::path& target) {
        platform::ReplaceWithNoteOnStop(stopSlot_, "Stopped while \"" +
                                                       platform::Utf8FromPath(target) +
                                                       "\" was being written in place; its old "
                                                       "content is kept in \"" +
                                                       Path() + "\"\n");
    }

private:
    fs::path path_;
    File file_;
    bool kept_ = false;
    int stopSlot_ = -1;
};

} // namespace

FileWriter::FileWriter(const fs::path& target) : mode_(Mode::Temporary), target_(target) {
    if (target_.empty())
        Fail("Cannot create file", target_, Code(std::errc::no_such_file_or_directory));
    if (OpenDirect()) return;
    std::error_code error;
    // Replace the file a link points to, not the link.
    if (fs::is_symlink(target_, error)) {
        const auto resolved = fs::canonical(target_, error);
        if (!error) target_ = resolved;
    }
    {
        const platform::StopsHeld held;
        // Hidden beside the target, named after it.
        std::string prefix = ".";
        prefix += platform::Utf8FromPath(target_.filename());
        prefix += '.';
        file_ = platform::CreateTemporaryFile(FolderOf(target_), prefix, temporary_, error);
        if (!error) {
            stopSlot_ = platform::RegisterRemovalOnStop(temporary_);
            return;
        }
    }
    // No temporary beside the target: it will be written in place, by Commit alone. Opening
    // it here changes nothing, and tells at once when it cannot be written at all.
    temporaryError_ = error;
    mode_ = Mode::InPlace;
    file_ = platform::OpenForUpdate(target_, error);
    if (!error) return;
    if (error != std::errc::no_such_file_or_directory) Fail("Cannot write file", target_, error);
    const platform::StopsHeld held;
    file_ = platform::CreateNewFile(target_, error);
    if (error) Fail("Cannot create file", target_, error);
    createdTarget_ = true;
    stopSlot_ = platform::RegisterRemovalOnStop(target_);
}

FileWriter::FileWriter(const std::string& utf8Target)
    : FileWriter(platform::PathFromUtf8(utf8Target)) {
}

// A device, a FIFO, a socket or a descriptor of ours that appends is written into as it is:
// renaming a file over it would destroy it (a device node), cut off whoever reads it or
// drop what it was appended to.
bool FileWriter::OpenDirect() {
    std::error_code error;
    file_ = platform::DuplicateOwnOutputNamedBy(target_, error);
    if (error) Fail("Cannot write file", target_, error);
    if (file_.IsOpen()) {
        mode_ = Mode::Direct;
        return true;
    }
    if (!platform::NamesDevice(target_)) {
        const FileKind kind = platform::StatusAt(target_).Kind;
        if (kind == FileKind::Missing || kind == FileKind::Regular) return false;
        if (kind == FileKind::Folder)
            Fail("Cannot write file", target_, Code(std::errc::is_a_directory));
    }
    file_ = platform::OpenForWritingAsIs(target_, error);
    if (error) Fail("Cannot write file", target_, error);
    mode_ = Mode::Direct;
    return true;
}

FileWriter::~FileWriter() {
    (void)file_.Close();
    // Removed before the slot is given up: a stop in between finds the file gone.
    if (!committed_ && !temporary_.empty()) (void)platform::RemoveFile(temporary_);
    if (!committed_ && createdTarget_) (void)platform::RemoveFile(target_);
    platform::UnregisterOnStop(stopSlot_);
}

void FileWriter::WriteDirect(const char* data, std::size_t count) {
    if (mode_ == Mode::Sink) {
        sink_(ByteView(data, count));
        return;
    }
    if (const std::error_code error = platform::WriteAll(file_, data, count))
        Fail("Cannot write file", target_, error);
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

void FileWriter::Commit() {
    if (mode_ == Mode::Sink) {
        Flush();
        return;
    }
    if (mode_ == Mode::Memory || committed_) return;
    if (mode_ == Mode::Direct) {
        Flush();
        committed_ = true;
        if (const std::error_code error = file_.Close()) Fail("Cannot write file", target_, error);
        return;
    }
    if (mode_ == Mode::InPlace)
        CommitInPlace();
    else
        CommitTemporary();
}

void FileWriter::CommitTemporary() {
    Flush();
    if (const std::error_code error = platform::FlushToDisk(file_))
        Fail("Cannot write file", target_, error);
    if (const std::error_code error = platform::PrepareReplacement(file_, target_))
        Fail("Cannot write file", target_, error);
    if (const std::error_code error = file_.Close()) Fail("Cannot write file", target_, error);
    if (const std::error_code error = platform::ReplaceByTemporary(temporary_, target_))
        Fail("Cannot replace file", target_, error);
    committed_ = true;
    platform::UnregisterOnStop(stopSlot_);
}

void FileWriter::RefuseInPlace(const std::string& reason) const {
    throw Refusal("Cannot save \"" + platform::Utf8FromPath(target_) +
                      "\": no temporary file can be made in its folder \"" +
                      platform::Utf8FromPath(FolderOf(target_)) + "\" (" +
                      temporaryError_.message() +
                      "), and writing the file in place is not safe: " + reason +
                      ". The file was not changed; use Save as to save it in another folder.",
                  MessageEncoding::Utf8);
}

void FileWriter::CommitInPlace() {
    std::error_code status;
    const std::int64_t oldLength = platform::StatusOf(file_, status).Size;
    if (status) Fail("Cannot write file", target_, status);
    const auto newLength = static_cast<std::int64_t>(buffer_.size());

    // Nothing is changed until the old content is safe and the room for the new is taken.
    RecoveryCopy recovery;
    if (oldLength > 0)
        if (const std::string refused = recovery.Make(file_, oldLength); !refused.empty())
            RefuseInPlace(refused);
    if (newLength > 0)
        if (const std::error_code error = platform::Reserve(file_, newLength))
            RefuseInPlace("the disk cannot reserve room for the " + std::to_string(newLength) +
                          " bytes of the new content (" + error.message() + ")");

    if (!createdTarget_) recovery.KeepOnStop(target_);
    std::error_code error = platform::WriteAllAt(file_, buffer_.data(), buffer_.size(), 0);
    if (!error && newLength < oldLength) error = platform::Truncate(file_, newLength);
    if (!error) error = platform::FlushToDisk(file_);
    if (error) {
        const std::string action = "Cannot write file";
        const std::string reason = error.message();
        if (createdTarget_) Fail(action, target_, error); // nothing to put back: it goes again
        std::error_code putBack =
            oldLength > 0 ? CopyFileStart(recovery.Copy(), file_, oldLength) : std::error_code();
        if (!putBack) putBack = platform::Truncate(file_, oldLength);
        if (!putBack) putBack = platform::FlushToDisk(file_);
        const std::string target = platform::Utf8FromPath(target_);
        if (!putBack) throw IoError(action, target, reason + "; its old content was put back");
        recovery.Keep();
        throw IoError(action, target,
                      reason + "; putting its old content back failed too (" + putBack.message() +
                          "): it is kept in \"" + recovery.Path() + "\"");
    }
    committed_ = true;
    platform::UnregisterOnStop(stopSlot_);
    if (const std::error_code closed = file_.Close()) Fail("Cannot write file", target_, closed);
}

} // namespace brenvik
