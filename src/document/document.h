#pragma once
// The in-memory form of one template file. The file's bytes are held once, as read; classes,
// properties and opaque runs are small records that point into them, and a value's bytes are
// copied only when an edit gives it new ones. The size bookkeeping keeps an edited file
// readable.

#include "bytes.h"
#include "file_io.h"
#include "little_endian.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {

// The layout of a template, named once for the reader, the writer and whoever checks them.
namespace layout {
inline constexpr char Magic[] = "GENOMFLE";
inline constexpr std::int64_t MagicSize = 8;
inline constexpr std::int64_t HeaderWordAt = 8; // u16, written as HeaderWord
inline constexpr std::uint16_t HeaderWord = 1;
inline constexpr std::int64_t StringTableOffsetAt = 10; // i32
inline constexpr std::int64_t RunsStart = 14;
inline constexpr std::int64_t Run0Size = 16;
inline constexpr std::int64_t Guid1At = RunsStart + Run0Size; // 30
inline constexpr std::int64_t Run1Size = 68;
inline constexpr std::int64_t Guid2At = Guid1At + 20 + Run1Size; // 118
inline constexpr std::int64_t Run2Size = 62;
inline constexpr std::int64_t ClassCountAt = Guid2At + 20 + Run2Size; // 200
inline constexpr std::int64_t ClassesStart = ClassCountAt + 4;        // 204
// A class entry: lead word, name index, block size, the lead-in run, the property count.
inline constexpr std::int64_t ClassLeadInInEntry = 2 + 2 + 4;
inline constexpr std::int64_t ClassLeadInSize = 21;
inline constexpr std::int64_t PropertyCountInEntry = ClassLeadInInEntry + ClassLeadInSize; // 29
// A property record: name index, type index, word, size, then the value.
inline constexpr std::int64_t PropertyHeaderSize = 10;
inline constexpr std::int64_t PropertyTypeInRecord = 2;
inline constexpr std::int64_t PropertyWordInRecord = 4;
inline constexpr std::int64_t PropertySizeInRecord = 6;
inline constexpr std::uint16_t PropertyWord = 30;
inline constexpr std::uint32_t ClassEndMarker = 0xDEADC0DE;
inline constexpr std::uint32_t StringSectionMarker = 0xDEADBEEF;
// The string section: marker, section byte, string count, then length-prefixed strings.
inline constexpr std::int64_t SectionByteInSection = 4;
inline constexpr std::uint8_t SectionByte = 1;
inline constexpr std::int64_t StringCountInSection = 5;
inline constexpr std::int64_t StringsInSection = 9;
inline constexpr std::int64_t MaxStringLength = 65535;
// The fewest bytes a class entry or a property record can occupy: they bound the counts
// that a file of a given size can hold.
inline constexpr std::int64_t MinClassEntrySize = PropertyCountInEntry + 4 + 4;
inline constexpr std::int64_t MinPropertySize = PropertyHeaderSize;

// The opaque runs a document keeps (TemplateDocument::RawChunks), in file order: three in the
// header, then a lead-in and a tail per class, then the run before the string section and the
// bytes after the last string.
inline constexpr std::size_t AfterFixedFieldsRun = 0; // Run0Size bytes, before GUID1
inline constexpr std::size_t AfterGuid1Run = 1;       // Run1Size bytes, before GUID2
inline constexpr std::size_t AfterGuid2Run = 2;       // Run2Size bytes, before the class count
inline constexpr std::size_t HeaderRunCount = 3;
// ClassLeadInSize bytes between a class's block size and its property count.
[[nodiscard]] constexpr std::size_t ClassLeadInRun(std::size_t classIndex) {
    return HeaderRunCount + 2 * classIndex;
}
// What the block holds after the properties, before the class end marker.
[[nodiscard]] constexpr std::size_t ClassTailRun(std::size_t classIndex) {
    return ClassLeadInRun(classIndex) + 1;
}
// The class a lead-in or tail run belongs to.
[[nodiscard]] constexpr std::size_t ClassOfRun(std::size_t runIndex) {
    return (runIndex - HeaderRunCount) / 2;
}
// Between the last class end marker and the string section.
[[nodiscard]] constexpr std::size_t FinalRun(std::size_t classCount) {
    return HeaderRunCount + 2 * classCount;
}
// Whatever the file holds after its last string.
[[nodiscard]] constexpr std::size_t TrailerRun(std::size_t classCount) {
    return FinalRun(classCount) + 1;
}
[[nodiscard]] constexpr std::size_t RunCountFor(std::size_t classCount) {
    return TrailerRun(classCount) + 1;
}
} // namespace layout

