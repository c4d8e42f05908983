/*
 * Converts object array values between their bytes and the state the array editor holds, and
 * applies the editor's actions to that state. WalkObjectArray is the one parser: it checks each
 * count and size before reporting to a visitor, and DecodeObjectArray plugs in a visitor that
 * collects the parts. OpenObjectArray decodes first and then settles which class template applies;
 * adding, clearing and committing texts change only the array elements, and StoreObjectArray
 * encodes the result into the document. Headers read at opening outlive a clear, because encoding
 * picks headers by element position.
 */
#include "object_array.h"

#include "class_template.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "value_entry.h"

#include <algorithm>
#include <limits>

namespace brenvik {

namespace {

constexpr std::size_t CountFieldSize = 4;
constexpr std::size_t ElementsStart = 1 + CountFieldSize;
// Name index, type index, property word and size: 10 bytes in front of the value bytes.
constexpr std::size_t PropertyFieldsSize = 2 + 2 + 2 + 4;
constexpr std::size_t TrailerSize = 2;
// The fewest bytes an element can take: header, property count and trailer.
constexpr std::size_t SmallestElement = ElementHeaderSize + CountFieldSize + TrailerSize;
// Counts up to this limit survive the casts to int made for row counts and row indices.
constexpr std::uint32_t LargestCount = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void Damaged(const std::string& what) {
    throw Refusal("Damaged object array: " + what);
}

std::string ElementName(std::size_t element) {
    return "element " + std::to_string(element + 1);
}

std::string PropertyName(std::size_t element, std::size_t property) {
    return ElementName(element) + ", property " + std::to_string(property + 1);
}

// Reads the value front to back; every read is checked against the bytes left.
class ValueCursor {
public:
    explicit ValueCursor(ByteView value) : value_(value) {}

    [[nodiscard]] std::size_t Position() const { return position_; }
    [[nodiscard]] std::size_t Left() const { return value_.size() - position_; }
    [[nodiscard]] bool Has(std::size_t count) const { return count <= Left(); }

