#include "json/json_export.h"

#include "json/json_form.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "document/text.h"
#include "listing/listing_stretches.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brenvik {

using namespace json_form;

namespace {

// From a property's value back to its word.
constexpr std::int64_t PropertyWordBefore =
    layout::PropertyHeaderSize - layout::PropertyWordInRecord;
// A quarter of a megabyte of JSON, about: the stretches waiting for their turn stay small
// beside the template.
constexpr std::int64_t PropertiesPerStretch = 1500;
// The keys of the header runs (by run index).
const char* const HeaderRunKeys[] = {"afterFixedFields", "afterGuid1", "afterGuid2"};
static_assert(layout::AfterFixedFieldsRun == 0 && layout::AfterGuid1Run == 1 &&
              layout::AfterGuid2Run == 2 && layout::HeaderRunCount == 3);

// Where a class's properties begin their lines.
constexpr int PropertyIndent = 6;

// The export's text as it is made: a stretch of classes, or the parts around them.
class JsonText {
public:
    explicit JsonText(ListingText& out) : out_(out) {}

    JsonText& operator<<(std::string_view text) {
        out_ += text;
        return *this;
    }
    JsonText& operator<<(char c) {
        out_ += c;
        return *this;
    }
    template <std::integral Number>
    requires(!std::same_as<Number, char>) JsonText& operator<<(Number number) {
        char* to = out_.Room(24);
        out_.Commit(std::to_chars(to, to + 24, number).ptr);
        return *this;
    }
    // bytes as hex digits; the fingerprint (Fnv1a) of the digits written.
    std::uint32_t Hex(ByteView bytes) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        std::uint32_t hash = 2166136261u;
        char* to = out_.Room(2 * bytes.size());
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            to[0] = Digits[byte >> 4];
            to[1] = Digits[byte & 15];
            hash = (hash ^ static_cast<unsigned char>(to[0])) * 16777619u;
            hash = (hash ^ static_cast<unsigned char>(to[1])) * 16777619u;
            to += 2;
        }
        out_.Commit(to);
        return hash;
    }

    [[nodiscard]] ListingText& Text() { return out_; }

private:
    ListingText& out_;
};

