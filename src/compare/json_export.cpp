/*
 * Turns a template document into JSON text and such text back into template bytes. Export walks
 * the document in file order and gathers text in a JsonOut, which passes it to the caller's sink.
 * Import parses the text into a tree and reads it through Node, which carries its JSON path so
 * that a refusal can say where it arose. Strings enter the new document before the classes,
 * because class names and property types are resolved by string index. Fixed words, the section
 * byte and trailing bytes have no place in the document, so import puts them into the finished
 * bytes.
 */
#include "compare/json_export.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/template_file.h"
#include "document/text.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <unordered_map>

namespace brenvik {

namespace {

using Json = nlohmann::json;

// Import accepts exactly this number, so a change to it makes exports written before the change
// unreadable.
constexpr int ExportVersion = 1;
// From a property's value back to its word.
constexpr std::int64_t PropertyWordBefore =
    layout::PropertyHeaderSize - layout::PropertyWordInRecord;
// The lengths the reader takes for the header runs (by run index) and a class's lead-in.
constexpr std::int64_t HeaderRunLengths[] = {layout::Run0Size, layout::Run1Size, layout::Run2Size};
// Indexed by run index on export and import alike; the assertion below breaks the build if the run
// numbering stops matching this order.
const char* const HeaderRunKeys[] = {"afterFixedFields", "afterGuid1", "afterGuid2"};
static_assert(layout::AfterFixedFieldsRun == 0 && layout::AfterGuid1Run == 1 &&
              layout::AfterGuid2Run == 2 && layout::HeaderRunCount == 3);

// The export's text gathered into large pieces before it goes to the sink: an export of
// hundreds of megabytes must not pay for a call per field.
class JsonOut {
public:
    // Keeps a reference to the sink, not a copy, so the sink must outlive this object.
    explicit JsonOut(const TextSink& sink) : sink_(sink) { buffer_.reserve(PieceSize); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    // The text is appended whole before the size is checked, so a piece can be longer than
    // PieceSize when a single value is long.
    JsonOut& operator<<(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= PieceSize) Flush();
        return *this;
    }
    // Does not check the size: a single character waits for the next text or number to trigger the
    // flush.
    JsonOut& operator<<(char c) {
        buffer_.push_back(c);
        return *this;
    }
    // char is excluded so that a quote goes out as the character and not as the number 34.
    template <std::integral Number>
    requires(!std::same_as<Number, char>) JsonOut& operator<<(Number number) {
        return *this << std::string_view(std::to_string(number));
    }
    // There is no destructor that flushes, so the writer's user must call this at the end or lose
    // the last piece. An empty buffer makes no call to the sink.
    void Flush() {
        if (!buffer_.empty()) sink_(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t PieceSize = 1 << 16;
    const TextSink& sink_;
    std::string buffer_;
};

// Takes Windows-1252 bytes, as the document holds them. Text that needs no escaping is copied
// straight between quotes; only the rest pays for building a JSON value.
void WriteString(JsonOut& out, std::string_view bytes) {
    const std::string utf8 = Cp1252ToUtf8(bytes);
    // The cast matters where char is signed: the bytes of a non-ASCII character would be negative
    // there and count as control characters.
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain)
        out << '"' << utf8 << '"';
    else
        out << Json(utf8).dump();
}

// 32-bit FNV-1a; the multiplication is meant to wrap, which unsigned arithmetic defines. It
// detects edits only. An empty text gives the start value, so it has a fingerprint too.
std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) {
        // Without the cast a negative char would be sign-extended and flip the upper 24 bits as
        // well, making the sum depend on the platform's char.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Pads with zeros on the left to eight digits, so a three-digit text gets five zeros. The min
// keeps the unsigned subtraction from wrapping round.
std::string Hex8(std::uint32_t value) {
    std::string text = IntToHexText(value);
    return std::string(8 - std::min<std::size_t>(8, text.size()), '0') + text;
}

// The fingerprint of a property's exported hex and (UTF-8) text.
std::string Sum(std::string_view hex, std::string_view utf8Text) {
    // Sixteen characters: the first eight for the hex, the last eight for the text. PropertyValue
    // splits the sum at that place, so the two must change together.
    return Hex8(Fnv1a(hex)) + Hex8(Fnv1a(utf8Text));
}

// Reads two bytes at an offset of the file. The negative case is tested before the cast, which
// would turn it into a huge number. In a file of 10 bytes offset 8 is the last that works; 9
// throws.
std::uint16_t ReadWordAt(ByteView file, std::int64_t at) {
    if (at < 0 || static_cast<std::uint64_t>(at) + 2 > file.size())
        throw DamagedFileError("Damaged template: the file ends at offset " + std::to_string(at));
    return ReadU16(file.substr(static_cast<std::size_t>(at), 2));
}

} // namespace

// Pieces already handed to the sink are not taken back if a later read throws, so a caller can be
// left with the beginning of an export.
void ExportTemplate(const TemplateDocument& doc, const ValueSettings& settings,
                    const TextSink& sink) {
    JsonOut out(sink);
    const ValueContext context = ContextFor(settings, doc);
    // What the document does not keep: the header word, the property words, the section
    // byte and the bytes after the strings, taken from the file's bytes as read.
    const ByteView raw = doc.FileBytes();

    out << "{\n  \"tpleExport\": " << ExportVersion
        << ",\n  \"headerWord\": " << ReadWordAt(raw, layout::HeaderWordAt);
    // Goes from the run number to its place and from there to the run's index in the document, the
    // same lookup the class runs use below.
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
    std::string hex, text;
    // Enum texts come from list files read at every display; within one export the lists
    // stay as they are, so each distinct value is shown once.
    std::unordered_map<std::string, std::string> enumTexts;
    // Returns the value's display text in UTF-8. Only enum types go through the cache; other
    // values are formatted afresh.
    auto displayText = [&](const TProperty& p) {
        if (!IsEnumType(TypeOf(doc, p)))
            return Cp1252ToUtf8(FormatValue(TypeOf(doc, p), ValueOf(p), context));
        // The zero byte separates type from value, so that type "ab" with value "c" and type "a"
        // with value "bc" get different keys.
        std::string key(TypeOf(doc, p));
        key += '\0';
        key += ValueOf(p);
        auto found = enumTexts.find(key);
        if (found == enumTexts.end())
            found = enumTexts
                        .emplace(std::move(key),
                                 Cp1252ToUtf8(FormatValue(TypeOf(doc, p), ValueOf(p), context)))
                        .first;
        return found->second;
    };
    for (int i = 0; i < ClassCount(doc); ++i) {
        out << (i ? ",\n    " : "\n    ") << "{\"name\": ";
        WriteString(out, ClassNameOf(doc, i));
        out << ", \"nameIndex\": " << ClassNameIndex(doc, i)
            << ", \"leadWord\": " << ClassLeadWord(doc, i) << ", \"leadIn\": \""
            << HexEncode(RunBytes(doc, RunIndexOf(doc, {RunPlace::ClassLeadIn, i})))
            << "\", \"properties\": [";
        // The callback gets no row number; this count only decides whether a comma is due before
        // the property.
        int j = 0;
        ForEachPropertyOf(doc, i, [&](const TProperty& p) {
            // The same two strings are written below and summed, so the sum matches exactly what
            // stands in the export.
            hex = HexEncode(ValueOf(p));
            text = displayText(p);
            out << (j ? ",\n      " : "\n      ") << "{\"name\": ";
            WriteString(out, NameOf(doc, p));
            out << ", \"type\": ";
            WriteString(out, TypeOf(doc, p));
            // The word is found backwards from the value's offset, since the document gives that
            // offset but not the start of the record.
            out << ", \"nameIndex\": " << NameIndexOf(p) << ", \"typeIndex\": " << TypeIndexOf(p)
                << ", \"word\": " << ReadWordAt(raw, ValueOffsetOf(p) - PropertyWordBefore)
                << ", \"hex\": \"" << hex << "\", \"text\": ";
            // The same test as in WriteString, which cannot be used here: text is already UTF-8
            // and would be converted a second time.
            out << (text.find_first_of("\"\\") == std::string::npos &&
                            std::none_of(
                                text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; })
                        ? '"' + text + '"'
                        : Json(text).dump());
            // Summed over the hex digits and the unescaped text, which are what import gets back
            // from the parser, so JSON escapes do not disturb the comparison.
            out << ", \"sum\": \"" << Sum(hex, text) << "\"}";
            ++j;
        });
        out << (PropertyCount(doc, i) ? "\n    ]" : "]") << ", \"tail\": \""
            << HexEncode(RunBytes(doc, RunIndexOf(doc, {RunPlace::ClassTail, i}))) << "\"}";
    }
    out << (ClassCount(doc) ? "\n  ]" : "]") << ",\n  \"beforeStrings\": \""
        << HexEncode(RunBytes(doc, RunIndexOf(doc, {RunPlace::BeforeStrings}))) << '"';

