#pragma once
// Reading a template file into the document and writing it back.

#include "document.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {

inline constexpr const char* NotTemplateMessage = "Not Duzov File!";
inline constexpr const char* NoStringSectionMessage = "DEADBEEF section is missing";

// What the window must show while a file is read. Every call is made at the moment the
// reader reaches that step, so a stopped read leaves the window as far as it got.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // Both header checks passed; the previous document is being discarded.
    virtual void DocumentDiscarded() {}
    virtual void HeaderGuidsRead(const std::string& guid1, const std::string& guid2) {
        (void)guid1, (void)guid2;
    }
    // The reader is at the entry of class index (its name follows).
    virtual void ClassEntryReached(int index) { (void)index; }
    virtual void ClassNameRead(const std::string& name) { (void)name; }
    // The whole file was read; StringTableOffset is set.
    virtual void ReadCompleted(const std::string& path) { (void)path; }
};

enum class ReadOutcome {
    Refused,   // magic or string-section marker wrong: nothing changed
    Stopped,   // a class end marker was wrong: the partly read document stays
    Completed, // the whole file was read
};

struct ReadResult {
    ReadOutcome Outcome = ReadOutcome::Completed;
    // Refused: the message to show. Stopped: where and why the read stopped.
    std::string Message;
    std::int64_t StopOffset = -1; // Stopped: file offset of the wrong class end marker
};

// Reads path into doc. Errors after the header checks (IoError, ListIndexError,
// DamagedFileError) are thrown and leave the stopped state behind; an IoError raised
// before them leaves everything unchanged.
ReadResult ReadTemplate(TemplateDocument& doc, const std::string& path, ReadObserver& observer);
ReadResult ReadTemplate(TemplateDocument& doc, const std::string& path);
// The same for a template's bytes already in memory (TemplateImage::OfBytes, ::OfFile), which
// the document keeps; name is what the observer's ReadCompleted is told.
ReadResult ReadTemplate(TemplateDocument& doc, std::shared_ptr<TemplateImage> image,
                        const std::string& name, ReadObserver& observer);
ReadResult ReadTemplate(TemplateDocument& doc, std::shared_ptr<TemplateImage> image);

// Why the document cannot be written without losing data, naming the field: a header
// reference shorter than a GuidRef text, a string longer than 65535 bytes, a document only
// partly read, a string section that lies inside the classes. Empty when it can be written.
[[nodiscard]] std::string UnwritableReason(const TemplateDocument& doc);
// Throws a Refusal, "Cannot save: " and the reason, when there is one.
void CheckWritable(const TemplateDocument& doc);
// Where the classes end in the file the writer makes of the document.
[[nodiscard]] std::int64_t WrittenClassesEnd(const TemplateDocument& doc);
// What a class's block holds as the writer writes it (lead-in, property count, records,
// tail): its block size, unless the file stated another.
[[nodiscard]] std::int64_t ClassContentSize(const TemplateDocument& doc, int classIndex);

// Writes doc to path (checked first, replaced safely). Unchanged stretches of the file as
// read are written in large blocks straight from the document's bytes.
void WriteTemplate(const TemplateDocument& doc, const std::string& path);
// The bytes WriteTemplate would write, in memory (same writer code, another sink).
[[nodiscard]] Bytes WriteTemplateToBytes(const TemplateDocument& doc);
// The same bytes handed to sink in order, in pieces, without holding them.
void WriteTemplateToSink(const TemplateDocument& doc, const std::function<void(ByteView)>& sink);

// A stretch [Begin, End) of a file.
struct FileSpan {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
};
// The fields that writing a document read from a file may change although nothing was
// edited, in file order: the header word, the word of every property record and the section
// byte. Empty for a document made in memory.
[[nodiscard]] std::vector<FileSpan> FixedFields(const TemplateDocument& doc);

// The same fields one after the other, in file order, without holding them (a large file has
// millions). For a document that can be written (UnwritableReason is empty).
class FixedFieldCursor {
public:
    explicit FixedFieldCursor(const TemplateDocument& doc);
    // The current field; nullopt after the last.
    [[nodiscard]] const std::optional<FileSpan>& Current() const { return current_; }
    void Advance();

private:
    // The next record of the current row that is as read, or nullptr after its last.
    const char* NextRecordAsRead();
    const TemplateDocument& doc_;
    int stage_ = 0; // 0 header word, 1 properties, 2 section byte, 3 done
    int row_ = 0;
    bool rowStarted_ = false;
    std::size_t column_ = 0;       // in a decoded row
    const char* record_ = nullptr; // in a row still in the file: the next record
    std::int32_t recordsLeft_ = 0; // and how many are left
    std::optional<FileSpan> current_;
};

} // namespace brenvik
