/*
 * Turns an object array value into rows that can be edited and rebuilds the bytes from them.
 * OpenObjectArray creates the state that the add, clear, commit and store functions then work on,
 * and StoreObjectArray hands the rebuilt value to the document. Headers are kept in a list beside
 * the rows and matched by index, so the rows can shrink or grow without losing them. The template
 * lines describe one element and serve both for adding elements and, when no header was read, for
 * making one.
 */
#include "object_array.h"

#include "class_template.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "value_entry.h"

#include <algorithm>
#include <limits>

namespace brenvik {

// The length of classId is not checked here: the result has the required 8 bytes (2 + 4 + 2) only
// when the caller passes exactly ClassIdSize bytes.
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
    const bool allDigits =
        std::all_of(line.begin(), line.end(), [](char c) { return HexDigitValue(c) < 16; });
    // Both tests are needed: the length rejects an empty template or trailing blanks, and the
    // digit test rejects eight characters that are not hex. The decoded ClassId is used only after
    // both pass.
    if (line.size() != 2 * ClassIdSize || !allDigits)
        throw Refusal("Bad class template: line 1 ('" + line +
                      "') is not a ClassId of 8 hex digits");
    return MakeElementHeader(classId);
}

DecodedObjectArray DecodeObjectArray(ByteView value, const StringList& stringTable) {
    const ObjectArrayView view = DecodeObjectArrayView(value);
    DecodedObjectArray result;
    result.ActiveFlag = view.ActiveFlag;
    result.HeadersRead.reserve(view.Elements.size());
    // The rows must exist before the loop asks for them by index.
    result.ArrayElements.SetRowCount(static_cast<int>(view.Elements.size()));
    for (std::size_t i = 0; i < view.Elements.size(); ++i) {
        const ArrayElementView& element = view.Elements[i];
        result.HeadersRead.push_back(ElementHeader{Bytes(element.Header)});
        // Element 0 alone supplies the template. Its lines are the ClassId, the property count and
        // three lines per property, so an element with 2 properties gives 2 + 3 * 2 = 8 lines.
        if (i == 0) {
            result.TemplateLines.push_back(HexEncode(element.ClassId()));
            result.TemplateLines.push_back(std::to_string(element.Properties.size()));
        }
        TList2D::RowType& row = result.ArrayElements.Row(static_cast<int>(i));
        row.reserve(element.Properties.size());
        for (const ArrayPropertyView& read : element.Properties) {
            // Offsets in the editor count from 1.
            const TProperty& property =
                row.emplace_back(read.NameIndex(), read.TypeIndex(), read.Value(),
                                 static_cast<std::int32_t>(read.ValueAt() + 1));
            if (i == 0) {
                // The template stores names as text, not as indexes, since an index has meaning
                // only together with its string table.
                result.TemplateLines.emplace_back(property.Name(stringTable));
                result.TemplateLines.emplace_back(property.TypeName(stringTable));
                result.TemplateLines.push_back(HexEncode(property.Data()));
            }
        }
    }
    return result;
}

Bytes EncodeObjectArray(std::uint8_t activeFlag, const TList2D& elements,
                        const std::vector<ElementHeader>& headersRead,
                        const StringList& templateLines) {
    Bytes out = EncodeArrayStart(activeFlag, static_cast<std::uint32_t>(elements.RowCount()));
    std::optional<ElementHeader> madeHeader;
    std::vector<ArrayPropertyFields> fields;
    for (int i = 0; i < elements.RowCount(); ++i) {
        // With 2 headers read and 4 rows, rows 0 and 1 take their own headers and rows 2 and 3
        // both take header 1.
        const ElementHeader* header = nullptr;
        if (static_cast<std::size_t>(i) < headersRead.size()) {
            header = &headersRead[static_cast<std::size_t>(i)];
        } else if (!headersRead.empty()) {
            header = &headersRead.back();
        } else {
            if (!madeHeader) madeHeader = TemplateElementHeader(templateLines);
            header = &*madeHeader;
        }
        fields.clear();
        for (const TProperty& property : elements.Row(i))
            fields.push_back(
                {property.NameIndex(), property.TypeIndex(), ElementPropertyWord, property.Data()});
        out += EncodeArrayElement(header->Raw, fields, ElementTrailerWord);
    }
    return out;
}

// Uses the same order as ElementPropertyAtRow, so entry r here equals that function's answer for
// row r. An element without properties contributes no row.
std::vector<ElementPropertyRef> ElementPropertyRows(const TList2D& elements) {
    std::vector<ElementPropertyRef> rows;
    for (int i = 0; i < elements.RowCount(); ++i)
        for (int j = 0; j < static_cast<int>(elements.Row(i).size()); ++j)
            rows.push_back({i, j});
    return rows;
}

