#include "template_encoder.h"

#include "little_endian.h"

#include <cstring>

namespace brenvik {

using namespace layout;

namespace {

std::array<char, 2> U16(std::uint16_t value) {
    std::array<char, 2> bytes{};
    StoreU16(bytes.data(), value);
    return bytes;
}

std::array<char, 4> U32(std::uint32_t value) {
    std::array<char, 4> bytes{};
    StoreU32(bytes.data(), value);
    return bytes;
}

template <std::size_t N> ByteView View(const std::array<char, N>& bytes) {
    return ByteView(bytes.data(), N);
}

// at + offset, or -1 when at is.
std::int64_t After(std::int64_t at, std::int64_t offset) {
    return at < 0 ? -1 : at + offset;
}

} // namespace

std::array<char, PropertyHeaderSize> PropertyRecordHeader(std::uint16_t nameIndex,
                                                          std::uint16_t typeIndex,
                                                          std::uint16_t word, std::int32_t size) {
    std::array<char, PropertyHeaderSize> header{};
    StoreU16(header.data(), nameIndex);
    StoreU16(header.data() + PropertyTypeInRecord, typeIndex);
    StoreU16(header.data() + PropertyWordInRecord, word);
    StoreI32(header.data() + PropertySizeInRecord, size);
    return header;
}

TemplateEncoder::TemplateEncoder(FileWriter& out, ByteView original)
    : out_(out), original_(original) {}

void TemplateEncoder::Header(const HeaderFields& fields) {
    const bool read = !original_.empty();
    Field(ByteView(Magic, MagicSize), read ? 0 : -1);
    Field(View(U16(fields.Word)), read ? HeaderWordAt : -1);
    Field(View(U32(static_cast<std::uint32_t>(fields.StringTableOffset))),
          read ? StringTableOffsetAt : -1);
    Copy(fields.Runs[AfterFixedFieldsRun]);
    Field(fields.Guid1);
    Copy(fields.Runs[AfterGuid1Run]);
    Field(fields.Guid2);
    Copy(fields.Runs[AfterGuid2Run]);
    Field(View(U32(static_cast<std::uint32_t>(fields.ClassCount))));
}

void TemplateEncoder::ClassEntry(const ClassEntryFields& fields, std::int64_t at) {
    Field(View(U16(fields.LeadWord)), at);
    Field(View(U16(fields.NameIndex)), After(at, 2));
    Field(View(U32(static_cast<std::uint32_t>(fields.BlockSize))), After(at, 4));
    Copy(fields.LeadIn);
    Field(View(U32(static_cast<std::uint32_t>(fields.PropertyCount))),
          After(at, PropertyCountInEntry));
}

void TemplateEncoder::Property(std::uint16_t nameIndex, std::uint16_t typeIndex,
                               std::uint16_t word, ByteView value) {
    Field(View(PropertyRecordHeader(nameIndex, typeIndex, word,
                                    static_cast<std::int32_t>(value.size()))));
    Copy(value);
}

void TemplateEncoder::Property(const TProperty& property, std::uint16_t word) {
    const ByteView data = property.Data();
    if (property.Word() == word) {
        // The record as it stands is what is written.
        Copy(ByteView(property.Record(), PropertyHeaderSize + data.size()));
        return;
    }
    Property(property.NameIndex(), property.TypeIndex(), word, data);
}

void TemplateEncoder::Records(ByteView records) {
    Copy(records);
}

void TemplateEncoder::ClassEnd(ByteView tail) {
    Copy(tail);
    Field(View(U32(ClassEndMarker)));
}

void TemplateEncoder::StringSection(const StringSectionFields& fields, std::int64_t at) {
    Copy(fields.BeforeStrings);
    const StringList& strings = *fields.Strings;
    Field(View(U32(StringSectionMarker)), at);
    Field(ByteView(reinterpret_cast<const char*>(&fields.SectionByte), 1),
          After(at, SectionByteInSection));
    Field(View(U32(static_cast<std::uint32_t>(strings.size()))), After(at, StringCountInSection));
    // Where the original holds the string of the same index, walked along its length fields.
    std::int64_t source = After(at, StringsInSection);
    const auto size = static_cast<std::int64_t>(original_.size());
    for (const std::string& text : strings) {
        if (source < 0 || source + 2 > size) source = -1;
        Field(View(U16(static_cast<std::uint16_t>(text.size()))), source);
        Field(text, After(source, 2));
        if (source >= 0) source += 2 + LoadU16(original_.data() + source);
    }
    Copy(fields.Trailer);
}

void TemplateEncoder::Finish() {
    if (begin_ != end_) out_.Write(ByteView(begin_, static_cast<std::size_t>(end_ - begin_)));
    begin_ = end_ = nullptr;
}

void TemplateEncoder::Copy(ByteView bytes) {
    if (bytes.empty()) return;
    if (!InOriginal(bytes.data(), bytes.size())) {
        Put(bytes);
    } else if (bytes.data() == end_) {
        end_ += bytes.size();
    } else {
        Finish();
        begin_ = bytes.data();
        end_ = begin_ + bytes.size();
    }
}

void TemplateEncoder::Field(ByteView bytes, std::int64_t at) {
    const char* source = end_;
    if (at >= 0)
        source = at <= static_cast<std::int64_t>(original_.size()) ? original_.data() + at
                                                                    : nullptr;
    if (source != nullptr && InOriginal(source, bytes.size()) &&
        std::memcmp(source, bytes.data(), bytes.size()) == 0) {
        Copy(ByteView(source, bytes.size()));
        return;
    }
    Put(bytes);
}

void TemplateEncoder::Put(ByteView bytes) {
    Finish();
    out_.Write(bytes);
}

bool TemplateEncoder::InOriginal(const char* p, std::size_t n) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto lo = reinterpret_cast<std::uintptr_t>(original_.data());
    return !original_.empty() && at >= lo && at - lo <= original_.size() &&
           n <= original_.size() - (at - lo);
}

} // namespace brenvik