    // The sign is tested first because the cast would hide a negative offset.
    const std::int64_t section = StringSectionOffset(doc);
    if (section < 0 ||
        static_cast<std::uint64_t>(section + layout::StringCountInSection) > raw.size())
        throw DamagedFileError("Damaged template: the string section ends early");
    // By way of unsigned char, so that byte 0xC8 is exported as 200 and not as -56; import takes 0
    // to 255.
    const char sectionByte = raw[static_cast<std::size_t>(section + layout::SectionByteInSection)];
    out << ",\n  \"sectionByte\": " << static_cast<int>(static_cast<unsigned char>(sectionByte))
        << ",\n  \"strings\": [";
    // Walks to the end of the string table: each string takes two bytes for its length plus its
    // own bytes. Strings of 3 and 5 bytes move the end by 5 + 7 = 12. The sizes are those of the
    // stored strings, not of their UTF-8 form.
    std::int64_t end = section + layout::StringsInSection;
    const StringList& strings = StringsOf(doc);
    for (std::size_t k = 0; k < strings.size(); ++k) {
        out << (k ? ",\n    " : "\n    ");
        WriteString(out, strings[k]);
        end += 2 + static_cast<std::int64_t>(strings[k].size());
    }
    // substr throws for a start past the end, so a table that reaches the end of the file or
    // beyond gives empty trailing bytes instead.
    const ByteView trailing = static_cast<std::uint64_t>(end) < raw.size()
                                  ? raw.substr(static_cast<std::size_t>(end))
                                  : ByteView();
    out << (strings.empty() ? "]" : "\n  ]") << ",\n  \"trailing\": \"" << HexEncode(trailing)
        << "\"\n}\n";
    out.Flush();
}

namespace {

// A value of the JSON document with the path it was found at, for messages.
class Node {
public:
    // Refers to the value inside the parsed tree, so the tree must outlive its nodes; the path is
    // the node's own.
    Node(const Json& value, std::string path) : value_(value), path_(std::move(path)) {}

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] const Json& Value() const { return value_; }

