#pragma once
// Whole-file reading and buffered little-endian safe writing. Every failure the
// file system reports becomes an IoError whose message names the file and the reason.

#include "bytes.h"

#include "platform/files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brenvik {

// Memory for a large buffer. From a megabyte on it is whole pages of its own, which the
// system is asked to back with huge pages: reading a large file into fresh memory then costs
// a page fault per 2 MB instead of per 4 KB.
struct LargeBufferFree {
    std::size_t MappedSize = 0; // 0: from new[]
    void operator()(char* data) const noexcept;
};
using LargeBuffer = std::unique_ptr<char[], LargeBufferFree>;
[[nodiscard]] LargeBuffer AllocateLargeBuffer(std::size_t size); // throws std::bad_alloc
// The same as raw memory: MapLargePages gives whole pages (size rounded up) or throws
// std::bad_alloc; UnmapLargePages gives them back.
[[nodiscard]] void* MapLargePages(std::size_t size);
void UnmapLargePages(void* data, std::size_t size) noexcept;

// A whole file, read at once into one buffer of its size.
struct FileContents {
    LargeBuffer Data;
    std::int64_t Size = 0;
    [[nodiscard]] ByteView View() const {
        return ByteView(Data.get(), static_cast<std::size_t>(Size));
    }
};

// The one way a whole file is read (templates, class templates, the data folder's files):
// IoError "Cannot open file \"PATH\": REASON" or "Cannot read file \"PATH\": REASON".
// A file whose size the system does not know (a pipe, a device) is read to its end, waiting
// for each piece as a pipe delivers it; one that changes size while it is read gives the
// bytes its size promised when it was opened, or fewer.
// A FIFO that has no writer yet reads as empty at once, so that a FIFO put in a file's place
// never stalls the editor, unless the process asked to wait for writers (see below).
[[nodiscard]] FileContents ReadFileContents(const std::filesystem::path& path);
// Every function taking a path also takes it as UTF-8 text, as the programs hold paths:
// converted here, once, in the way the system needs.
[[nodiscard]] FileContents ReadFileContents(const std::string& utf8Path);
[[nodiscard]] inline FileContents ReadFileContents(const char* utf8Path) {
    return ReadFileContents(std::string(utf8Path));
}
// The same for a file that is already open (a descriptor, a handle); name is what messages
// call it. The file stays open.
[[nodiscard]] FileContents ReadDescriptorContents(platform::NativeHandle handle,
                                                  const std::filesystem::path& name);
// Standard input, read to its end; messages call it "standard input".
[[nodiscard]] FileContents ReadStandardInputContents();
// Whether a FIFO without a writer is waited for, as cat does (a command-line program), or
// read as empty (the editor, the default). For the whole process.
void WaitForFifoWriters(bool wait);
[[nodiscard]] Bytes ReadWholeFile(const std::filesystem::path& path);
[[nodiscard]] Bytes ReadWholeFile(const std::string& utf8Path);
[[nodiscard]] inline Bytes ReadWholeFile(const char* utf8Path) {
    return ReadWholeFile(std::string(utf8Path));
}
// The same for an optional side file: nothing when no file is there (a folder of that name
// counts as none); a file that is there but cannot be read raises IoError.
[[nodiscard]] std::optional<Bytes> ReadWholeFileIfPresent(const std::filesystem::path& path);
[[nodiscard]] std::optional<Bytes> ReadWholeFileIfPresent(const std::string& utf8Path);
[[nodiscard]] inline std::optional<Bytes> ReadWholeFileIfPresent(const char* utf8Path) {
    return ReadWholeFileIfPresent(std::string(utf8Path));
}

// Writes a file safely. A target that exists and is not a regular file (a device, a FIFO, a
// socket, a descriptor of ours named as /proc/self/fd/N or /dev/stdout that is one of those
// or appends to a file) is written straight into, as a shell's redirection would, and never
// replaced. Otherwise the bytes go to a temporary file in the target's folder,
// which is flushed to disk and renamed over the target by Commit(); without Commit() the
// temporary is removed and the target stays untouched.
//
// Where no temporary can be made in that folder (a folder the user may not write into, a
// name too long to take the temporary's prefix and suffix), the bytes are held in memory
// and Commit() writes the target in place, but only in a way that cannot lose the old
// file: the whole new length is reserved in the target first, and the old content is
// copied into the user's temporary folder, to be put back should the write fail. Where
// either step fails, Commit() throws a Refusal before the target is touched.
class FileWriter {
public:
    explicit FileWriter(const std::filesystem::path& target); // throws IoError
    explicit FileWriter(const std::string& utf8Target);
    explicit FileWriter(const char* utf8Target) : FileWriter(std::string(utf8Target)) {}
    // A writer that keeps the bytes in memory, for comparing a write without a file.
    [[nodiscard]] static FileWriter InMemory() { return FileWriter(); }
    // A writer that hands the bytes to sink in order, in pieces of any size, and keeps none.
    [[nodiscard]] static FileWriter ToSink(std::function<void(ByteView)> sink) {
        return FileWriter(std::move(sink));
    }
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(ByteView bytes);
    // Throws IoError when the file system fails, Refusal when an in-place write could not
    // be made safe; the target then holds its old content.
    void Commit();
    // In-memory writers: the bytes written so far.
    [[nodiscard]] Bytes TakeBytes() { return std::move(buffer_); }

private:
    enum class Mode {
        Memory,    // bytes kept for TakeBytes
        Sink,      // bytes handed to sink_ in pieces, none kept
        Temporary, // streamed into a temporary beside the target, renamed over it
        InPlace,   // kept in memory until Commit writes them into the target itself
        Direct,    // streamed into a target that is not a regular file, as it is
    };
    FileWriter() : mode_(Mode::Memory) {}
    explicit FileWriter(std::function<void(ByteView)> sink)
        : mode_(Mode::Sink), sink_(std::move(sink)) {}
    void Flush();
    void WriteDirect(const char* data, std::size_t count);
    void CommitTemporary();
    void CommitInPlace();
    [[noreturn]] void RefuseInPlace(const std::string& reason) const;
    bool OpenDirect();
    Mode mode_;
    std::filesystem::path target_;
    std::filesystem::path temporary_; // Temporary: the file renamed over the target
    std::error_code temporaryError_;  // InPlace: why no temporary could be made
    bool createdTarget_ = false;      // InPlace: the target is new, made by this writer
    platform::File file_;
    std::string buffer_;
    bool committed_ = false;
    std::function<void(ByteView)> sink_; // Sink: where the bytes go
    int stopSlot_ = -1;                  // the file a stop removes: the temporary, a new target
};

// Makes a stop from outside (SIGINT, SIGTERM, SIGHUP and SIGPIPE; Ctrl+C and the console
// closing on Windows) remove what unfinished writes leave behind (a FileWriter's temporary,
// a target it created) and then end the process as the stop would have. A signal the
// process was started with ignored stays ignored. Where a target was
// being overwritten in place, its recovery copy is kept and named on standard error: it is
// the only copy of the old content then.
void RemoveUnfinishedWritesOnSignals();

} // namespace brenvik