    // Callers must ask Has(count) first. Taking more than is left would push the position past the
    // end, and Left() would then wrap round to a huge number, so that later checks would pass.
    ByteView Take(std::size_t count) {
        ByteView part = value_.substr(position_, count);
        position_ += count;
        return part;
    }
    std::uint16_t TakeU16() { return ReadU16(Take(2)); }
    std::uint32_t TakeU32() { return ReadU32(Take(4)); }

private:
    ByteView value_;
    std::size_t position_ = 0;
};

void AppendU16(Bytes& out, std::uint16_t value) {
    out += BytesOf(value, 2);
}
void AppendU32(Bytes& out, std::uint32_t value) {
    out += BytesOf(value, 4);
}

} // namespace

ElementHeader MakeElementHeader(ByteView classId) {
    ElementHeader header;
    header.Raw = BytesOf(MadeHeaderWord, 2);
    header.Raw += classId;
    header.Raw += BytesOf(MadeHeaderWord, 2);
    return header;
}

ElementHeader TemplateElementHeader(const StringList& templateLines) {
    // A header of any other length would shift every later byte of the value.
    const std::string line = templateLines.empty() ? std::string() : templateLines.front();
    const Bytes classId = HexDecode(line);
    // The digits are tested on the text itself, so that a line of the right length holding other
    // characters is refused too.
    const bool allDigits =
        std::all_of(line.begin(), line.end(), [](char c) { return HexDigitValue(c) < 16; });
    // Eight digits make 4 bytes, and with the two words around them the header comes to the 8
    // bytes that the walk takes per element.
    if (line.size() != 2 * ClassIdSize || !allDigits)
        throw Refusal("Bad class template: line 1 ('" + line +
                      "') is not a ClassId of 8 hex digits");
    return MakeElementHeader(classId);
}

// Visitor calls are made as the walk goes, so a visitor may already have received earlier elements
// when a later one raises Refusal. A visitor that must not keep half a result has to discard it
// itself.
void WalkObjectArray(ByteView value, ObjectArrayVisitor& visitor) {
    ValueCursor cursor(value);
    if (!cursor.Has(ElementsStart)) Damaged("the element count runs past the end of the value");
    const auto activeFlag = static_cast<std::uint8_t>(cursor.Take(1)[0]);
    const std::uint32_t elementCount = cursor.TakeU32();
    if (elementCount > LargestCount)
        Damaged("the element count " + std::to_string(elementCount) + " is too large");
    // Dividing the bytes left avoids the overflow that multiplying the count could bring. An
    // element takes at least 8 + 4 + 2 = 14 bytes, so a value of 33 bytes, 28 of them after the
    // flag and count, can announce 2 elements but not 3.
    if (elementCount > cursor.Left() / SmallestElement)
        Damaged("the element count " + std::to_string(elementCount) +
                " needs more bytes than the value holds");
    // Called only after the count has passed its checks, so a visitor may allocate for
    // elementCount at once.
    visitor.Begin(activeFlag, elementCount);

    for (std::size_t i = 0; i < elementCount; ++i) {
        if (!cursor.Has(ElementHeaderSize))
            Damaged(ElementName(i) + ", the header runs past the end of the value");
        const ByteView header = cursor.Take(ElementHeaderSize);
        if (!cursor.Has(CountFieldSize))
            Damaged(ElementName(i) + ", the property count runs past the end of the value");
        const std::uint32_t propertyCount = cursor.TakeU32();
        if (propertyCount > LargestCount)
            Damaged(ElementName(i) + ", the property count " + std::to_string(propertyCount) +
                    " is too large");
        // Two bytes are set aside for the trailer; the min keeps the subtraction from wrapping
        // when fewer than two are left. With 22 bytes left, (22 - 2) / 10 allows 2 properties.
        // This counts the fixed fields only, so the value bytes still need their own check for
        // each property.
        if (propertyCount >
            (cursor.Left() - std::min(cursor.Left(), TrailerSize)) / PropertyFieldsSize)
            Damaged(ElementName(i) + ", the property count " + std::to_string(propertyCount) +
                    " needs more bytes than the value holds");
        visitor.Element(i, header, propertyCount);

        for (std::size_t j = 0; j < propertyCount; ++j) {
            // The count check assumed empty values, so earlier properties with data may have used
            // up the room for this one.
            if (!cursor.Has(PropertyFieldsSize))
                Damaged(PropertyName(i, j) + " runs past the end of the value");
            const std::uint16_t nameIndex = cursor.TakeU16();
            const std::uint16_t typeIndex = cursor.TakeU16();
            (void)cursor.TakeU16(); // the property word, rewritten as 30
            const std::uint32_t size = cursor.TakeU32();
            if (size > LargestCount)
                Damaged(PropertyName(i, j) + ", the size " + std::to_string(size) +
                        " is too large");
            if (!cursor.Has(size)) Damaged(PropertyName(i, j) + " runs past the end of the value");
            // Computed before the Take in the call below, since argument evaluation order is not
            // fixed. In the first element the first property's value follows 5 + 8 + 4 + 10 = 27
            // bytes, which gives offset 28.
            const auto offset = static_cast<std::int32_t>(cursor.Position() + 1);
            visitor.Property(i, j, nameIndex, typeIndex, cursor.Take(size), offset);
        }
        if (!cursor.Has(TrailerSize))
            Damaged(ElementName(i) + ", the trailer runs past the end of the value");
        (void)cursor.Take(TrailerSize); // rewritten as 201
    }
}

namespace {

// Builds the editor's state of an array as the walk goes.
class ArrayDecoder : public ObjectArrayVisitor {
public:
    ArrayDecoder(DecodedObjectArray& result, const StringList& stringTable)
        : result_(result), stringTable_(stringTable) {}

    void Begin(std::uint8_t activeFlag, std::uint32_t elementCount) override {
        result_.ActiveFlag = activeFlag;
        result_.HeadersRead.reserve(elementCount);
        // All rows are made here, before the first Element call, so the row pointer kept there is
        // not invalidated by growth.
        result_.ArrayElements.SetRowCount(static_cast<int>(elementCount));
    }