    // Paths and JSON texts are UTF-8.
    [[noreturn]] void Fail(const std::string& why) const {
        throw Refusal(path_ + ": " + why, MessageEncoding::Utf8);
    }

    // Answers false for a value that is no object instead of failing; used for fields that may be
    // left out. A field holding null counts as there and then fails on its type.
    [[nodiscard]] bool Has(const char* key) const {
        return value_.is_object() && value_.contains(key);
    }
    [[nodiscard]] Node operator[](const char* key) const {
        if (!value_.is_object()) Fail("expected an object");
        const auto found = value_.find(key);
        if (found == value_.end()) Fail(std::string("the field \"") + key + "\" is missing");
        return Node(*found, path_ + "." + key);
    }
    [[nodiscard]] std::size_t Size() const {
        if (!value_.is_array()) Fail("expected an array");
        return value_.size();
    }
    // Does no range check. Callers first call Size, which also proves the value is an array, and
    // stay below it.
    [[nodiscard]] Node operator[](std::size_t index) const {
        return Node(value_[index], path_ + "[" + std::to_string(index) + "]");
    }
    // Both bounds are included. A number with a fraction part, even 1.0, is refused because the
    // parser keeps it as floating point.
    [[nodiscard]] std::int64_t Integer(std::int64_t lowest, std::int64_t highest) const {
        if (!value_.is_number_integer()) Fail("expected a whole number");
        // Unsigned values past INT64_MAX are capped, so that 18446744073709551615 fails as too
        // large and does not turn into -1.
        const auto number = value_.is_number_unsigned()
                                ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                      value_.get<std::uint64_t>(), INT64_MAX))
                                : value_.get<std::int64_t>();
        if (number < lowest || number > highest)
            Fail(std::to_string(number) + " is not from " + std::to_string(lowest) + " to " +
                 std::to_string(highest));
        return number;
    }
    // The reference points into the parsed tree and lasts as long as the tree does.
    [[nodiscard]] const std::string& Text() const {
        if (!value_.is_string()) Fail("expected a string");
        return value_.get_ref<const std::string&>();
    }
    // Strict hex: pairs of digits, nothing else.
    [[nodiscard]] Bytes Hex() const {
        // Both checks come before HexDecode, so it gets nothing but whole pairs of digits. An
        // empty text passes and gives no bytes.
        const std::string& text = Text();
        if (text.size() % 2 != 0) Fail("an odd number of hex digits");
        for (char c : text)
            if (HexDigitValue(c) > 15) Fail("'" + std::string(1, c) + "' is no hex digit");
        return HexDecode(text);
    }
    // For runs whose length the file format fixes: another length would shift what follows in the
    // written template.
    [[nodiscard]] Bytes HexOfLength(std::int64_t length) const {
        Bytes bytes = Hex();
        if (static_cast<std::int64_t>(bytes.size()) != length)
            Fail(std::to_string(bytes.size()) + " bytes where a template has " +
                 std::to_string(length));
        return bytes;
    }

