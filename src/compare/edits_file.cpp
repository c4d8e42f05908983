#include "compare/edits_file.h"

#include "compare/listing_text.h"
#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "document/text.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <optional>
#include <variant>

namespace brenvik {

namespace {

// Texts in "@" lines are entered with the full stop, whatever the locale.
constexpr char PatchDecimalSeparator = '.';
constexpr std::size_t MaxStringLength = 65535;

std::vector<std::string_view> SplitTabs(std::string_view line, std::size_t maxFields) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < maxFields) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line); // the last field keeps any further tabs
    return fields;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A row given by its number: decimal digits only.
long long ParseRow(std::string_view text) {
    if (!AllDigits(text) || text.size() > 18)
        throw Refusal("'" + std::string(text) + "' is not a valid row number",
                      MessageEncoding::Utf8);
    return std::stoll(std::string(text));
}

// A field of an "@" line: UTF-8 with the listing's escapes, to single-byte text.
std::string Unescape(std::string_view utf8) {
    const std::string text = Utf8ToCp1252(utf8);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        ++i;
        switch (next) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            if (i + 2 < text.size() && HexDigitValue(text[i + 1]) < 16 &&
                HexDigitValue(text[i + 2]) < 16) {
                out +=
                    static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
                i += 2;
                break;
            }
            [[fallthrough]];
        default:
            throw Refusal("bad escape in \"" + std::string(utf8) +
                              "\": a backslash must be followed by another one, t, n, r, 0 or "
                              "x and two hex digits",
                          MessageEncoding::Utf8);
        }
    }
    return out;
}

// Strict hex: pairs of hex digits and nothing else.
Bytes StrictHex(std::string_view text) {
    if (text.size() % 2 != 0)
        throw Refusal("bad hex \"" + std::string(text) + "\": an odd number of digits",
                      MessageEncoding::Utf8);
    for (char c : text)
        if (HexDigitValue(c) > 15)
            throw Refusal("bad hex \"" + std::string(text) + "\": '" + std::string(1, c) +
                              "' is no hex digit",
                          MessageEncoding::Utf8);
    return HexDecode(text);
}

// The N of a NAME#N address, or nothing when the text has no such suffix.
std::optional<std::pair<std::string, int>> Occurrence(const std::string& name) {
    const std::size_t hash = name.rfind('#');
    if (hash == std::string::npos) return std::nullopt;
    const std::string_view digits = std::string_view(name).substr(hash + 1);
    if (!AllDigits(digits) || digits.size() > 9) return std::nullopt;
    const int n = std::stoi(std::string(digits));
    if (n < 1) return std::nullopt;
    return std::make_pair(name.substr(0, hash), n);
}

// An index, a name, or NAME#N among count items named by nameAt.
template <typename NameAt>
std::optional<int> Resolve(const std::string& field, int count, NameAt nameAt, bool digitsIndex) {
    if (digitsIndex && AllDigits(field) && field.size() <= 9) {
        const int index = std::stoi(field);
        if (index < count) return index;
    }
    for (int i = 0; i < count; ++i)
        if (SameText(nameAt(i), field)) return i;
    if (const auto occurrence = Occurrence(field)) {
        int seen = 0;
        for (int i = 0; i < count; ++i)
            if (SameText(nameAt(i), occurrence->first) && ++seen == occurrence->second) return i;
    }
    return std::nullopt;
}

int ResolveClass(const TemplateDocument& doc, const std::string& name, std::string_view shown) {
    const auto index = Resolve(
        name, ClassCount(doc), [&](int i) -> const std::string& { return ClassNameOf(doc, i); },
        true);
    if (index) return *index;
    if (ClassCount(doc) == 0)
        throw Refusal("No class \"" + std::string(shown) + "\": the template has no classes",
                      MessageEncoding::Utf8);
    throw Refusal("No class \"" + std::string(shown) + "\": give an index from 0 to " +
                      std::to_string(ClassCount(doc) - 1) + " or a class name",
                  MessageEncoding::Utf8);
}

