#include "json/json_export.h"

#include "json/json_form.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "document/text.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brenvik {

using namespace json_form;

namespace {

// From a property's value back to its word.
constexpr std::int64_t PropertyWordBefore =
    layout::PropertyHeaderSize - layout::PropertyWordInRecord;
// The keys of the header runs (by run index).
const char* const HeaderRunKeys[] = {"afterFixedFields", "afterGuid1", "afterGuid2"};
static_assert(layout::AfterFixedFieldsRun == 0 && layout::AfterGuid1Run == 1 &&
              layout::AfterGuid2Run == 2 && layout::HeaderRunCount == 3);

// Where a class's properties begin their lines.
constexpr int PropertyIndent = 6;

// The export's text gathered into large pieces before it goes to the sink: an export of
// hundreds of megabytes must not pay for a call per field.
class JsonOut {
public:
    explicit JsonOut(const TextSink& sink)
        : sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(PieceSize)),
          at_(buffer_.get()) {}
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    JsonOut& operator<<(std::string_view text) {
        if (text.size() > Room()) {
            Flush();
            if (text.size() > PieceSize) {
                sink_(text);
                return *this;
            }
        }
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
        return *this;
    }
    JsonOut& operator<<(char c) {
        if (Room() == 0) Flush();
        *at_++ = c;
        return *this;
    }
    template <std::integral Number>
    requires(!std::same_as<Number, char>) JsonOut& operator<<(Number number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    // bytes as hex digits; the fingerprint (Fnv1a) of the digits written.
    std::uint32_t Hex(ByteView bytes) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        std::uint32_t hash = 2166136261u;
        while (!bytes.empty()) {
            if (Room() < 2) Flush();
            const std::size_t n = std::min(bytes.size(), Room() / 2);
            for (const char c : bytes.substr(0, n)) {
                const auto byte = static_cast<unsigned char>(c);
                at_[0] = Digits[byte >> 4];
                at_[1] = Digits[byte & 15];
                hash = (hash ^ static_cast<unsigned char>(at_[0])) * 16777619u;
                hash = (hash ^ static_cast<unsigned char>(at_[1])) * 16777619u;
                at_ += 2;
            }
            bytes.remove_prefix(n);
        }
        return hash;
    }
    void Flush() {
        if (at_ != buffer_.get())
            sink_(std::string_view(buffer_.get(), static_cast<std::size_t>(at_ - buffer_.get())));
        at_ = buffer_.get();
    }

private:
    static constexpr std::size_t PieceSize = 1 << 16;
    [[nodiscard]] std::size_t Room() const {
        return PieceSize - static_cast<std::size_t>(at_ - buffer_.get());
    }
    const TextSink& sink_;
    std::unique_ptr<char[]> buffer_;
    char* at_;
};

// A UTF-8 text as a JSON string.
void WriteUtf8(JsonOut& out, std::string_view utf8) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    out << '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out << utf8.substr(plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', Digits[c >> 4], Digits[c & 15]};
            out << std::string_view(escape, sizeof escape);
        }
        }
    }
    out << utf8.substr(plain) << '"';
}

// A single-byte text as a JSON string.
void WriteString(JsonOut& out, std::string_view bytes) {
    WriteUtf8(out, Cp1252ToUtf8(bytes));
}

// Eight hex digits.
// Eight hex digits, as a sum holds them.
class Hex8 {
public:
    explicit Hex8(std::uint32_t value) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        for (int k = 7; k >= 0; --k, value >>= 4)
            digits_[k] = Digits[value & 15];
    }
    operator std::string_view() const { // NOLINT(google-explicit-constructor)
        return std::string_view(digits_, sizeof digits_);
    }

private:
    char digits_[8];
};

// Object array values written as their elements, so that a script edits an element's
// property as it edits any other. A value the array layout does not account for exactly, or
// nested deeper than MaxArrayDepth, stays hex as a value of any other type.
class ElementsWriter {
public:
    // A string's JSON text by index ("\"\"" past the table).
    using Quoted = std::function<std::string_view(std::uint16_t index)>;
    // Writes a value's display text as a JSON string; returns the fingerprint of its UTF-8.
    using WriteText =
        std::function<std::uint32_t(JsonOut& out, std::uint16_t typeIndex, ByteView value)>;

    ElementsWriter(JsonOut& out, const StringList& strings, Quoted quoted, WriteText text)
        : out_(out), strings_(strings), quoted_(std::move(quoted)), text_(std::move(text)) {}