private:
    const Json& value_;
    std::string path_;
};

std::uint16_t Word(const Node& node) {
    return static_cast<std::uint16_t>(node.Integer(0, 0xFFFF));
}

// Parses the text, writes the reference back as text and compares the two, which catches input the
// parser reads only in part. The canonical form is returned, not the typed one.
std::string GuidText(const Node& node) {
    const std::string text = Utf8ToCp1252(node.Text());
    const std::string canonical = GuidRefToText(TextToGuidRef(text));
    if (!SameText(canonical, text))
        node.Fail("'" + node.Text() +
                  "' is not a header reference ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)");
    return canonical;
}

// The property's bytes from its hex and text, whichever the user changed (see "sum").
Bytes PropertyValue(const Node& property, const std::string& type, const ValueContext& context) {
    // The hex is read and checked even when the text turns out to decide, so bad hex is refused in
    // either case.
    const Node hexNode = property["hex"];
    Bytes hex = hexNode.Hex();
    if (!property.Has("text")) return hex;
    const Node textNode = property["text"];
    const std::string& utf8Text = textNode.Text();
    // Without a sum both count as changed: a text that agrees with the hex still passes, and one
    // that disagrees is refused.
    bool hexChanged = true, textChanged = true;
    if (property.Has("sum")) {
        const std::string& sum = property["sum"].Text();
        // A sum shorter than eight characters simply fails to match here, as substr from 0 does
        // not throw.
        hexChanged = sum.substr(0, 8) != Hex8(Fnv1a(hexNode.Text()));
        // The length is tested first, because substr(8) throws on a shorter string. A malformed
        // sum thus counts as a changed text.
        textChanged = sum.size() != 16 || sum.substr(8) != Hex8(Fnv1a(utf8Text));
    }
    // An unchanged text yields to the hex, whether or not the hex was edited.
    if (!textChanged) return hex;
    const std::string text = Utf8ToCp1252(utf8Text);
    if (text == FormatValue(type, hex, context)) return hex; // the two agree
    // Past this test only the text was edited. If an int's text goes from "5" to "7" and its hex
    // stays, the first half of the sum still matches and the second does not, so "7" is encoded.
    if (hexChanged)
        textNode.Fail("the text and the hex were both changed and disagree (the hex shows as \"" +
                      Cp1252ToUtf8(FormatValue(type, hex, context)) + "\")");
    if (!IsGridEditable(type))
        textNode.Fail("type \"" + Cp1252ToUtf8(type) +
                      "\" takes no typed text (only int, float, long, bool and enum types do); "
                      "change its hex");
    // Caught here to add the JSON path; the message is converted because Fail expects UTF-8.
    try {
        return *EncodeValueText(type, text, context.DecimalSeparator);
    } catch (const ConversionError& error) {
        textNode.Fail(Cp1252ToUtf8(error.what()));
    }
}

} // namespace