// One property: 16 bytes. It points at its record as laid out in a file (name index, type
// index, word, size, value): in the document's file bytes while it is as read, or in a block
// of its own once any field is given a new value, or when it was made in memory. A property
// as read stays valid as long as the document (or a copy of it) that read it.
class TProperty {
public:
    TProperty() noexcept = default;
    // A property made in memory (object array elements, class templates): owns its bytes.
    TProperty(std::uint16_t nameIndex, std::uint16_t typeIndex, ByteView data,
              std::int32_t offset = 0);
    // A property as read: record is the first of its PropertyHeaderSize bytes, whose size
    // field the reader checked against the file.
    [[nodiscard]] static TProperty InFile(const char* record, std::int32_t offset) noexcept {
        TProperty property;
        property.record_ = record;
        property.offset_ = offset;
        return property;
    }
    TProperty(const TProperty& other);
    TProperty(TProperty&& other) noexcept;
    TProperty& operator=(const TProperty& other);
    TProperty& operator=(TProperty&& other) noexcept;
    ~TProperty() {
        if (own_ != 0) Release(); // a property as read owns nothing
    }

    [[nodiscard]] std::uint16_t NameIndex() const { return LoadU16(record_); }
    [[nodiscard]] std::uint16_t TypeIndex() const {
        return LoadU16(record_ + layout::PropertyTypeInRecord);
    }
    // The word written before the size (30 when written back).
    [[nodiscard]] std::uint16_t Word() const {
        return LoadU16(record_ + layout::PropertyWordInRecord);
    }
    // The size field as stored; the writer writes this, not Data's length.
    [[nodiscard]] std::int32_t Size() const {
        return LoadI32(record_ + layout::PropertySizeInRecord);
    }
    // Where the value began when read; a label only afterwards.
    [[nodiscard]] std::int32_t Offset() const { return offset_; }
    [[nodiscard]] ByteView Data() const {
        const auto length = own_ != 0 ? own_ - 1 : static_cast<std::uint32_t>(Size());
        return ByteView(record_ + layout::PropertyHeaderSize, length);
    }

    // Names and type names are looked up in a string list by index: empty when the index
    // is not below its count.
    [[nodiscard]] std::string_view Name(const StringList& names) const;
    [[nodiscard]] std::string_view TypeName(const StringList& names) const;

    // True while the record is the one read from the file (nothing of it changed).
    [[nodiscard]] bool AsRead() const { return own_ == 0 && record_ != Empty(); }
    // The record's first byte (PropertyHeaderSize bytes, then Data()).
    [[nodiscard]] const char* Record() const { return record_; }

    // Data and the size field together.
    void SetData(ByteView data);
    void SetSize(std::int32_t size);
    void SetNameIndex(std::uint16_t index);
    void SetTypeIndex(std::uint16_t index);
    void SetOffset(std::int32_t offset) { offset_ = offset; }

private:
    static const char* Empty();
    void Release() noexcept;
    // Makes the record a block of its own holding data as the value (record fields kept).
    char* Own(ByteView data);
    const char* record_ = Empty();
    std::int32_t offset_ = 0;
    // 0: record_ is not ours (the file's bytes, or the empty record); else 1 + the length of
    // the value in our block.
    std::uint32_t own_ = 0;
};

// Rows of properties. A row owns its properties; references to a property stay valid
// until its own row is resized.
//
// The rows of a read document are decoded from the file's bytes when first asked for: the
// reader walks and checks every record but stores only where each row's records lie, so a row
// nobody asks for costs a few bytes. Decoding happens inside const accessors too; a document
// is used from one thread at a time.
class TList2D {
public:
    using RowType = std::pmr::vector<TProperty>;

    // A row's records as they lie in the file, while the row is not decoded yet.
    struct RecordsInFile {
        ByteView Records;            // every record of the row, back to back
        std::int32_t Count = 0;      // how many
        bool WordsAsWritten = false; // every record's word is the one the writer writes
    };

    TList2D() = default;
    TList2D(const TList2D& other)
        : rows_(other.rows_), inFile_(other.inFile_), file_(other.file_) {
    } // rows of the usual memory
    TList2D(TList2D&& other) noexcept = default;
    TList2D& operator=(const TList2D& other);
    TList2D& operator=(TList2D&& other) noexcept;
    ~TList2D() = default; // rows_ go before the arena they may live in

    // Rows made from now on take their memory from one arena of the list's own, which grows
    // from about initialBytes and is given back only with the list: a read document's
    // hundreds of thousands of rows cost no allocation each.
    void UseArena(std::size_t initialBytes);

