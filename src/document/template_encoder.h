#pragma once
// The one place that lays out a template's bytes. The document's writer and JSON import both
// hand it their fields in file order; it writes them as the layout puts them. When the fields
// come from a file read before, whatever equals that file's bytes at the same place is copied
// from it in long stretches instead of field by field.

#include "bytes.h"
#include "codecs.h"
#include "document.h"
#include "file_io.h"

#include <array>
#include <cstdint>

namespace brenvik {

// The sizes of the layout, added up here and nowhere else.
namespace encoded_size {
[[nodiscard]] constexpr std::int64_t Record(std::int64_t valueSize) {
    return layout::PropertyHeaderSize + valueSize;
}
// What a class's block size counts: the lead-in, the property count, the records, the tail.
[[nodiscard]] constexpr std::int64_t Block(std::int64_t leadIn, std::int64_t records,
                                           std::int64_t tail) {
    return leadIn + 4 + records + tail;
}
// A whole class entry: lead word, name index, block size, the block, the class end marker.
[[nodiscard]] constexpr std::int64_t ClassEntry(std::int64_t blockSize) {
    return layout::ClassLeadInInEntry + blockSize + 4;
}
// Where the first class entry begins, after header runs of these sizes together.
[[nodiscard]] constexpr std::int64_t ClassesStart(std::int64_t headerRuns) {
    return layout::RunsStart + headerRuns + 2 * static_cast<std::int64_t>(GuidRefSize) + 4;
}
} // namespace encoded_size

struct HeaderFields {
    std::uint16_t Word = layout::HeaderWord;
    std::int32_t StringTableOffset = 0;
    ByteView Runs[layout::HeaderRunCount];
    ByteView Guid1, Guid2; // GuidRefSize bytes each
    std::int32_t ClassCount = 0;
};

struct ClassEntryFields {
    std::uint16_t LeadWord = 0;
    std::uint16_t NameIndex = 0;
    std::int32_t BlockSize = 0;
    ByteView LeadIn;
    std::int32_t PropertyCount = 0;
};

struct StringSectionFields {
    ByteView BeforeStrings; // the run between the last class and the section
    std::uint8_t SectionByte = layout::SectionByte;
    const StringList* Strings = nullptr;
    ByteView Trailer; // after the last string
};

// A property record's fields before its value.
[[nodiscard]] std::array<char, layout::PropertyHeaderSize>
PropertyRecordHeader(std::uint16_t nameIndex, std::uint16_t typeIndex, std::uint16_t word,
                     std::int32_t size);

class TemplateEncoder {
public:
    // Writes into out. original: the bytes of the file the fields were read from, if any.
    explicit TemplateEncoder(FileWriter& out, ByteView original = {});
    TemplateEncoder(const TemplateEncoder&) = delete;
    TemplateEncoder& operator=(const TemplateEncoder&) = delete;

    // The positions say where the same fields lie in the original (-1: not known), so that
    // those left unchanged are copied from it; they never change what is written.
    void Header(const HeaderFields& fields);
    void ClassEntry(const ClassEntryFields& fields, std::int64_t at = -1);
    void Property(std::uint16_t nameIndex, std::uint16_t typeIndex, std::uint16_t word,
                  ByteView value);
    // A property with its record's word written as word.
    void Property(const TProperty& property, std::uint16_t word);
    // Records laid out already (PropertyRecordHeader, then the value), in one or more pieces.
    void Records(ByteView records);
    void ClassEnd(ByteView tail);
    void StringSection(const StringSectionFields& fields, std::int64_t at = -1);
    // Hands out what is still gathered; the writer's Commit follows.
    void Finish();

private:
    // bytes, which may lie anywhere.
    void Copy(ByteView bytes);
    // bytes, which the original holds at at (or, at -1, right after what was copied last)
    // when they are unchanged.
    void Field(ByteView bytes, std::int64_t at = -1);
    void Put(ByteView bytes);
    [[nodiscard]] bool InOriginal(const char* p, std::size_t n) const;

    FileWriter& out_;
    ByteView original_;
    const char* begin_ = nullptr; // the gathered stretch [begin_, end_) of the original
    const char* end_ = nullptr;
};

} // namespace brenvik