// The "name" and "type" fields are not read, so editing them changes nothing; a rename has to be
// made in "strings" or in the indices.
Bytes ImportTemplate(std::string_view jsonText, const ValueSettings& settings) {
    Json json;
    try {
        json = Json::parse(jsonText);
    } catch (const Json::parse_error& error) {
        throw Refusal(std::string("Not a JSON document: ") + error.what(), MessageEncoding::Utf8);
    }
    const Node root(json, "$");
    if (root["tpleExport"].Integer(0, INT32_MAX) != ExportVersion)
        root["tpleExport"].Fail("this tple reads exports of version " +
                                std::to_string(ExportVersion));

    TemplateDocument doc;
    const Node classes = root["classes"];
    const Node strings = root["strings"];
    if (classes.Size() > static_cast<std::size_t>(INT32_MAX)) classes.Fail("too many classes");
    StartDocument(doc, static_cast<int>(classes.Size()));
    // Done before the class loop, which checks name indices against this table and takes type
    // names from it.
    for (std::size_t k = 0; k < strings.Size(); ++k)
        SetStringEntry(doc, k, Utf8ToCp1252(strings[k].Text()));
    for (std::size_t k = 0; k < layout::HeaderRunCount; ++k)
        SetRun(doc, static_cast<int>(k), root[HeaderRunKeys[k]].HexOfLength(HeaderRunLengths[k]));
    SetHeaderGuid(doc, 1, GuidText(root["guid1"]));
    SetHeaderGuid(doc, 2, GuidText(root["guid2"]));

    ValueContext context = ContextFor(settings, doc);
    // SetProperty takes no word, so the words are kept here in class and row order and used up in
    // that same order after writing.
    std::vector<std::uint16_t> words;
    for (int i = 0; i < ClassCount(doc); ++i) {
        const Node cls = classes[static_cast<std::size_t>(i)];
        const Node properties = cls["properties"];
        if (properties.Size() > static_cast<std::size_t>(INT32_MAX))
            properties.Fail("too many properties");
        const std::uint16_t nameIndex = Word(cls["nameIndex"]);
        // Checked before SetClass, so that a class is never set with a name index past the table.
        if (nameIndex >= StringsOf(doc).size())
            cls["nameIndex"].Fail("there is no string " + std::to_string(nameIndex));
        SetClass(doc, i, nameIndex, Word(cls["leadWord"]), static_cast<int>(properties.Size()));
        SetRun(doc, RunIndexOf(doc, {RunPlace::ClassLeadIn, i}),
               cls["leadIn"].HexOfLength(layout::ClassLeadInSize));
        SetRun(doc, RunIndexOf(doc, {RunPlace::ClassTail, i}), cls["tail"].Hex());
        for (std::size_t j = 0; j < properties.Size(); ++j) {
            const Node property = properties[j];
            const std::uint16_t propertyName = Word(property["nameIndex"]);
            const std::uint16_t typeIndex = Word(property["typeIndex"]);
            // Exports without the field get the usual word, which the writer would put there
            // anyway.
            words.push_back(property.Has("word") ? Word(property["word"]) : layout::PropertyWord);
            const std::string& type = StringAt(doc, typeIndex);
            SetProperty(doc, i, static_cast<int>(j), propertyName, typeIndex,
                        PropertyValue(property, type, context));
        }
    }
    SetRun(doc, RunIndexOf(doc, {RunPlace::BeforeStrings}), root["beforeStrings"].Hex());
    const std::uint16_t headerWord =
        root.Has("headerWord") ? Word(root["headerWord"]) : layout::HeaderWord;
    const auto sectionByte = static_cast<std::uint8_t>(
        root.Has("sectionByte") ? root["sectionByte"].Integer(0, 255) : layout::SectionByte);
    const Bytes trailing = root.Has("trailing") ? root["trailing"].Hex() : Bytes();
    FinishDocument(doc);

    // The writer writes the usual fixed words; the exported ones go in afterwards.
    Bytes bytes = WriteTemplateToBytes(doc);
    // Writes without a bounds check, so the offsets below must follow the layout of the bytes just
    // written exactly.
    auto putWord = [&](std::int64_t at, std::uint16_t word) { StoreU16(bytes.data() + at, word); };
    putWord(layout::HeaderWordAt, headerWord);
    std::int64_t at = layout::ClassesStart;
    std::size_t wordIndex = 0;
    for (int i = 0; i < ClassCount(doc); ++i) {
        // Passes the class entry's fixed part up to and including its property count; at then
        // stands on the first property record.
        at += layout::PropertyCountInEntry + 4;
        ForEachPropertyOf(doc, i, [&](const TProperty& p) {
            // Here at is the start of the record. It then moves past the header and the value, so
            // after values of 4 and 10 bytes the third record starts two headers plus 14 bytes
            // behind the first.
            putWord(at + layout::PropertyWordInRecord, words[wordIndex++]);
            at += layout::PropertyHeaderSize + static_cast<std::int64_t>(ValueOf(p).size());
        });
        // the tail, then the class end marker
        at += static_cast<std::int64_t>(
                  RunBytes(doc, RunIndexOf(doc, {RunPlace::ClassTail, i})).size()) +
              4;
    }
    bytes[static_cast<std::size_t>(StringSectionOffset(doc) + layout::SectionByteInSection)] =
        static_cast<char>(sectionByte);
    // Appended last, so the offsets used above stay valid.
    bytes += trailing;
    return bytes;
}

} // namespace brenvik