    // Writes ", \"activeFlag\": ..., \"elements\": [...], \"afterElements\": ..." in place of
    // the hex, text and sum of a property with that type and value, whose object begins at
    // indent spaces; false, with nothing written, for a value not written so. depth: the
    // array's, 1 for a class's property.
    bool TryWrite(std::uint16_t typeIndex, ByteView value, int indent, int depth = 1) {
        if (depth > MaxArrayDepth || typeIndex >= strings_.size() ||
            !IsObjectArrayType(strings_[typeIndex]))
            return false;
        const std::optional<ObjectArrayView> view = TryDecodeObjectArrayView(value);
        if (!view) return false;
        out_ << ", \"activeFlag\": " << static_cast<int>(view->ActiveFlag) << ", \"elements\": [";
        bool first = true;
        for (const ArrayElementView& element : view->Elements) {
            Line(first ? "\n" : ",\n", indent + 2) << "{\"header\": \"";
            (void)out_.Hex(element.Header);
            out_ << "\", \"properties\": [";
            bool firstProperty = true;
            for (const ArrayPropertyView& property : element.Properties) {
                Line(firstProperty ? "\n" : ",\n", indent + 4);
                WriteProperty(property, indent + 4, depth);
                firstProperty = false;
            }
            if (!element.Properties.empty()) Line("\n", indent + 2);
            out_ << "], \"trailer\": " << element.TrailerWord() << '}';
            first = false;
        }
        if (!view->Elements.empty()) Line("\n", indent);
        out_ << "], \"afterElements\": \"";
        (void)out_.Hex(view->AfterElements());
        out_ << '"';
        return true;
    }

private:
    JsonOut& Line(const char* separator, int indent) {
        static constexpr std::string_view Spaces = "                                ";
        out_ << separator;
        for (; indent > 0; indent -= static_cast<int>(Spaces.size()))
            out_ << Spaces.substr(0, std::min<std::size_t>(Spaces.size(), indent));
        return out_;
    }
    // With the fields of a class's property, in the same order.
    void WriteProperty(const ArrayPropertyView& property, int indent, int depth) {
        out_ << "{\"name\": " << quoted_(property.NameIndex())
             << ", \"type\": " << quoted_(property.TypeIndex())
             << ", \"nameIndex\": " << property.NameIndex()
             << ", \"typeIndex\": " << property.TypeIndex() << ", \"word\": " << property.Word();
        if (!TryWrite(property.TypeIndex(), property.Value(), indent, depth + 1)) {
            out_ << ", \"hex\": \"";
            const std::uint32_t hexSum = out_.Hex(property.Value());
            out_ << "\", \"text\": ";
            const std::uint32_t textSum = text_(out_, property.TypeIndex(), property.Value());
            out_ << ", \"sum\": \"" << Hex8(hexSum) << Hex8(textSum) << '"';
        }
        out_ << '}';
    }

    JsonOut& out_;
    const StringList& strings_;
    Quoted quoted_;
    WriteText text_;
};

std::uint16_t ReadWordAt(ByteView file, std::int64_t at) {
    if (at < 0 || static_cast<std::uint64_t>(at) + 2 > file.size())
        throw DamagedFileError("Damaged template: the file ends at offset " + std::to_string(at));
    return ReadU16(file.substr(static_cast<std::size_t>(at), 2));
}

} // namespace