int ResolveProperty(const TemplateDocument& doc, int classIndex, const std::string& name,
                    std::string_view shown) {
    const int count = PropertyCount(doc, classIndex);
    if (AllDigits(name)) {
        const long long row = ParseRow(name);
        if (row < count) return static_cast<int>(row);
        throw Refusal("No row " + std::to_string(row) + " in class \"" +
                      ClassNameOf(doc, classIndex) + "\": it has " + std::to_string(count) +
                      " properties");
    }
    const auto index = Resolve(
        name, count, [&](int j) { return NameOf(doc, PropertyOf(doc, classIndex, j)); }, false);
    if (index) return *index;
    throw Refusal("No property \"" + std::string(shown) + "\" in class \"" +
                      Cp1252ToUtf8(ClassNameOf(doc, classIndex)) + "\"",
                  MessageEncoding::Utf8);
}

void RefuseUntypeable(const std::string& type) {
    throw Refusal("Type \"" + type +
                  "\" takes no typed text (only int, float, long, bool and enum types do); use "
                  "sethex for its bytes");
}

struct ValueEdit {
    int ClassIndex, Row;
    Bytes Value;
};
struct StringEdit {
    std::size_t Index;
    std::string Text;
};
struct StringCount {
    std::size_t Count;
};
struct GuidEdit {
    int Which;
    std::string Text;
};
using Edit = std::variant<ValueEdit, StringEdit, StringCount, GuidEdit>;

class EditsReader {
public:
    EditsReader(const TemplateDocument& doc, const ValueSettings& settings)
        : doc_(doc), settings_(settings), stringCount_(StringsOf(doc).size()) {}

    Edit Read(std::string_view line) {
        if (!line.starts_with('@')) return Legacy(line);
        const std::size_t tab = line.find('\t');
        const std::string_view keyword = line.substr(0, tab);
        const std::string_view rest =
            tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        if (keyword == "@text" || keyword == "@hex") return Value(keyword == "@hex", rest);
        if (keyword == "@string") return String(rest);
        if (keyword == "@string-count") return Count(rest);
        if (keyword == "@guid1" || keyword == "@guid2")
            return Guid(keyword == "@guid1" ? 1 : 2, rest);
        // Not one of ours: a class whose name begins with "@", in the first form.
        return Legacy(line);
    }

private:
    Edit Legacy(std::string_view line) {
        const auto fields = SplitTabs(line, 3);
        if (fields.size() < 3) throw Refusal("expected CLASS<TAB>ROW<TAB>TEXT");
        const int classIndex = ResolveClass(doc_, Utf8ToCp1252(fields[0]), fields[0]);
        const int row = ResolveProperty(doc_, classIndex, Utf8ToCp1252(fields[1]), fields[1]);
        const std::string type(TypeOf(doc_, PropertyOf(doc_, classIndex, row)));
        if (!IsGridEditable(type)) RefuseUntypeable(type);
        return ValueEdit{
            classIndex, row,
            *EncodeValueText(type, Utf8ToCp1252(fields[2]), settings_.DecimalSeparator)};
    }

    Edit Value(bool hex, std::string_view rest) {
        const auto fields = SplitTabs(rest, 4);
        if (fields.size() < 4)
            throw Refusal(hex ? "expected @hex<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX"
                              : "expected @text<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>TEXT");
        const int classIndex = ResolveClass(doc_, Unescape(fields[0]), fields[0]);
        const int row = ResolveProperty(doc_, classIndex, Unescape(fields[1]), fields[1]);
        const std::string type(TypeOf(doc_, PropertyOf(doc_, classIndex, row)));
        const std::string expectedType = Unescape(fields[2]);
        if (!expectedType.empty() && expectedType != type)
            throw Refusal("Property \"" + std::string(fields[1]) + "\" of class \"" +
                              std::string(fields[0]) + "\" has type \"" + Cp1252ToUtf8(type) +
                              "\", not \"" + std::string(fields[2]) + "\"",
                          MessageEncoding::Utf8);
        if (hex) return ValueEdit{classIndex, row, StrictHex(fields[3])};
        if (!IsGridEditable(type)) RefuseUntypeable(type);
        return ValueEdit{classIndex, row,
                         *EncodeValueText(type, Unescape(fields[3]), PatchDecimalSeparator)};
    }