    void Element(std::size_t index, ByteView header, std::uint32_t propertyCount) override {
        // The header view points into the walked value, so its bytes are copied for the result to
        // own.
        result_.HeadersRead.push_back(ElementHeader{Bytes(header)});
        // Only element 0 describes the class. With 2 properties it yields 2 + 2 * 3 = 8 template
        // lines, the last six added by Property.
        if (index == 0) {
            result_.TemplateLines.push_back(HexEncode(result_.HeadersRead[0].ClassId()));
            result_.TemplateLines.push_back(std::to_string(propertyCount));
        }
        // Property writes through this pointer, which relies on the walk reporting an element
        // before its properties.
        row_ = &result_.ArrayElements.Row(static_cast<int>(index));
        row_->resize(propertyCount);
    }

    void Property(std::size_t element, std::size_t index, std::uint16_t nameIndex,
                  std::uint16_t typeIndex, ByteView data, std::int32_t offset) override {
        TProperty& property = (*row_)[index];
        property = TProperty(nameIndex, typeIndex, data, offset);
        if (element == 0) {
            result_.TemplateLines.emplace_back(property.Name(stringTable_));
            result_.TemplateLines.emplace_back(property.TypeName(stringTable_));
            result_.TemplateLines.push_back(HexEncode(property.Data()));
        }
    }

private:
    DecodedObjectArray& result_;
    const StringList& stringTable_;
    TList2D::RowType* row_ = nullptr;
};

} // namespace

// When the walk raises Refusal the partly filled result is destroyed with this call, so callers
// see a complete array or none.
DecodedObjectArray DecodeObjectArray(ByteView value, const StringList& stringTable) {
    DecodedObjectArray result;
    ArrayDecoder decoder(result, stringTable);
    WalkObjectArray(value, decoder);
    return result;
}

// The Offset of a property is not used here, so offsets left over from decoding or from a template
// do no harm. An array without elements gives just 5 bytes, the flag and a zero count, and its
// template lines are not looked at.
Bytes EncodeObjectArray(std::uint8_t activeFlag, const TList2D& elements,
                        const std::vector<ElementHeader>& headersRead,
                        const StringList& templateLines) {
    Bytes out;
    out += static_cast<char>(activeFlag);
    AppendU32(out, static_cast<std::uint32_t>(elements.RowCount()));
    std::optional<ElementHeader> madeHeader;
    for (int i = 0; i < elements.RowCount(); ++i) {
        // Headers go by position, not by the element they were read with. With 2 headers read and
        // 3 elements, elements 0 and 1 take their own and element 2 takes the second again; after
        // a clear, newly added elements start again from the first header.
        if (static_cast<std::size_t>(i) < headersRead.size()) {
            out += headersRead[static_cast<std::size_t>(i)].Raw;
        } else if (!headersRead.empty()) {
            out += headersRead.back().Raw;
        } else {
            if (!madeHeader) madeHeader = TemplateElementHeader(templateLines);
            out += madeHeader->Raw;
        }
        const TList2D::RowType& properties = elements.Row(i);
        AppendU32(out, static_cast<std::uint32_t>(properties.size()));
        for (const TProperty& property : properties) {
            AppendU16(out, property.NameIndex());
            AppendU16(out, property.TypeIndex());
            AppendU16(out, ElementPropertyWord);
            // The size comes from the current data, so a value edited to another length is stored
            // with a matching size.
            AppendU32(out, static_cast<std::uint32_t>(property.Data().size()));
            out += property.Data();
        }
        AppendU16(out, ElementTrailerWord);
    }
    return out;
}

std::vector<ElementPropertyRef> ElementPropertyRows(const TList2D& elements) {
    std::vector<ElementPropertyRef> rows;
    // An element without properties adds no row, so its number is skipped in the result.
    for (int i = 0; i < elements.RowCount(); ++i)
        for (int j = 0; j < static_cast<int>(elements.Row(i).size()); ++j)
            rows.push_back({i, j});
    return rows;
}

std::optional<ElementPropertyRef> ElementPropertyAtRow(const TList2D& elements, int row) {
    if (row < 0) return std::nullopt;
    for (int i = 0; i < elements.RowCount(); ++i) {
        const int count = static_cast<int>(elements.Row(i).size());
        if (row < count) return ElementPropertyRef{i, row};
        // The row becomes relative to the next element. With elements of 2, 0 and 3 properties,
        // row 3 turns into 1, stays 1, and ends as property 1 of element 2.
        row -= count;
    }
    return std::nullopt;
}

std::string ElementKeyPrefix(int element, std::string_view name) {
    std::string prefix = "(";
    prefix += std::to_string(element);
    prefix += ")";
    prefix += name;
    return prefix;
}

ObjectArrayEdit OpenObjectArray(std::string_view typeName, ByteView value,
                                const StringList& stringTable, const DataSearchPath& dataFolders) {
    // Decoding comes before any template access, so a damaged value is refused without a template
    // file being written for it.
    DecodedObjectArray decoded = DecodeObjectArray(value, stringTable);
    ObjectArrayEdit edit;
    edit.ActiveFlag = decoded.ActiveFlag;
    edit.HeadersRead = std::move(decoded.HeadersRead);
    edit.ArrayElements = std::move(decoded.ArrayElements);
    edit.TemplateLines = std::move(decoded.TemplateLines);
    edit.CanAddOrClear = true;
    for (const std::filesystem::path& folder : dataFolders.Folders) {
        edit.TemplatePath = ClassTemplatePath(folder, typeName);
        if (std::optional<StringList> lines = ReadClassTemplate(edit.TemplatePath)) {
            // A template file found on disk wins over the lines derived from element 0, even when
            // the two differ. Its path stays in TemplatePath, and TemplateWritten stays false.
            edit.TemplateLines = std::move(*lines);
            return edit;
        }
    }
    // None yet: a new one goes to the first folder, the one the user may write.
    edit.TemplatePath = ClassTemplatePath(dataFolders.WriteFolder(), typeName);
    // Element 0 is the only source for a new template, so an empty array has nothing to write.
    if (edit.ArrayElements.RowCount() != 0) {
        WriteClassTemplate(edit.TemplatePath, edit.TemplateLines);
        edit.TemplateWritten = true;
    } else {
        edit.CanAddOrClear = false;
        edit.TemplateLines.clear();
    }
    return edit;
}

int AddTemplateElement(ObjectArrayEdit& edit, StringList& stringTable) {
    // Tested ahead of the header check, so that an empty or one-line template is reported as an
    // unknown class rather than as a bad ClassId.
    if (edit.TemplateLines.size() < 2) throw Refusal(UnknownClassMessage);
    if (edit.HeadersRead.empty()) {
        // The rebuild will make this element's header from line 1: refuse a bad one now,
        // before the element exists, rather than at OK.
        (void)TemplateElementHeader(edit.TemplateLines);
    }
    return AppendTemplateElement(edit.ArrayElements, edit.TemplateLines, stringTable);
}

void ClearElements(ObjectArrayEdit& edit) {
    edit.ArrayElements.SetRowCount(0);
}

bool CommitElementText(TemplateDocument& doc, ObjectArrayEdit& edit, int row, std::string_view text,
                       char decimalSeparator) {
    const std::optional<ElementPropertyRef> ref = ElementPropertyAtRow(edit.ArrayElements, row);
    if (!ref) return false;
    // The element's own property is handed over, so the edit state changes at once while the
    // stored array value waits for StoreObjectArray.
    ParseValue(doc, text, edit.ArrayElements.Item(ref->Element, ref->Property), -1,
               decimalSeparator);
    return true;
}

void CommitElementTexts(TemplateDocument& doc, ObjectArrayEdit& edit,
                        const std::vector<std::optional<std::string>>& editedTexts,
                        char decimalSeparator) {
    for (std::size_t row = 0; row < editedTexts.size(); ++row) {
        if (!editedTexts[row]) continue;
        // Rows are tried in ascending order, so once one lies past the last property the later
        // ones do too, and the loop can end.
        if (!CommitElementText(doc, edit, static_cast<int>(row), *editedTexts[row],
                               decimalSeparator))
            return;
    }
}

void StoreObjectArray(TemplateDocument& doc, int classIndex, TProperty& property,
                      const ObjectArrayEdit& edit) {
    // The new bytes are built completely before ReplaceValue is entered, so a Refusal from the
    // encoding leaves the document as it was.
    doc.ReplaceValue(classIndex, property,
                     EncodeObjectArray(edit.ActiveFlag, edit.ArrayElements, edit.HeadersRead,
                                       edit.TemplateLines));
}

} // namespace brenvik