    [[nodiscard]] int RowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] RowType& Row(int i);
    [[nodiscard]] const RowType& Row(int i) const;
    [[nodiscard]] TProperty& Item(int i, int j);
    [[nodiscard]] const TProperty& Item(int i, int j) const;
    // The number of properties in row i, without decoding it.
    [[nodiscard]] int ColCount(int i) const;
    void SetRowCount(int n);
    void SetColCount(int i, int n);
    void Clear() { SetRowCount(0); }

    // Row i (empty) is to hold the records at records, which the caller has checked, of the
    // file whose first byte is file: decoded when first asked for.
    void SetRowInFile(int i, const char* file, RecordsInFile records);
    // Row i's records in the file, or nullopt once the row is decoded (or never was in one).
    [[nodiscard]] std::optional<RecordsInFile> RowInFile(int i) const;
    // Calls visit(property) for each property of row i in order. A row still in the file is not
    // decoded: its properties are made for the call only.
    template <class Visit> void ForEachInRow(int i, Visit&& visit) const {
        if (const auto inFile = RowInFile(i)) {
            const char* record = inFile->Records.data();
            for (std::int32_t j = 0; j < inFile->Count; ++j) {
                const TProperty property = TProperty::InFile(record, OffsetOfValue(record));
                visit(property);
                record += layout::PropertyHeaderSize + property.Size();
            }
            return;
        }
        for (const TProperty& property : Row(i))
            visit(property);
    }

private:
    RowType& Decoded(int i) const;
    [[nodiscard]] std::int32_t OffsetOfValue(const char* record) const {
        return static_cast<std::int32_t>(record - file_ + layout::PropertyHeaderSize);
    }
    std::unique_ptr<std::pmr::memory_resource> arena_; // declared before rows_: outlives them
    mutable std::vector<RowType> rows_;
    // Parallel to rows_ once any row is in the file; Count < 0 for a decoded row.
    mutable std::vector<RecordsInFile> inFile_;
    const char* file_ = nullptr;
};

struct TClassHeader {
    std::int32_t BlockSize = 0;
    std::uint16_t NameIndex = 0;
    std::uint16_t LeadWord = 0;
    std::int32_t EntryOffset = -1; // where the class entry began in the file; -1: not read
};

// What a read leaves behind besides the records: the file's bytes and the string table as it
// was read. Immutable and shared by the copies of a document.
struct TemplateImage {
    // The bytes of the file at a path (read as ReadFileContents reads), or of bytes in memory
    // (copied), for the reader to take.
    [[nodiscard]] static std::shared_ptr<TemplateImage> OfFile(const std::string& utf8Path);
    [[nodiscard]] static std::shared_ptr<TemplateImage> OfBytes(ByteView bytes);

    LargeBuffer Data;
    std::int64_t Size = 0;
    std::vector<ByteView> Names; // the string table as read, pointing into Data
    std::int64_t StringSectionAt = -1;

    [[nodiscard]] ByteView File() const {
        return ByteView(Data.get(), static_cast<std::size_t>(Size));
    }
};

struct TemplateDocument {
    StringList StringTable;
    std::vector<TClassHeader> ClassHeaders;
    TList2D ClassProperties;
    // Opaque runs, in file order: the header's three, a lead-in and a tail per class, the run
    // after the classes and the bytes after the strings (indexed as layout::ClassLeadInRun,
    // ClassTailRun, FinalRun, TrailerRun name). They point into the file's bytes.
    std::vector<ByteView> RawChunks;
    std::int32_t StringTableOffset = 0;
    std::string HeaderGuid1;
    std::string HeaderGuid2;
    // The file's bytes and the names as read; empty for a document made in memory.
    std::shared_ptr<const TemplateImage> Image;

    // The one way a property's value bytes change: keeps Size, the enclosing class's
    // BlockSize and StringTableOffset consistent. classIndex is -1 for a property that is
    // not a direct property of a class (an element inside an object array value).
    void ReplaceValue(int classIndex, TProperty& property, ByteView newData);

    // The string at index, or empty when the index is not below the string count.
    [[nodiscard]] const std::string& StringOrEmpty(std::uint32_t index) const;

    // A class property's name and type name: from the string table as it was read, so that
    // editing strings leaves them as they were (from the string table for a document made in
    // memory).
    [[nodiscard]] std::string_view NameOf(const TProperty& property) const {
        return ReadName(property.NameIndex());
    }
    [[nodiscard]] std::string_view TypeNameOf(const TProperty& property) const {
        return ReadName(property.TypeIndex());
    }
    [[nodiscard]] std::string_view ReadName(std::uint16_t index) const;
    // The type name of a property of class classIndex, or (classIndex -1) of an element inside
    // an object array value, whose names are those of the string table it was decoded with.
    [[nodiscard]] std::string_view TypeNameIn(int classIndex, const TProperty& property) const {
        return classIndex >= 0 ? TypeNameOf(property) : property.TypeName(StringTable);
    }
    // The file's bytes as read; empty for a document made in memory.
    [[nodiscard]] ByteView FileBytes() const { return Image ? Image->File() : ByteView(); }
};

} // namespace brenvik
