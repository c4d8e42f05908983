// Value entry for every grid-editable type on any text: a text is either refused with a
// conversion error or gives bytes of the type's length, which display and entry then keep;
// the size bookkeeping follows the change of length. tple's stricter entry takes a subset of
// those texts and stores them alike.

#include "document/codecs.h"
#include "document/errors.h"
#include "fuzz_inputs.h"
#include "fuzz_support.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace brenvik;

std::size_t ExpectedLength(std::string_view type) {
    if (type == "bool") return 1;
    if (type == "int" || type == "long" || type == "float") return 4;
    return 6; // enum: C9 00 and the number
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto type = fuzzing::EditableTypes[data[0] % fuzzing::EditableTypes.size()];
    const char separator = (data[0] & fuzzing::CommaSeparatorBit) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto strings = fuzzing::FuzzStringTable();
    ValueContext context;
    context.StringTable = &strings;
    context.DataFolders = fuzzing::ScratchFolder() / "no-data"; // no enum list: bare numbers
    context.DecimalSeparator = separator;

    // tple's entry takes what the grid's takes, but a bool only as "true" or "false".
    std::optional<Bytes> typed;
    try {
        typed = EncodeTypedText(type, text, separator);
        FUZZ_CHECK(type != "bool" || text == "true" || text == "false",
                   "tple took the bool text '" + std::string(text) + "'");
    } catch (const ConversionError& error) {
        FUZZ_CHECK(*error.what() != '\0', "a refusal must say why");
    }

    std::optional<Bytes> bytes;
    try {
        bytes = EncodeValueText(type, text, separator);
    } catch (const ConversionError& error) {
        FUZZ_CHECK(*error.what() != '\0', "a refusal must say why");
        FUZZ_CHECK(!typed, "tple took a text the grid refuses");
        return 0;
    }
    FUZZ_CHECK(!typed || typed == bytes, "tple and the grid stored the same text differently");
    FUZZ_CHECK(bytes.has_value(), "a grid-editable type must be encoded");
    FUZZ_CHECK(bytes->size() == ExpectedLength(type),
               std::string(type) + " gave " + std::to_string(bytes->size()) + " bytes");

    if (type == "bool") {
        FUZZ_CHECK((*bytes)[0] == (text == "false" ? '\0' : '\1'), "bool is 00 only for false");
    } else if (type == "float") {
        const float value = ReadFloat(*bytes);
        FUZZ_CHECK(std::isfinite(value), "a float text must give a finite number");
        // What the display shows comes back with the same bits (negative zero becomes zero).
        const auto shown = FormatValue(type, *bytes, context);
        const auto back = EncodeValueText(type, shown, separator);
        const Bytes expected = (value == 0.0f) ? BytesOf(0.0f) : *bytes;
        FUZZ_CHECK(back == expected, "float " + shown + " did not come back with the same bits");
    } else {
        if (type != "int" && type != "long")
            FUZZ_CHECK(bytes->substr(0, 2) == Bytes("\xC9\x00", 2), "an enum value starts C9 00");
        const auto shown = FormatValue(type, *bytes, context);
        const auto back = EncodeValueText(type, shown, separator);
        FUZZ_CHECK(back == bytes, std::string(type) + " " + shown + " did not come back");
    }

    // The same text through ParseValue keeps the document's size fields consistent.
    TemplateDocument doc;
    doc.StringTable = strings;
    doc.ClassHeaders.push_back({100, 0, 1});
    doc.StringTableOffset = 1000;
    doc.ClassProperties.SetRowCount(1);
    doc.ClassProperties.SetColCount(0, 1);
    doc.StringTable.emplace_back(type);
    auto& property = doc.ClassProperties.Item(0, 0);
    property = TProperty(0, static_cast<std::uint16_t>(doc.StringTable.size() - 1),
                         Bytes(static_cast<std::size_t>(data[0] % 9), 'x'));
    const auto oldSize = property.Size();
    ParseValue(doc, text, property, 0, separator);
    FUZZ_CHECK(property.Data() == *bytes, "ParseValue must store what EncodeValueText gives");
    const auto delta = property.Size() - oldSize;
    FUZZ_CHECK(doc.ClassHeaders[0].BlockSize == 100 + delta &&
                   doc.StringTableOffset == 1000 + delta,
               "the size fields must follow the change of length");
    return 0;
}
