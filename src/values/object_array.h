#pragma once
// The array editor's side of object array values (their layout is document/
// object_array_codec.h's): decoding into the rows the editor shows, rebuilding a value from
// what it holds, and its class templates.

#include "document/bytes.h"
#include "document/document.h"
#include "document/object_array_codec.h"
#include "document/text.h"
#include "values/data_folders.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

inline constexpr std::size_t ElementHeaderSize = array_layout::ElementHeaderSize;
inline constexpr std::size_t ClassIdSize = array_layout::ClassIdSize;
// What the editor writes for the words it does not interpret when it rebuilds a value.
inline constexpr std::uint16_t ElementPropertyWord = 30;
inline constexpr std::uint16_t ElementTrailerWord = 201;
// The words around the ClassId of a header made from a class template.
inline constexpr std::uint16_t MadeHeaderWord = 201;

// An element's 8 header bytes, written back exactly as read: a word, the ClassId, a word.
struct ElementHeader {
    Bytes Raw; // always ElementHeaderSize bytes

    [[nodiscard]] ByteView ClassId() const { return ByteView(Raw).substr(2, ClassIdSize); }
    friend bool operator==(const ElementHeader&, const ElementHeader&) = default;
};

// The header of an element made from a class template: 201, the ClassId, 201.
[[nodiscard]] ElementHeader MakeElementHeader(ByteView classId);
// The header made from line 1 of a class template; Refusal when that line is not a ClassId
// of 8 hex digits.
[[nodiscard]] ElementHeader TemplateElementHeader(const StringList& templateLines);

struct DecodedObjectArray {
    std::uint8_t ActiveFlag = 0;
    std::vector<ElementHeader> HeadersRead;
    TList2D ArrayElements; // Offset of each property: 1-based position of its value bytes
    // Made from element 0: ClassId in hex, property count, then name, type name and hex
    // value per property. Empty when the value has no elements.
    StringList TemplateLines;
};

// Decodes an object array value. Names and type names are looked up in stringTable (empty
// when the index is not below its count). A value whose counts or sizes announce more
// bytes than it holds, or a count of 2^31 or more, raises Refusal naming the element and
// the field; bytes after the last trailer are ignored.
[[nodiscard]] DecodedObjectArray DecodeObjectArray(ByteView value, const StringList& stringTable);

// The value rebuilt from the editor's state: the flag, the element count, then per element
// its header (header i of headersRead, the last one read for elements beyond them, or one
// made from line 1 of templateLines when none was read), its properties with the property
// word 30 and the byte count of Data as size, and the trailer 201. Raises Refusal when a
// header must be made from a template line 1 that is not a 4-byte ClassId.
[[nodiscard]] Bytes EncodeObjectArray(std::uint8_t activeFlag, const TList2D& elements,
                                      const std::vector<ElementHeader>& headersRead,
                                      const StringList& templateLines);

// Where a grid row of the array editor points: data row r (from 0, under the title row)
// belongs to the r-th property counted over all elements in order.
struct ElementPropertyRef {
    int Element = 0;
    int Property = 0;
};
[[nodiscard]] std::vector<ElementPropertyRef> ElementPropertyRows(const TList2D& elements);
[[nodiscard]] std::optional<ElementPropertyRef> ElementPropertyAtRow(const TList2D& elements,
                                                                     int row);

// "(" element ")" name: the key prefix of an element property's grid row.
[[nodiscard]] std::string ElementKeyPrefix(int element, std::string_view name);

// Everything the array editor holds while it edits one value. Each opening makes its own,
// so a nested array gets an editor state independent of the outer one.
struct ObjectArrayEdit {
    std::uint8_t ActiveFlag = 0;
    std::vector<ElementHeader> HeadersRead;
    TList2D ArrayElements;
    StringList TemplateLines;
    std::filesystem::path TemplatePath;
    bool TemplateWritten = false; // this opening wrote the class template
    bool CanAddOrClear = false;   // the state of Add and Clear
};

// The opening of the array editor up to showing it: decodes the value (Refusal for a
// damaged one), then reads the class template from the first data folder that has it, or
// writes it from element 0 into the first data folder when the value has elements
// (creating the folders), or else leaves the editor with no template and Add and Clear
// disabled. File errors raise IoError; the value is never touched.
[[nodiscard]] ObjectArrayEdit OpenObjectArray(std::string_view typeName, ByteView value,
                                              const StringList& stringTable,
                                              const DataSearchPath& dataFolders);

// Add: appends one element made from the editor's template lines (see
// AppendTemplateElement) and returns its index. Raises Refusal("Unknown class!") when the
// template has fewer than 2 lines.
int AddTemplateElement(ObjectArrayEdit& edit, StringList& stringTable);

// Clear (after the user's Yes): no elements. Template lines, headers read and the state of
// Add and Clear stay.
void ClearElements(ObjectArrayEdit& edit);

// Applies text to the element property shown in grid row `row` (rows count the element
// properties in order) through ParseValue with class index -1. False when no property has
// that row. A refused text raises its ConversionError.
bool CommitElementText(TemplateDocument& doc, ObjectArrayEdit& edit, int row, std::string_view text,
                       char decimalSeparator);

// Applies the value texts of the rows the user edited, in row order; a row given as nullopt
// was not edited and keeps its bytes as read, however unusual they are. Stops at the first
// refused text with its ConversionError; the rows before it keep their new values.
void CommitElementTexts(TemplateDocument& doc, ObjectArrayEdit& edit,
                        const std::vector<std::optional<std::string>>& editedTexts,
                        char decimalSeparator);

// Rebuilds the value from the editor's state and stores it through ReplaceValue.
void StoreObjectArray(TemplateDocument& doc, int classIndex, TProperty& property,
                      const ObjectArrayEdit& edit);

} // namespace brenvik