void ExportTemplate(const TemplateDocument& doc, const ValueSettings& settings,
                    const TextSink& sink) {
    JsonOut out(sink);
    // The JSON is the same text whatever the locale: numbers take a full stop.
    ValueSettings jsonSettings = settings;
    jsonSettings.DecimalSeparator = '.';
    const ValueContext context = ContextFor(jsonSettings, doc);
    // What the document does not keep: the header word, the property words and the section
    // byte, taken from the file's bytes as read.
    const ByteView raw = doc.FileBytes();

    out << "{\n  \"tpleExport\": " << ExportVersion
        << ",\n  \"headerWord\": " << ReadWordAt(raw, layout::HeaderWordAt);
    auto headerRun = [&](int k) {
        out << ",\n  \"" << HeaderRunKeys[k] << "\": \""
            << HexEncode(RunBytes(doc, RunIndexOf(doc, {RunAt(doc, k).Place}))) << '"';
    };
    headerRun(0);
    out << ",\n  \"guid1\": ";
    WriteString(out, HeaderGuidOf(doc, 1));
    headerRun(1);
    out << ",\n  \"guid2\": ";
    WriteString(out, HeaderGuidOf(doc, 2));
    headerRun(2);
    out << ",\n  \"classes\": [";
    std::string text;
    // Names and types repeat: each string's JSON text is made once.
    std::vector<std::string> quotedStrings(StringsOf(doc).size());
    const std::string noString = "\"\"";
    auto quoted = [&](std::uint16_t index) -> const std::string& {
        if (index >= quotedStrings.size()) return noString;
        std::string& text = quotedStrings[index];
        if (text.empty()) {
            std::string piece;
            const TextSink keep = [&](std::string_view part) { piece += part; };
            JsonOut quote(keep);
            WriteString(quote, StringsOf(doc)[index]);
            quote.Flush();
            text = std::move(piece);
        }
        return text;
    };
    // Enum texts come from list files read at every display; within one export the lists
    // stay as they are, so each distinct value is shown once.
    std::unordered_map<std::string, std::string> enumTexts;
    auto valueText = [&](std::string_view type, ByteView value) {
        if (!IsEnumType(type)) return Cp1252ToUtf8(FormatValue(type, value, context));
        std::string key(type);
        key += '\0';
        key += value;
        auto found = enumTexts.find(key);
        if (found == enumTexts.end())
            found =
                enumTexts.emplace(std::move(key), Cp1252ToUtf8(FormatValue(type, value, context)))
                    .first;
        return found->second;
    };
    auto displayText = [&](const TProperty& p) { return valueText(TypeOf(doc, p), ValueOf(p)); };
    ElementsWriter elements(
        out, StringsOf(doc), [&](std::uint16_t index) -> std::string_view { return quoted(index); },
        [&](JsonOut& to, std::uint16_t typeIndex, ByteView value) {
            const std::string utf8 = valueText(StringAt(doc, typeIndex), value);
            WriteUtf8(to, utf8);
            return Fnv1a(utf8);
        });
    // Whether a type index names an object array type, worked out once per index.
    std::vector<std::int8_t> arrayTypes(StringsOf(doc).size(), -1);
    auto arrayType = [&](std::uint16_t typeIndex) {
        if (typeIndex >= arrayTypes.size()) return false;
        std::int8_t& known = arrayTypes[typeIndex];
        if (known < 0) known = IsObjectArrayType(StringsOf(doc)[typeIndex]) ? 1 : 0;
        return known == 1;
    };
    for (int i = 0; i < ClassCount(doc); ++i) {
        out << (i ? ",\n    " : "\n    ") << "{\"name\": ";
        WriteString(out, ClassNameOf(doc, i));
        out << ", \"nameIndex\": " << ClassNameIndex(doc, i)
            << ", \"leadWord\": " << ClassLeadWord(doc, i) << ", \"leadIn\": \""
            << HexEncode(RunBytes(doc, RunIndexOf(doc, {RunPlace::ClassLeadIn, i})))
            << "\", \"properties\": [";
        int j = 0;
        ForEachPropertyOf(doc, i, [&](const TProperty& p) {
            out << (j ? ",\n      " : "\n      ") << "{\"name\": " << quoted(NameIndexOf(p))
                << ", \"type\": " << quoted(TypeIndexOf(p)) << ", \"nameIndex\": " << NameIndexOf(p)
                << ", \"typeIndex\": " << TypeIndexOf(p)
                << ", \"word\": " << ReadWordAt(raw, ValueOffsetOf(p) - PropertyWordBefore);
            if (arrayType(TypeIndexOf(p)) &&
                elements.TryWrite(TypeIndexOf(p), ValueOf(p), PropertyIndent)) {
                out << '}';
                ++j;
                return;
            }
            text = displayText(p);
            out << ", \"hex\": \"";
            const std::uint32_t hexSum = out.Hex(ValueOf(p));
            out << "\", \"text\": ";
            WriteUtf8(out, text);
            out << ", \"sum\": \"" << Hex8(hexSum) << Hex8(Fnv1a(text)) << "\"}";
            ++j;
        });
        const ByteView tail = RunBytes(doc, RunIndexOf(doc, {RunPlace::ClassTail, i}));
        out << (PropertyCount(doc, i) ? "\n    ]" : "]") << ", \"tail\": \"" << HexEncode(tail)
            << '"';
        // A block size that is not the length of the block's content is kept as read.
        const std::int64_t content = ClassContentSize(doc, i);
        const std::int32_t blockSize = doc.ClassHeaders[static_cast<std::size_t>(i)].BlockSize;
        if (blockSize != content)
            out << ", \"blockSize\": " << blockSize << ", \"contentSize\": " << content;
        out << '}';
    }
    out << (ClassCount(doc) ? "\n  ]" : "]") << ",\n  \"beforeStrings\": \""
        << HexEncode(RunBytes(doc, RunIndexOf(doc, {RunPlace::BeforeStrings}))) << '"';

    const std::int64_t section = StringSectionOffset(doc);
    if (section < 0 ||
        static_cast<std::uint64_t>(section + layout::StringCountInSection) > raw.size())
        throw DamagedFileError("Damaged template: the string section ends early");
    const char sectionByte = raw[static_cast<std::size_t>(section + layout::SectionByteInSection)];
    out << ",\n  \"sectionByte\": " << static_cast<int>(static_cast<unsigned char>(sectionByte))
        << ",\n  \"strings\": [";
    const StringList& strings = StringsOf(doc);
    for (std::size_t k = 0; k < strings.size(); ++k) {
        out << (k ? ",\n    " : "\n    ");
        WriteString(out, strings[k]);
    }
    const ByteView trailing = RunBytes(doc, RunIndexOf(doc, {RunPlace::AfterStrings}));
    out << (strings.empty() ? "]" : "\n  ]") << ",\n  \"trailing\": \"" << HexEncode(trailing)
        << "\"\n}\n";
    out.Flush();
}

} // namespace brenvik