    std::size_t Index(std::string_view field) {
        if (!AllDigits(field) || field.size() > 9)
            throw Refusal("'" + std::string(field) + "' is not a valid string index",
                          MessageEncoding::Utf8);
        return static_cast<std::size_t>(std::stoul(std::string(field)));
    }

    Edit String(std::string_view rest) {
        const auto fields = SplitTabs(rest, 2);
        if (fields.size() < 2) throw Refusal("expected @string<TAB>INDEX<TAB>TEXT");
        const std::size_t index = Index(fields[0]);
        if (index > stringCount_)
            throw Refusal("No string " + std::to_string(index) + ": there are " +
                          std::to_string(stringCount_) + ", and only the next index appends one");
        std::string text = Unescape(fields[1]);
        if (text.size() > MaxStringLength)
            throw Refusal(
                "string " + std::to_string(index) + " would be " + std::to_string(text.size()) +
                " bytes long, and a template holds at most " + std::to_string(MaxStringLength));
        if (index == stringCount_) ++stringCount_;
        return StringEdit{index, std::move(text)};
    }

    Edit Count(std::string_view rest) {
        const std::size_t count = Index(rest);
        if (count > stringCount_)
            throw Refusal("@string-count " + std::to_string(count) +
                          " would add strings (there are " + std::to_string(stringCount_) +
                          "); add them with @string lines");
        stringCount_ = count;
        return StringCount{count};
    }

    Edit Guid(int which, std::string_view rest) {
        const std::string text = Unescape(rest);
        // Only a text that a GuidRef gives back exactly: TextToGuidRef itself takes anything.
        if (!SameText(GuidRefToText(TextToGuidRef(text)), text))
            throw Refusal(
                "'" + std::string(rest) +
                    "' is not a header reference ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)",
                MessageEncoding::Utf8);
        return GuidEdit{which, GuidRefToText(TextToGuidRef(text))};
    }

    const TemplateDocument& doc_;
    const ValueSettings& settings_;
    std::size_t stringCount_; // as the string lines read so far leave it
};

void Perform(TemplateDocument& doc, const Edit& edit) {
    if (const auto* value = std::get_if<ValueEdit>(&edit))
        ReplaceValueOf(doc, value->ClassIndex, value->Row, value->Value);
    else if (const auto* string = std::get_if<StringEdit>(&edit))
        SetStringEntry(doc, string->Index, string->Text);
    else if (const auto* count = std::get_if<StringCount>(&edit))
        ResizeStrings(doc, count->Count);
    else if (const auto* guid = std::get_if<GuidEdit>(&edit))
        SetHeaderGuid(doc, guid->Which, guid->Text);
}

} // namespace

EditsResult ApplyEdits(TemplateDocument& doc, std::string_view content,
                       const ValueSettings& settings) {
    if (content.starts_with("\xEF\xBB\xBF")) // a byte-order mark some editors put first
        content.remove_prefix(3);
    EditsResult result;
    EditsReader reader(doc, settings);
    std::vector<Edit> edits;
    int number = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#'))
            continue;
        ++result.Lines;
        // Every line is tried, so that one run reports every mistake.
        try {
            edits.push_back(reader.Read(line));
        } catch (const Error& error) {
            result.Failures.push_back("line " + std::to_string(number) + ": " + MessageText(error));
        }
    }
    if (result.Failures.empty())
        for (const Edit& edit : edits)
            Perform(doc, edit);
    return result;
}

