#pragma once
// The byte layout of an object array value, owned here alone: an active flag, an element
// count, then per element an 8-byte header, a property count, property records laid out as a
// class's are, and a 16-bit trailer. A view decodes a value without copying anything of it;
// the encoder writes a value back from a view and what was changed in it, copying every byte
// no change touched as it was read.

#include "bytes.h"
#include "document.h"
#include "little_endian.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {

namespace array_layout {
inline constexpr std::size_t FlagSize = 1;
inline constexpr std::size_t CountSize = 4; // the element count, a property count
inline constexpr std::size_t ElementsStart = FlagSize + CountSize;
inline constexpr std::size_t ElementHeaderSize = 8; // a word, the ClassId, a word
inline constexpr std::size_t ClassIdInHeader = 2;
inline constexpr std::size_t ClassIdSize = 4;
inline constexpr std::size_t TrailerSize = 2;
// A property record, laid out as a class's is (name index, type index, word, size, value).
inline constexpr auto PropertyFieldsSize = static_cast<std::size_t>(layout::PropertyHeaderSize);
inline constexpr auto PropertyTypeInRecord = static_cast<std::size_t>(layout::PropertyTypeInRecord);
inline constexpr auto PropertyWordInRecord = static_cast<std::size_t>(layout::PropertyWordInRecord);
inline constexpr auto PropertySizeInRecord = static_cast<std::size_t>(layout::PropertySizeInRecord);
// The fewest bytes an element takes: its header, its property count and its trailer.
inline constexpr std::size_t SmallestElement = ElementHeaderSize + CountSize + TrailerSize;
// Counts and sizes from 2^31 on are refused.
inline constexpr std::uint32_t LargestCount = 0x7FFFFFFF;
} // namespace array_layout

// How deep arrays inside array elements are followed: a deeper one is taken as a value only,
// so that a crafted value cannot exhaust the stack.
inline constexpr int MaxNestedArrays = 32;

// One property record of an element, in the value's bytes.
class ArrayPropertyView {
public:
    ArrayPropertyView(ByteView record, std::size_t valueAt) : record_(record), valueAt_(valueAt) {}

    [[nodiscard]] std::uint16_t NameIndex() const { return LoadU16(record_.data()); }
    [[nodiscard]] std::uint16_t TypeIndex() const {
        return LoadU16(record_.data() + array_layout::PropertyTypeInRecord);
    }
    [[nodiscard]] std::uint16_t Word() const {
        return LoadU16(record_.data() + array_layout::PropertyWordInRecord);
    }
    [[nodiscard]] ByteView Value() const {
        return record_.substr(array_layout::PropertyFieldsSize);
    }
    // The whole record, fields and value.
    [[nodiscard]] ByteView Record() const { return record_; }
    // Where the value begins in the array value, counted from 0.
    [[nodiscard]] std::size_t ValueAt() const { return valueAt_; }

private:
    ByteView record_;
    std::size_t valueAt_;
};

struct ArrayElementView {
    ByteView Header; // array_layout::ElementHeaderSize bytes
    std::vector<ArrayPropertyView> Properties;
    ByteView Trailer;    // array_layout::TrailerSize bytes
    ByteView Span;       // the whole element, from its header to its trailer
    std::size_t At = 0;  // where the element begins in the value
    std::size_t End = 0; // just after its trailer

    [[nodiscard]] ByteView ClassId() const {
        return Header.substr(array_layout::ClassIdInHeader, array_layout::ClassIdSize);
    }
    [[nodiscard]] std::uint16_t TrailerWord() const { return LoadU16(Trailer.data()); }
};

// A decoded object array value. It points into the bytes it was decoded from, which must
// outlive it.
struct ObjectArrayView {
    ByteView Value;
    std::uint8_t ActiveFlag = 0;
    std::vector<ArrayElementView> Elements;
    std::size_t ElementsEnd = 0; // just after the last trailer

    // What follows the last element; no reader interprets it.
    [[nodiscard]] ByteView AfterElements() const { return Value.substr(ElementsEnd); }
};

// Decodes value, checking every count and size against the bytes that are there before
// anything is allocated for it. A value the layout does not account for (a count or size
// that runs past its end, one of 2^31 or more) raises Refusal("Damaged object array: " and
// what and where, elements and properties counted from 1).
[[nodiscard]] ObjectArrayView DecodeObjectArrayView(ByteView value);
// The same without the exception: nullopt, and why (the message) when asked.
[[nodiscard]] std::optional<ObjectArrayView> TryDecodeObjectArrayView(ByteView value,
                                                                      std::string* why = nullptr);
// A view of bytes that are gone at the end of the call is no view: refused at compile time.
ObjectArrayView DecodeObjectArrayView(Bytes&& value) = delete;
std::optional<ObjectArrayView> TryDecodeObjectArrayView(Bytes&& value,
                                                        std::string* why = nullptr) = delete;

// A property record laid out anew.
struct ArrayPropertyFields {
    std::uint16_t NameIndex = 0;
    std::uint16_t TypeIndex = 0;
    std::uint16_t Word = 0;
    ByteView Value;
};
// An element laid out anew: the header, the property count, the records, the trailer.
[[nodiscard]] Bytes EncodeArrayElement(ByteView header,
                                       const std::vector<ArrayPropertyFields>& properties,
                                       std::uint16_t trailerWord);
// The flag and the element count that begin a value laid out anew; its elements follow.
[[nodiscard]] Bytes EncodeArrayStart(std::uint8_t activeFlag, std::uint32_t elementCount);

// One element of a value being written back: an element of the original view, some of whose
// property values are replaced (by property index, ascending), or an element laid out anew.
struct ArrayElementEdit {
    const ArrayElementView* Original = nullptr;
    std::vector<std::pair<std::size_t, Bytes>> NewValues;
    Bytes Made; // when Original is null: EncodeArrayElement's bytes
};

// The value original with elements as given, in order, and the active flag: every byte of an
// original element that no change touches (its header, its records' words, its trailer) is
// copied as read, a replaced value gets its new size, and the bytes after the last element
// stay.
[[nodiscard]] Bytes EncodeObjectArray(const ObjectArrayView& original, std::uint8_t activeFlag,
                                      const std::vector<ArrayElementEdit>& elements);
// The same with the elements as they are and only some values replaced.
struct ArrayValueChange {
    std::size_t Element = 0;
    std::size_t Property = 0;
    Bytes Value;
};
[[nodiscard]] Bytes ReplaceArrayValues(const ObjectArrayView& original,
                                       const std::vector<ArrayValueChange>& changes);

} // namespace brenvik