// A UTF-8 text as a JSON string.
void WriteUtf8(JsonText& out, std::string_view utf8) {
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
void WriteString(JsonText& out, std::string_view bytes) {
    WriteUtf8(out, Cp1252ToUtf8(bytes));
}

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
        std::function<std::uint32_t(JsonText& out, std::uint16_t typeIndex, ByteView value)>;

    ElementsWriter(JsonText& out, const StringList& strings, Quoted quoted, WriteText text)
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
    JsonText& Line(const char* separator, int indent) {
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

    JsonText& out_;
    const StringList& strings_;
    Quoted quoted_;
    WriteText text_;
};

std::uint16_t ReadWordAt(ByteView file, std::int64_t at) {
    if (at < 0 || static_cast<std::uint64_t>(at) + 2 > file.size())
        throw DamagedFileError("Damaged template: the file ends at offset " + std::to_string(at));
    return ReadU16(file.substr(static_cast<std::size_t>(at), 2));
}

// A string of the table as the export shows it: as a JSON string, and the fingerprint of its
// UTF-8 text, which a string reference's "sum" takes.
struct QuotedString {
    std::string Json;
    std::uint32_t Sum = 0;
};

QuotedString Quote(std::string_view utf8) {
    ListingText text;
    JsonText out(text);
    WriteUtf8(out, utf8);
    return {std::string(text.View()), Fnv1a(utf8)};
}

std::vector<QuotedString> QuoteStrings(const StringList& strings) {
    std::vector<QuotedString> quoted(strings.size() + 1); // the last: an index past the table
    for (std::size_t k = 0; k <= strings.size(); ++k) {
        const std::string utf8 = k < strings.size() ? Cp1252ToUtf8(strings[k]) : std::string();
        quoted[k] = Quote(utf8);
    }
    return quoted;
}

// The classes of the export, a stretch at a time; one per thread, with caches of its own.
class ClassExporter {
public:
    ClassExporter(const TemplateDocument& doc, const ValueContext& context,
                  const std::vector<QuotedString>& quoted)
        : doc_(doc), context_(context), quoted_(quoted), raw_(doc.FileBytes()) {
        kinds_.fill(KindUnknown);
    }

    void Classes(int first, int last, ListingText& text) {
        JsonText out(text);
        for (int i = first; i < last; ++i)
            Class(out, i);
    }

private:
    static constexpr std::int8_t KindUnknown = -1;

    void Class(JsonText& out, int i) {
        out << (i ? ",\n    " : "\n    ") << "{\"name\": ";
        WriteString(out, ClassNameOf(doc_, i));
        out << ", \"nameIndex\": " << ClassNameIndex(doc_, i)
            << ", \"leadWord\": " << ClassLeadWord(doc_, i) << ", \"leadIn\": \"";
        (void)out.Hex(RunBytes(doc_, RunIndexOf(doc_, {RunPlace::ClassLeadIn, i})));
        out << "\", \"properties\": [";
        int j = 0;
        ForEachPropertyOf(doc_, i, [&](const TProperty& p) { Property(out, p, j++); });
        const ByteView tail = RunBytes(doc_, RunIndexOf(doc_, {RunPlace::ClassTail, i}));
        out << (PropertyCount(doc_, i) ? "\n    ]" : "]") << ", \"tail\": \"";
        (void)out.Hex(tail);
        out << '"';
        // A block size that is not the length of the block's content is kept as read.
        const std::int64_t content = ClassContentSize(doc_, i);
        const std::int32_t blockSize = doc_.ClassHeaders[static_cast<std::size_t>(i)].BlockSize;
        if (blockSize != content)
            out << ", \"blockSize\": " << blockSize << ", \"contentSize\": " << content;
        out << '}';
    }

    void Property(JsonText& out, const TProperty& p, int row) {
        out << (row ? ",\n      " : "\n      ") << "{\"name\": " << Quoted(NameIndexOf(p)).Json
            << ", \"type\": " << Quoted(TypeIndexOf(p)).Json
            << ", \"nameIndex\": " << NameIndexOf(p) << ", \"typeIndex\": " << TypeIndexOf(p)
            << ", \"word\": " << ReadWordAt(raw_, ValueOffsetOf(p) - PropertyWordBefore);
        if (KindOf(TypeIndexOf(p)) == ValueKind::ObjectArray && WriteElements(out, p)) {
            out << '}';
            return;
        }
        out << ", \"hex\": \"";
        const std::uint32_t hexSum = out.Hex(ValueOf(p));
        out << "\", \"text\": ";
        const std::uint32_t textSum = DisplayText(out, p);
        out << ", \"sum\": \"" << Hex8(hexSum) << Hex8(textSum) << "\"}";
    }

    // An object array property's value as its elements, in place of its hex, text and sum;
    // false, with nothing written, for a value that is not written so.
    bool WriteElements(JsonText& out, const TProperty& p) {
        ElementsWriter elements(
            out, StringsOf(doc_),
            [this](std::uint16_t index) -> std::string_view { return Quoted(index).Json; },
            [this](JsonText& to, std::uint16_t typeIndex, ByteView value) {
                return DisplayText(to, typeIndex, StringAt(doc_, typeIndex), value);
            });
        return elements.TryWrite(TypeIndexOf(p), ValueOf(p), PropertyIndent);
    }

    [[nodiscard]] const QuotedString& Quoted(std::uint16_t index) const {
        return quoted_[std::min<std::size_t>(index, quoted_.size() - 1)];
    }

    // The display text as a JSON string; its fingerprint.
    std::uint32_t DisplayText(JsonText& out, const TProperty& p) {
        return DisplayText(out, TypeIndexOf(p), TypeOf(doc_, p), ValueOf(p));
    }
    // The same for a value of the type with that index and name.
    std::uint32_t DisplayText(JsonText& out, std::uint16_t typeIndex, std::string_view type,
                              ByteView value) {
        const ValueKind kind = KindOf(typeIndex);
        switch (kind) {
        case ValueKind::Int:
            return Plain(out,
                         [&](char* to) { return std::to_chars(to, to + 24, ReadI32(value)).ptr; });
        case ValueKind::Long:
            return Plain(out,
                         [&](char* to) { return std::to_chars(to, to + 24, ReadU32(value)).ptr; });
        case ValueKind::Float:
            return Plain(out, [&](char* to) { return WriteFloatText(to, ReadFloat(value), '.'); });
        case ValueKind::Bool:
            return Plain(out, [&](char* to) {
                const std::string_view text = ReadBool(value) ? "true" : "false";
                std::memcpy(to, text.data(), text.size());
                return to + text.size();
            });
        case ValueKind::Vector:
        case ValueKind::Range:
        case ValueKind::EntityRef:
        case ValueKind::ObjectArray:
        case ValueKind::Other:
            // Texts of ASCII alone: their own UTF-8.
            text_.clear();
            AppendValueText(text_, kind, type, value, context_);
            WriteUtf8(out, text_);
            return Fnv1a(text_);
        case ValueKind::StringRef:
        case ValueKind::UncheckedStringRef:
            if (value.size() >= 2) {
                const QuotedString& text = Quoted(ReadU16(value));
                out << text.Json;
                return text.Sum;
            }
            break;
        case ValueKind::Enum: {
            // Enum texts come from list files read at every display; within one export the
            // lists stay as they are, so each distinct value is shown once.
            enumKey_.assign(reinterpret_cast<const char*>(&typeIndex), sizeof typeIndex);
            enumKey_ += value;
            auto found = enumTexts_.find(enumKey_);
            if (found == enumTexts_.end())
                found =
                    enumTexts_
                        .emplace(enumKey_, Quote(Cp1252ToUtf8(FormatValue(type, value, context_))))
                        .first;
            out << found->second.Json;
            return found->second.Sum;
        }
        case ValueKind::ScriptProxy:
            break;
        }
        const std::string utf8 = Cp1252ToUtf8(FormatValue(type, value, context_));
        WriteUtf8(out, utf8);
        return Fnv1a(utf8);
    }

    // A text that needs no escaping, written in quotes by write(to), which returns its end;
    // its fingerprint.
    template <class Write> static std::uint32_t Plain(JsonText& out, Write&& write) {
        ListingText& text = out.Text();
        char* begin = text.Room(FloatTextRoom + 2);
        *begin++ = '"';
        char* end = write(begin);
        const std::uint32_t sum =
            Fnv1a(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        *end++ = '"';
        text.Commit(end);
        return sum;
    }

    ValueKind KindOf(std::uint16_t typeIndex) {
        std::int8_t& kind = kinds_[typeIndex];
        if (kind == KindUnknown)
            kind = static_cast<std::int8_t>(KindOfType(ReadNameAt(doc_, typeIndex)));
        return static_cast<ValueKind>(kind);
    }

    const TemplateDocument& doc_;
    const ValueContext& context_;
    const std::vector<QuotedString>& quoted_;
    const ByteView raw_;
    std::array<std::int8_t, 1 << 16> kinds_; // by type index
    std::string text_, enumKey_;
    std::unordered_map<std::string, QuotedString> enumTexts_;
};

} // namespace

void ExportTemplate(const TemplateDocument& doc, const ValueSettings& settings,
                    const TextSink& sink, const ListingPlan& plan) {
    // The JSON is the same text whatever the locale: numbers take a full stop.
    ValueSettings jsonSettings = settings;
    jsonSettings.DecimalSeparator = '.';
    const ValueContext context = ContextFor(jsonSettings, doc);
    // What the document does not keep: the header word, the property words and the section
    // byte, taken from the file's bytes as read.
    const ByteView raw = doc.FileBytes();

    ListingText text;
    JsonText out(text);
    out << "{\n  \"tpleExport\": " << ExportVersion
        << ",\n  \"headerWord\": " << ReadWordAt(raw, layout::HeaderWordAt);
    auto headerRun = [&](int k) {
        out << ",\n  \"" << HeaderRunKeys[k] << "\": \"";
        (void)out.Hex(RunBytes(doc, RunIndexOf(doc, {RunAt(doc, k).Place})));
        out << '"';
    };
    headerRun(0);
    out << ",\n  \"guid1\": ";
    WriteString(out, HeaderGuidOf(doc, 1));
    headerRun(1);
    out << ",\n  \"guid2\": ";
    WriteString(out, HeaderGuidOf(doc, 2));
    headerRun(2);
    out << ",\n  \"classes\": [";
    sink(text.View());
    text.Clear();

    // Names and types repeat: each string's JSON text is made once.
    const std::vector<QuotedString> quoted = QuoteStrings(StringsOf(doc));
    std::vector<std::unique_ptr<ClassExporter>> exporters;
    ListStretchesInOrder(
        doc, 0, ClassCount(doc),
        [&](unsigned) -> StretchFormatter {
            ClassExporter* exporter =
                exporters.emplace_back(std::make_unique<ClassExporter>(doc, context, quoted)).get();
            return [exporter](int first, int last, ListingText& stretch) {
                exporter->Classes(first, last, stretch);
            };
        },
        sink, plan.Or(PropertiesPerStretch));

    out << (ClassCount(doc) ? "\n  ]" : "]") << ",\n  \"beforeStrings\": \"";
    (void)out.Hex(RunBytes(doc, RunIndexOf(doc, {RunPlace::BeforeStrings})));
    out << '"';

    const std::int64_t section = StringSectionOffset(doc);
    if (section < 0 ||
        static_cast<std::uint64_t>(section + layout::StringCountInSection) > raw.size())
        throw DamagedFileError("Damaged template: the string section ends early");
    const char sectionByte = raw[static_cast<std::size_t>(section + layout::SectionByteInSection)];
    out << ",\n  \"sectionByte\": " << static_cast<int>(static_cast<unsigned char>(sectionByte))
        << ",\n  \"strings\": [";
    const StringList& strings = StringsOf(doc);
    for (std::size_t k = 0; k < strings.size(); ++k) {
        out << (k ? ",\n    " : "\n    ") << quoted[k].Json;
        if (text.Size() >= (1u << 20)) {
            sink(text.View());
            text.Clear();
        }
    }
    const ByteView trailing = RunBytes(doc, RunIndexOf(doc, {RunPlace::AfterStrings}));
    out << (strings.empty() ? "]" : "\n  ]") << ",\n  \"trailing\": \"";
    (void)out.Hex(trailing);
    out << "\"\n}\n";
    sink(text.View());
}

} // namespace brenvik