namespace {

// The address that resolves back to index: the name, NAME#N, or the index itself.
template <typename NameAt>
std::string Address(int index, int count, NameAt nameAt, bool digitsIndex) {
    const std::string name(nameAt(index));
    int occurrence = 0;
    for (int i = 0; i <= index; ++i)
        if (SameText(nameAt(i), name)) ++occurrence;
    for (const std::string& candidate : {name, name + "#" + std::to_string(occurrence)}) {
        if (Resolve(candidate, count, nameAt, digitsIndex) == index) return EscapeText(candidate);
    }
    return std::to_string(index);
}

} // namespace

std::string MakeEdits(const TemplateDocument& oldDoc, const TemplateDocument& newDoc,
                      const ValueSettings& settings) {
    const std::string structure = StructureDifference(oldDoc, newDoc);
    if (!structure.empty())
        throw Refusal("The two templates differ in structure (" + structure +
                      "); an edits file carries values, strings and header references only");

    std::string edits = "# tple edits: apply with tple apply FILE EDITS\n";
    for (int which : {1, 2})
        if (HeaderGuidOf(oldDoc, which) != HeaderGuidOf(newDoc, which))
            edits += "@guid" + std::to_string(which) + '\t' +
                     EscapeText(HeaderGuidOf(newDoc, which)) + '\n';
    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    for (std::size_t k = 0; k < newStrings.size(); ++k)
        if (k >= oldStrings.size() || oldStrings[k] != newStrings[k])
            edits += "@string\t" + std::to_string(k) + '\t' + EscapeText(newStrings[k]) + '\n';
    if (newStrings.size() < oldStrings.size())
        edits += "@string-count\t" + std::to_string(newStrings.size()) + '\n';

    ValueContext context = ContextFor(settings, newDoc);
    context.DecimalSeparator = PatchDecimalSeparator;
    const int classCount = ClassCount(oldDoc);
    auto className = [&](int i) -> const std::string& { return ClassNameOf(oldDoc, i); };
    for (int i = 0; i < classCount; ++i) {
        std::string classAddress;
        const int rows = PropertyCount(oldDoc, i);
        auto propertyName = [&](int j) { return NameOf(oldDoc, PropertyOf(oldDoc, i, j)); };
        for (int j = 0; j < rows; ++j) {
            const TProperty& before = PropertyOf(oldDoc, i, j);
            const TProperty& after = PropertyOf(newDoc, i, j);
            if (ValueOf(before) == ValueOf(after)) continue;
            if (classAddress.empty()) classAddress = Address(i, classCount, className, true);
            const std::string type(TypeOf(newDoc, after));
            std::string line = '\t' + classAddress + '\t' + Address(j, rows, propertyName, false) +
                               '\t' + EscapeText(type) + '\t';
            // Text only where entering it gives these very bytes back.
            std::optional<Bytes> entered;
            std::string text;
            if (IsGridEditable(type)) {
                text = FormatValue(type, ValueOf(after), context);
                try {
                    entered = EncodeValueText(type, text, PatchDecimalSeparator);
                } catch (const ConversionError&) {
                }
            }
            if (entered && *entered == ValueOf(after))
                edits += "@text" + line + EscapeText(text) + '\n';
            else
                edits += "@hex" + line + HexEncode(ValueOf(after)) + '\n';
        }
    }

    // The proof: the edits turn a copy of OLD into NEW's very bytes.
    TemplateDocument check = oldDoc;
    TemplateDocument target = newDoc;
    const EditsResult result = ApplyEdits(check, edits, settings);
    if (!result.Failures.empty() || WriteTemplateToBytes(check) != WriteTemplateToBytes(target))
        throw Refusal(
            "The edits made do not turn the first template into the second" +
                (result.Failures.empty() ? std::string() : ": " + result.Failures.front()),
            MessageEncoding::Utf8);
    return edits;
}

} // namespace brenvik