std::optional<ElementPropertyRef> ElementPropertyAtRow(const TList2D& elements, int row) {
    // A negative row would pass the row < count test below and be returned as a negative property
    // index.
    if (row < 0) return std::nullopt;
    for (int i = 0; i < elements.RowCount(); ++i) {
        const int count = static_cast<int>(elements.Row(i).size());
        if (row < count) return ElementPropertyRef{i, row};
        // Makes row relative to the next element. With property counts 3, 0 and 2, row 3 becomes
        // 0, passes over the empty element and ends as element 2, property 0.
        row -= count;
    }
    return std::nullopt;
}

// Element 2 with the name "Range" gives "(2)Range"; the number is written as passed in.
std::string ElementKeyPrefix(int element, std::string_view name) {
    std::string prefix = "(";
    prefix += std::to_string(element);
    prefix += ")";
    prefix += name;
    return prefix;
}

ObjectArrayEdit OpenObjectArray(std::string_view typeName, ByteView value,
                                const StringList& stringTable, const DataSearchPath& dataFolders) {
    // Decoding comes first, so a damaged value is refused before any template file is read or
    // written.
    DecodedObjectArray decoded = DecodeObjectArray(value, stringTable);
    ObjectArrayEdit edit;
    edit.ActiveFlag = decoded.ActiveFlag;
    edit.HeadersRead = std::move(decoded.HeadersRead);
    edit.ArrayElements = std::move(decoded.ArrayElements);
    edit.TemplateLines = std::move(decoded.TemplateLines);
    edit.CanAddOrClear = true;
    for (const std::filesystem::path& folder : dataFolders.Folders) {
        // Assigned before the read, so that when a template is found the path names the file it
        // came from.
        edit.TemplatePath = ClassTemplatePath(folder, typeName);
        if (std::optional<StringList> lines = ReadClassTemplate(edit.TemplatePath)) {
            // The file's lines replace those made from element 0, even where the two differ.
            edit.TemplateLines = std::move(*lines);
            return edit;
        }
    }
    // None yet: a new one goes to the first folder, the one the user may write.
    edit.TemplatePath = ClassTemplatePath(dataFolders.WriteFolder(), typeName);
    // Element 0 can serve as the template only if there is one; its lines are already in
    // TemplateLines from the decoding.
    if (edit.ArrayElements.RowCount() != 0) {
        WriteClassTemplate(edit.TemplatePath, edit.TemplateLines);
        edit.TemplateWritten = true;
    } else {
        // With neither a file nor an element to learn the class from, nothing could be added;
        // AddTemplateElement refuses such an empty template too.
        edit.CanAddOrClear = false;
        edit.TemplateLines.clear();
    }
    return edit;
}

int AddTemplateElement(ObjectArrayEdit& edit, StringList& stringTable) {
    // Two lines, the ClassId and the property count, are the least a template can have.
    if (edit.TemplateLines.size() < 2) throw Refusal(UnknownClassMessage);
    if (edit.HeadersRead.empty()) {
        // The rebuild will make this element's header from line 1: refuse a bad one now,
        // before the element exists, rather than at OK.
        (void)TemplateElementHeader(edit.TemplateLines);
    }
    return AppendTemplateElement(edit.ArrayElements, edit.TemplateLines, stringTable);
}

void ClearElements(ObjectArrayEdit& edit) {
    // HeadersRead is left alone on purpose of the rebuild: elements added afterwards take those
    // headers again by index.
    edit.ArrayElements.SetRowCount(0);
}

bool CommitElementText(TemplateDocument& doc, ObjectArrayEdit& edit, int row, std::string_view text,
                       char decimalSeparator) {
    const std::optional<ElementPropertyRef> ref = ElementPropertyAtRow(edit.ArrayElements, row);
    if (!ref) return false;
    // Changes the property inside edit; the array's own value in the document is replaced later,
    // by StoreObjectArray.
    ParseValue(doc, text, edit.ArrayElements.Item(ref->Element, ref->Property), -1,
               decimalSeparator);
    return true;
}

void CommitElementTexts(TemplateDocument& doc, ObjectArrayEdit& edit,
                        const std::vector<std::optional<std::string>>& editedTexts,
                        char decimalSeparator) {
    for (std::size_t row = 0; row < editedTexts.size(); ++row) {
        if (!editedTexts[row]) continue;
        // Rows are numbered without gaps, so once one lies past the last property every later one
        // does too, and the loop can end.
        if (!CommitElementText(doc, edit, static_cast<int>(row), *editedTexts[row],
                               decimalSeparator))
            return;
    }
}

void StoreObjectArray(TemplateDocument& doc, int classIndex, TProperty& property,
                      const ObjectArrayEdit& edit) {
    // The new bytes are built completely before ReplaceValue is called, so a Refusal from
    // EncodeObjectArray leaves the stored value as it was.
    doc.ReplaceValue(classIndex, property,
                     EncodeObjectArray(edit.ActiveFlag, edit.ArrayElements, edit.HeadersRead,
                                       edit.TemplateLines));
}

} // namespace brenvik
