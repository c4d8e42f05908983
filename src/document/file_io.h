#pragma once
// Buffered little-endian file access for the template reader and writer. Every failure the
// file system reports becomes an IoError whose message names the file and the reason.

#include "bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace brenvik {

class FileReader {
public:
    explicit FileReader(const std::filesystem::path& path); // throws IoError
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    [[nodiscard]] std::int64_t Size() const { return size_; }
    [[nodiscard]] std::int64_t Position() const { return position_; }
    [[nodiscard]] std::int64_t Remaining() const { return size_ - position_; }
    void Seek(std::int64_t position);

    // Reads up to count bytes; fewer when the file ends first.
    [[nodiscard]] Bytes ReadBytes(std::int64_t count);
    // Reads exactly count bytes into out; false (and nothing guaranteed in out) when the
    // file ends first.
    [[nodiscard]] bool ReadExact(char* out, std::int64_t count) {
        const std::int64_t offset = position_ - bufferStart_;
        if (count >= 0 && offset >= 0 &&
            offset + count <= static_cast<std::int64_t>(bufferLength_)) {
            if (count > 0)
                std::memcpy(out, buffer_.data() + offset, static_cast<std::size_t>(count));
            position_ += count;
            return true;
        }
        return ReadExactSlow(out, count);
    }
    void Close();

private:
    bool ReadExactSlow(char* out, std::int64_t count);
    void Fill();
    void ReadAt(std::int64_t position, char* out, std::size_t count, std::size_t& got);
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0; // logical position for the caller
    std::string buffer_;
    std::int64_t bufferStart_ = 0; // file position of buffer_[0]
    std::size_t bufferLength_ = 0;
};

// Writes a file safely. Normally the bytes go to a temporary file in the target's folder,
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
    // A writer that keeps the bytes in memory, for comparing a write without a file.
    [[nodiscard]] static FileWriter InMemory() { return FileWriter(); }
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(ByteView bytes);
    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
    // Throws IoError when the file system fails, Refusal when an in-place write could not
    // be made safe; the target then holds its old content.
    void Commit();
    // In-memory writers: the bytes written so far.
    [[nodiscard]] Bytes TakeBytes() { return std::move(buffer_); }

private:
    enum class Mode {
        Memory,    // bytes kept for TakeBytes
        Temporary, // streamed into a temporary beside the target, renamed over it
        InPlace,   // kept in memory until Commit writes them into the target itself
    };
    FileWriter() : mode_(Mode::Memory) {}
    void Flush();
    void WriteDirect(const char* data, std::size_t count);
    void CommitTemporary();
    void CommitInPlace();
    [[noreturn]] void RefuseInPlace(const std::string& reason) const;
    Mode mode_;
    std::filesystem::path target_;
    std::filesystem::path temporary_; // Temporary: the file renamed over the target
    int temporaryError_ = 0;          // InPlace: why no temporary could be made
    bool createdTarget_ = false;      // InPlace: the target is new, made by this writer
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
};

} // namespace brenvik
