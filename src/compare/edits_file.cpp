#include "compare/edits_file.h"

#include "compare/element_edits.h"
#include "compare/string_usage.h"
#include "compare/template_access.h"
#include "compare/template_diff.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/template_file.h"
#include "document/text.h"
#include "values/listing_text.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace brenvik {

namespace {

// Texts in "@" lines are entered with the full stop, whatever the locale.
constexpr char PatchDecimalSeparator = '.';
constexpr std::size_t MaxStringLength = 65535;

// The fields are views into line and live no longer than its text. With maxFields 3,
// "a<TAB>b<TAB>c<TAB>d" gives "a", "b" and "c<TAB>d"; an empty line gives one empty field, so the
// result is never empty.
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

// Signs, blanks and the empty text all fail, so after this test and a length limit the standard
// conversions can neither throw nor overflow.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A row given by its number: decimal digits only.
long long ParseRow(std::string_view text) {
    // Any number of 18 digits fits a long long, whose largest value has 19, so stoll below cannot
    // go out of range.
    if (!AllDigits(text) || text.size() > 18)
        throw Refusal("'" + std::string(text) + "' is not a valid row number",
                      MessageEncoding::Utf8);
    return std::stoll(std::string(text));
}

// Typed hex, as the editor takes it: blanks between the digits are ignored.
Bytes TypedHex(std::string_view text) {
    try {
        return ParseHexText(text);
    } catch (const ConversionError& error) {
        throw Refusal("bad hex \"" + std::string(text) + "\": " + error.what(),
                      MessageEncoding::Utf8);
    }
}

// The N of a NAME#N address, or nothing when the text has no such suffix.
std::optional<std::pair<std::string, int>> Occurrence(const std::string& name) {
    // The last # counts, so "A#B#2" means the second item named "A#B".
    const std::size_t hash = name.rfind('#');
    if (hash == std::string::npos) return std::nullopt;
    const std::string_view digits = std::string_view(name).substr(hash + 1);
    // Nine digits stay below the largest 32-bit int, so stoi cannot throw. A longer suffix leaves
    // the text an ordinary name.
    if (!AllDigits(digits) || digits.size() > 9) return std::nullopt;
    const int n = std::stoi(std::string(digits));
    // Occurrences count from 1, so "A#0" is no address of this kind.
    if (n < 1) return std::nullopt;
    return std::make_pair(name.substr(0, hash), n);
}

// An index, a name, or NAME#N among count items named by nameAt.
template <typename NameAt>
std::optional<int> Resolve(const std::string& field, int count, NameAt nameAt, bool digitsIndex) {
    // An index goes before a name, but only when it is in range: with 5 items, "7" is still looked
    // for as a name.
    if (digitsIndex && AllDigits(field) && field.size() <= 9) {
        const int index = std::stoi(field);
        if (index < count) return index;
    }
    // The whole text is tried as a name before any suffix is split off, so an item really named
    // "A#2" wins over the second item named "A". Of several namesakes the first is taken.
    for (int i = 0; i < count; ++i)
        if (SameText(nameAt(i), field)) return i;
    if (const auto occurrence = Occurrence(field)) {
        int seen = 0;
        for (int i = 0; i < count; ++i)
            if (SameText(nameAt(i), occurrence->first) && ++seen == occurrence->second) return i;
    }
    return std::nullopt;
}

// The classes of each name (letter case ignored), worked out once, when first asked.
class ClassNames {
public:
    // The document is held by reference and what is worked out from it is never refreshed, so it
    // must outlive this object and keep its class names, property names and types while the object
    // is in use.
    explicit ClassNames(const TemplateDocument& doc) : doc_(doc) {}

    // The indexes of a name are in ascending order, because the classes are gone through in order;
    // the N of NAME#N counts along this list.
    const std::vector<int>& Named(std::string_view name) {
        if (!built_) {
            for (int i = 0; i < ClassCount(doc_); ++i)
                byName_[FoldedText(ClassNameOf(doc_, i))].push_back(i);
            built_ = true;
        }
        const auto found = byName_.find(FoldedText(name));
        // An unknown name gets the empty member list, as the function returns a reference and a
        // temporary would be gone at once.
        return found == byName_.end() ? none_ : found->second;
    }

    // A class's layout for @classes lines: a checksum of its property names and types in
    // order (each text's 64-bit FNV-1a, mixed in turn), as 16 hex digits.
    const std::string& Layout(int classIndex) {
        auto [at, added] = layouts_.try_emplace(classIndex);
        // The entry was there already, so its text was worked out by an earlier call.
        if (!added) return at->second;
        // These sums are written into edits files and compared with ones worked out later. A
        // change to the constants, the mixing or the order would make layouts in existing files
        // match no class.
        std::uint64_t hash = 14695981039346656037ull;
        // The multiplication after each exclusive-or makes the order count, so the same properties
        // in another order give another layout.
        auto mix = [&hash](std::uint64_t text) {
            hash = (hash ^ text) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        };
        ForEachPropertyOf(doc_, classIndex, [&](const TProperty& property) {
            mix(TextHash(NameIndexOf(property)));
            mix(TextHash(TypeIndexOf(property)));
        });
        static constexpr char Digits[] = "0123456789abcdef";
        std::string& text = at->second;
        // The digits are filled in from the right, four bits at a time: a hash ending in 2f puts f
        // at position 15 and 2 at position 14. Zeros in front are kept, since Classes() accepts
        // exactly 16 digits.
        text.assign(16, '0');
        for (int i = 15; i >= 0; --i, hash >>= 4)
            text[static_cast<std::size_t>(i)] = Digits[hash & 15];
        return text;
    }

private:
    // The hash of the name a name or type index stands for, worked out once per index.
    std::uint64_t TextHash(std::uint16_t index) {
        // Sized by the string table, which names and types index as a rule.
        if (textHashes_.empty()) textHashes_.resize(StringsOf(doc_).size() + 1);
        // An index beyond the slots has no place to be remembered, so its text is hashed anew at
        // each call.
        if (index >= textHashes_.size()) return HashOf(ReadNameAt(doc_, index));
        std::optional<std::uint64_t>& known = textHashes_[index];
        if (!known) known = HashOf(ReadNameAt(doc_, index));
        return *known;
    }

    // Bytes go in as unsigned values, otherwise those above 0x7F would be sign-extended where char
    // is signed and the layout would depend on the platform. Letter case is not folded here,
    // unlike in Named().
    static std::uint64_t HashOf(std::string_view text) {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash;
    }

    const TemplateDocument& doc_;
    std::vector<std::optional<std::uint64_t>> textHashes_;
    bool built_ = false;
    std::unordered_map<std::string, std::vector<int>> byName_;
    std::unordered_map<int, std::string> layouts_;
    const std::vector<int> none_;
};

// The layouts of the source's classes of each name (folded), as @classes lines gave them.
using SourceLayouts = std::unordered_map<std::string, std::vector<std::string>>;

[[noreturn]] void RefuseMissingClass(const TemplateDocument& doc, std::string_view shown) {
    // Without classes there is no range to offer: the message below would name an index from 0 to
    // -1.
    if (ClassCount(doc) == 0)
        throw Refusal("No class \"" + std::string(shown) + "\": the template has no classes",
                      MessageEncoding::Utf8);
    throw Refusal("No class \"" + std::string(shown) + "\": give an index from 0 to " +
                      std::to_string(ClassCount(doc) - 1) + " or a class name",
                  MessageEncoding::Utf8);
}

// The source's n-th class of a name among the file's classes of that name.
int MatchLayout(ClassNames& names, const std::vector<int>& found,
                const std::vector<std::string>& source, int n, std::string_view shown,
                const std::string& base, bool& sameLayout) {
    const std::string quotedBase = "\"" + Cp1252ToUtf8(base) + "\"";
    // n counts from 1, so it may equal the number of layouts but not exceed it.
    if (static_cast<std::size_t>(n) > source.size())
        throw Refusal("No class \"" + std::string(shown) + "\" in the edits' source: it had " +
                          std::to_string(source.size()) + " classes named " + quotedBase,
                      MessageEncoding::Utf8);
    // The meant class is the r-th of its layout among the source's classes of that name; it is
    // the r-th of that layout here when there are as many here as there.
    const std::string& meant = source[static_cast<std::size_t>(n - 1)];
    // Take source layouts X, Y, X and n = 3: the class meant has layout X, rank is 2 and alike is
    // 2. If the classes of that name here have layouts Y, X, X, the candidates are the second and
    // third, and the third is returned.
    const auto rank = std::count(source.begin(), source.begin() + n, meant);
    const auto alike = std::count(source.begin(), source.end(), meant);
    std::vector<int> candidates;
    for (int index : found)
        if (names.Layout(index) == meant) candidates.push_back(index);
    // With one class of this layout more or fewer than in the source, the rank could point at
    // another class than the one meant, so only equal counts are accepted.
    if (static_cast<std::ptrdiff_t>(candidates.size()) == alike)
        return candidates[static_cast<std::size_t>(rank - 1)];
    // One class of the name on either side: nothing to tell apart, whatever its layout.
    if (source.size() == 1 && found.size() == 1) {
        // The class is accepted although its properties differ, and this flag makes Property()
        // refuse addresses that may have shifted.
        sameLayout = false;
        return found.front();
    }
    throw Refusal("Class \"" + std::string(shown) + "\" cannot be told apart: this template has " +
                      std::to_string(candidates.size()) + " classes named " + quotedBase +
                      " with the property names and types of the class meant, and the edits "
                      "were made on one with " +
                      std::to_string(alike),
                  MessageEncoding::Utf8);
}

// A name alone, without a layout, where the file has several classes of that name: which
// one the edits' source meant cannot be told.
[[noreturn]] void RefuseUnlaidName(std::string_view shown, std::size_t count) {
    throw Refusal("Class \"" + std::string(shown) + "\" cannot be told apart: this template has " +
                      std::to_string(count) +
                      " classes of that name, and the edits give no layout for it (name one "
                      "with NAME#N or its index)",
                  MessageEncoding::Utf8);
}

// How a class address is taken: as tple set and the first form take it (a name alone is the
// first match), or as the "@" lines take it, where a name alone without a layout must be the
// file's only class of that name.
enum class NameAlone { FirstMatch, OnlyOne };

// sameLayout tells whether the class found has the layout the edits' source gave it (always
// so without a layout for its name).
int ResolveClassIn(const TemplateDocument& doc, ClassNames& names, const SourceLayouts* layouts,
                   const std::string& name, std::string_view shown, bool* sameLayout = nullptr,
                   NameAlone alone = NameAlone::FirstMatch) {
    bool same = true;
    if (sameLayout == nullptr) sameLayout = &same;
    *sameLayout = true;
    if (AllDigits(name) && name.size() <= 9) {
        const int index = std::stoi(name);
        if (index < ClassCount(doc)) return index;
    }
    std::string base = name;
    int n = 1;
    bool numbered = false;
    if (names.Named(name).empty())
        if (const auto occurrence = Occurrence(name)) {
            base = occurrence->first;
            n = occurrence->second;
            numbered = true;
        }
    const std::vector<int>& found = names.Named(base);
    if (layouts != nullptr)
        if (const auto source = layouts->find(FoldedText(base)); source != layouts->end())
            return MatchLayout(names, found, source->second, n, shown, base, *sameLayout);
    if (alone == NameAlone::OnlyOne && !numbered && found.size() > 1)
        RefuseUnlaidName(shown, found.size());
    if (static_cast<std::size_t>(n) <= found.size()) return found[static_cast<std::size_t>(n - 1)];
    RefuseMissingClass(doc, shown);
}

int ResolveProperty(const TemplateDocument& doc, int classIndex, const std::string& name,
                    std::string_view shown) {
    const int count = PropertyCount(doc, classIndex);
    // Digits alone are a row here, and one past the end is refused rather than tried as a name,
    // unlike with classes. Rows count from 0, so with 5 properties row 4 is the last.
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

// Legacy() and Value() call this before they dereference what EncodeValueText returns, so a type
// without a text form never gets that far.
void RefuseUntypeable(const std::string& type) {
    throw Refusal("Type \"" + type +
                  "\" takes no typed text (only int, float, long, bool and enum types do); use "
                  "sethex for its bytes");
}

// The largest size_t, which no offset into a value can reach.
constexpr std::size_t NoString = static_cast<std::size_t>(-1);

// Where a value of this type holds a string index; NoString where it holds none.
std::size_t StringIndexOffset(std::string_view type, ByteView value) {
    return brenvik::StringIndexOffset(KindOfType(type), value).value_or(NoString);
}

// A single-byte text in double quotes, as UTF-8 for a message; MessageText escapes it.
std::string Quoted(std::string_view bytes) {
    std::string text(1, '"');
    text += Cp1252ToUtf8(bytes);
    text += '"';
    return text;
}

// Kinds with a count of zero are left out: two values and one type name give "2 values, 1 type
// name".
std::string DescribeUses(const StringUsage& usage) {
    std::string text;
    auto part = [&](std::uint64_t count, const char* one, const char* many) {
        if (count == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + (count == 1 ? one : many);
    };
    part(usage.Values, "value", "values");
    part(usage.ClassNames, "class name", "class names");
    part(usage.PropertyNames, "property name", "property names");
    part(usage.TypeNames, "type name", "type names");
    return text;
}

struct ValueEdit {
    // The remaining members start at their defaults: Add() sets the line, and only an @ref line
    // sets RefOffset and RefText.
    ValueEdit(int classIndex, int row, Bytes value)
        : ClassIndex(classIndex), Row(row), Value(std::move(value)) {}
    int ClassIndex, Row;
    // The bytes as they will be stored; for an @ref line the index inside them is only a hint
    // until Finish() overwrites it.
    Bytes Value;
    std::size_t RefOffset = NoString; // where the index of RefText goes, for @ref
    std::string RefText;
    int Line = 0;
};
// A line that changes the inside of an object array value, resolved against the file as read.
struct ElementEdit {
    enum class Kind { Value, Remove, Add };
    Kind What = Kind::Value;
    int ClassIndex = 0, Row = 0;
    std::vector<ArrayLevel> Where;    // Value: down to the property; Remove, Add: to the array
    std::size_t Element = 0;          // Remove, Add: the element, as the line numbers it
    std::size_t Count = 0;            // Remove, Add: the array's element count as read
    Bytes Value;                      // Value: the new bytes
    std::size_t RefOffset = NoString; // where the index of RefText goes
    std::string RefText;
    std::unique_ptr<LoneElement> Carried; // Add: the element, with the texts of its places
    std::vector<std::string> Texts;
    std::string Subject; // the path and its class, for messages (UTF-8)
    int Line = 0;
};
struct GuidEdit {
    int Which;
    std::string Text;
};
// An entry of the file's own table that the edits remove.
struct Removal {
    // A position in the document's table before any edit, which is how CheckRemovals looks it up
    // in the usage counts.
    std::size_t Index;
    std::string Text;
    int Line;
};

// What the lines of an edits file come to, every address and string resolved.
struct Plan {
    std::vector<ValueEdit> Values; // one per property, the element lines' changes made in it
    std::vector<ElementEdit> Elements;
    std::vector<GuidEdit> Guids;
    bool StringsTouched = false;
    StringList Strings; // the table as the edits leave it, when touched
    std::vector<Removal> Removals;
};

class EditsReader {
public:
    EditsReader(const TemplateDocument& doc, ClassNames& names, const ValueSettings& settings)
        : doc_(doc), settings_(settings), context_(ContextFor(settings, doc)), names_(names),
          walker_(StringsOf(doc)), kept_(StringsOf(doc).size()) {
        context_.DecimalSeparator = PatchDecimalSeparator;
    }

    void Read(std::string_view line, int number) {
        line_ = number;
        if (!line.starts_with('@')) return Legacy(line);
        const std::size_t tab = line.find('\t');
        const std::string_view keyword = line.substr(0, tab);
        const std::string_view rest =
            tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        if (keyword == "@text" || keyword == "@hex" || keyword == "@ref")
            return Value(keyword, rest);
        if (keyword == "@element-text" || keyword == "@element-hex" || keyword == "@element-ref")
            return ElementValue(keyword, rest);
        if (keyword == "@element-add" || keyword == "@element-remove")
            return ElementWhole(keyword, rest);
        if (keyword == "@string") return String(rest);
        if (keyword == "@string-add") return StringAdd(rest);
        if (keyword == "@string-remove") return StringRemove(rest);
        if (keyword == "@string-count") return Count(rest);
        if (keyword == "@classes") return Classes(rest);
        if (keyword == "@guid1" || keyword == "@guid2")
            return Guid(keyword == "@guid1" ? 1 : 2, rest);
        // Not one of ours: a class whose name begins with "@", in the first form.
        return Legacy(line);
    }

    // Resolves the string references and checks the removals, once every line is read; adds
    // "line N: why" to failures for each that fails.
    Plan Finish(std::vector<std::pair<int, std::string>>& failures) {
        const StringList& table = Table();
        for (ValueEdit& edit : plan_.Values) {
            if (edit.RefOffset == NoString) continue;
            try {
                PointAt(edit.Value, edit.RefOffset, table, edit.RefText);
            } catch (const Error& error) {
                failures.emplace_back(edit.Line, MessageText(error));
            }
        }
        FinishElements(table, failures);
        if (!plan_.Removals.empty() && failures.empty()) CheckRemovals(failures);
        return std::move(plan_);
    }

private:
    // Earlier string lines show through here. Before the first change this is the document's own
    // list, so a reference taken then does not follow later changes; ask again after calling
    // Strings().
    const StringList& Table() const {
        return plan_.StringsTouched ? plan_.Strings : StringsOf(doc_);
    }
    StringList& Strings() {
        // The table is copied at the first change only, which spares edits without string changes
        // the copy and leaves the document untouched during reading.
        if (!plan_.StringsTouched) {
            plan_.Strings = StringsOf(doc_);
            plan_.StringsTouched = true;
        }
        return plan_.Strings;
    }

    int Class(const std::string& name, std::string_view shown,
              NameAlone alone = NameAlone::OnlyOne) {
        return ResolveClassIn(doc_, names_, &layouts_, name, shown, &sameLayout_, alone);
    }

    // In a class of another layout than in the edits' source, a row number or a name the
    // class has more than once may stand for another property than the one meant.
    int Property(int classIndex, const std::string& name, std::string_view shown) {
        // Resolved first, so an address that fits nothing gets the plain message about a missing
        // row or property.
        const int row = ResolveProperty(doc_, classIndex, name, shown);
        if (sameLayout_) return row;
        const std::string_view found = NameOf(doc_, PropertyOf(doc_, classIndex, row));
        int namesakes = 0;
        // The count includes the property found, so 1 means the name is unique in the class and
        // can be relied on despite the other layout.
        for (int j = 0; j < PropertyCount(doc_, classIndex); ++j)
            if (SameText(NameOf(doc_, PropertyOf(doc_, classIndex, j)), found)) ++namesakes;
        if (AllDigits(name) || namesakes > 1)
            throw Refusal("Property \"" + std::string(shown) + "\" cannot be told apart: class \"" +
                              Cp1252ToUtf8(ClassNameOf(doc_, classIndex)) +
                              "\" has other property names and types than in the edits' source" +
                              (AllDigits(name)
                                   ? std::string(", so its rows may differ")
                                   : ", and " + std::to_string(namesakes) + " properties named \"" +
                                         Cp1252ToUtf8(found) + "\""),
                          MessageEncoding::Utf8);
        return row;
    }

    void Legacy(std::string_view line) {
        const auto fields = SplitTabs(line, 3);
        if (fields.size() < 3) throw Refusal("expected CLASS<TAB>ROW<TAB>TEXT");
        const int classIndex = Class(Utf8ToCp1252(fields[0]), fields[0], NameAlone::FirstMatch);
        const int row = Property(classIndex, Utf8ToCp1252(fields[1]), fields[1]);
        const std::string type(TypeOf(doc_, PropertyOf(doc_, classIndex, row)));
        if (!IsGridEditable(type)) RefuseUntypeable(type);
        Add(ValueEdit{classIndex, row,
                      *EncodeTypedText(type, Utf8ToCp1252(fields[2]), settings_.DecimalSeparator)});
    }

    void Value(std::string_view keyword, std::string_view rest) {
        const bool ref = keyword == "@ref";
        const auto fields = SplitTabs(rest, ref ? 5 : 4);
        if (fields.size() < (ref ? 5u : 4u))
            throw Refusal(std::string("expected ") + std::string(keyword) +
                          "<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>" +
                          (keyword == "@text" ? "TEXT"
                           : ref              ? "HEX<TAB>STRING"
                                              : "HEX"));
        const int classIndex = Class(UnescapeText(fields[0]), fields[0]);
        const int row = Property(classIndex, UnescapeText(fields[1]), fields[1]);
        const std::string type(TypeOf(doc_, PropertyOf(doc_, classIndex, row)));
        const std::string expectedType = UnescapeText(fields[2]);
        if (!expectedType.empty() && expectedType != type)
            throw Refusal("Property \"" + std::string(fields[1]) + "\" of class \"" +
                              std::string(fields[0]) + "\" has type \"" + Cp1252ToUtf8(type) +
                              "\", not \"" + std::string(fields[2]) + "\"",
                          MessageEncoding::Utf8);
        if (keyword == "@text") {
            if (!IsGridEditable(type)) RefuseUntypeable(type);
            return Add(
                ValueEdit{classIndex, row,
                          *EncodeTypedText(type, UnescapeText(fields[3]), PatchDecimalSeparator)});
        }
        ValueEdit edit{classIndex, row, TypedHex(fields[3])};
        if (ref) {
            edit.RefOffset = StringIndexOffset(type, edit.Value);
            if (edit.RefOffset == NoString)
                throw Refusal("@ref needs a value that holds a string index (a string reference "
                              "of two bytes or more, or a script proxy that names a script); "
                              "type \"" +
                              type + "\" with these bytes holds none");
            edit.RefText = UnescapeText(fields[4]);
        }
        Add(std::move(edit));
    }

    // Each property is set by one line: of two, neither can be said to be meant. A property is
    // known by the class and row its address resolves to, however the lines spell it.
    void Add(ValueEdit edit) {
        const std::pair<int, int> property{edit.ClassIndex, edit.Row};
        const auto [earlier, added] = lineSetting_.try_emplace(property, line_);
        const auto inside = elementKeys_.find(property);
        if (!added || inside != elementKeys_.end())
            throw Refusal(
                RowText(property) + " is " + (added ? "changed inside" : "set") + " by line " +
                    std::to_string(added ? inside->second.begin()->second : earlier->second) +
                    " too; an edits file sets each property once",
                MessageEncoding::Utf8);
        edit.Line = line_;
        plan_.Values.push_back(std::move(edit));
    }

    std::string RowText(std::pair<int, int> property) const {
        const auto [classIndex, row] = property;
        return "row " + std::to_string(row) + " " +
               Quoted(NameOf(doc_, PropertyOf(doc_, classIndex, row))) + " of class " +
               std::to_string(classIndex) + " " + Quoted(ClassNameOf(doc_, classIndex));
    }

    // The element counts an element line gives, one per bracket of its path.
    static std::vector<std::size_t> Counts(std::string_view field, std::size_t brackets) {
        std::vector<std::size_t> counts;
        for (std::string_view rest = field;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view count = rest.substr(0, comma);
            if (!AllDigits(count) || count.size() > 9)
                throw Refusal("'" + std::string(field) +
                                  "' is not a list of element counts (such as 2 or 3,1)",
                              MessageEncoding::Utf8);
            counts.push_back(static_cast<std::size_t>(std::stoul(std::string(count))));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (counts.size() != brackets)
            throw Refusal("'" + std::string(field) + "' gives " + std::to_string(counts.size()) +
                              " element counts for a path with " + std::to_string(brackets) +
                              " pairs of brackets",
                          MessageEncoding::Utf8);
        return counts;
    }

    // Where an element line leads in the file as read.
    struct ElementTarget {
        int ClassIndex = 0, Row = 0;
        ElementPlace Place;    // down to the property, or to the array that holds the element
        std::string_view Type; // the type of what the line changes
        std::size_t Element = 0, Count = 0; // to an element: which, and its array's count
        std::string Subject;
    };

    // An element's path is the path of its array, then [INDEX].
    static std::pair<std::string_view, std::size_t> SplitElement(std::string_view path) {
        const std::size_t open = path.rfind('[');
        const std::string_view digits = open == std::string_view::npos
                                            ? std::string_view()
                                            : path.substr(open + 1, path.size() - open - 1);
        if (!digits.ends_with(']') || !AllDigits(digits.substr(0, digits.size() - 1)) ||
            digits.size() > 10)
            throw Refusal("'" + std::string(path) +
                              "' is not the path of an element (Stock[2], Loot[0].Items[1])",
                          MessageEncoding::Utf8);
        return {path.substr(0, open), static_cast<std::size_t>(std::stoul(
                                          std::string(digits.substr(0, digits.size() - 1))))};
    }

    static ElementPath ParsePath(std::string_view text, bool toElement) {
        if (toElement && text.find('[') == std::string_view::npos)
            return ElementPath{std::string(text), {}};
        auto path = ParseElementPath(text);
        if (!path || path->Base.empty())
            throw Refusal("'" + std::string(text) +
                              "' is not an element path (Stock[1].Price, Loot[0].Items[2].Count)",
                          MessageEncoding::Utf8);
        return std::move(*path);
    }

    [[noreturn]] static void RefuseCount(const std::string& at, std::size_t count,
                                         std::size_t expected) {
        throw Refusal(at + " has " + std::to_string(count) + " elements here, and had " +
                          std::to_string(expected) +
                          " where the edits were made: elements are paired by position, so "
                          "which one is meant cannot be told",
                      MessageEncoding::Utf8);
    }

    ElementTarget LocateElement(std::string_view classField, std::string_view pathField,
                                std::string_view countsField, bool toElement) {
        ElementTarget target;
        std::string_view pathText = pathField;
        if (toElement) std::tie(pathText, target.Element) = SplitElement(pathField);
        const ElementPath path = ParsePath(pathText, toElement);
        const std::vector<std::size_t> counts =
            Counts(countsField, path.Steps.size() + (toElement ? 1 : 0));
        target.ClassIndex = Class(UnescapeText(classField), classField);
        target.Row = Property(target.ClassIndex, UnescapeText(path.Base), path.Base);
        target.Subject = std::string(pathField) + " (class " +
                         Quoted(ClassNameOf(doc_, target.ClassIndex)) + ")";
        const TProperty& property = PropertyOf(doc_, target.ClassIndex, target.Row);
        target.Type = TypeOf(doc_, property);
        try {
            if (!IsObjectArrayType(target.Type))
                throw Refusal(path.Base + " is of type " + Quoted(target.Type) +
                                  ", which holds no object array",
                              MessageEncoding::Utf8);
            std::size_t level = 0;
            target.Place = walker_.Find(ValueOf(property), path.Steps, path.Base,
                                        [&](const std::string& at, std::size_t count) {
                                            if (count != counts[level])
                                                RefuseCount(at, count, counts[level]);
                                            ++level;
                                        });
            if (!path.Steps.empty()) target.Type = target.Place.Type;
            if (toElement) target.Count = ArrayCount(target, std::string(pathText), counts.back());
        } catch (const Refusal& refusal) {
            // The walk's messages quote UTF-8 texts: escaped once, where the line's message is.
            throw Refusal(target.Subject + ": " + refusal.what(), MessageEncoding::Utf8);
        }
        return target;
    }

    // The element count of the array an element line adds to or removes from.
    std::size_t ArrayCount(const ElementTarget& target, const std::string& at,
                           std::size_t expected) {
        if (!IsObjectArrayType(target.Type))
            throw Refusal(at + " is of type " + Quoted(target.Type) +
                              ", which holds no object array",
                          MessageEncoding::Utf8);
        const std::size_t count = walker_.View(target.Place.Value, at).Elements.size();
        if (count != expected) RefuseCount(at, count, expected);
        return expected;
    }

    void CheckElementType(const ElementTarget& target, std::string_view field) {
        const std::string expected = UnescapeText(field);
        if (!expected.empty() && expected != target.Type)
            throw Refusal(target.Subject + " has type " + Quoted(target.Type) + ", not \"" +
                              std::string(field) + "\"",
                          MessageEncoding::Utf8);
    }

    // The target's own edit is never overwritten: the value must be the one the edits' source had.
    [[noreturn]] static void RefuseChanged(const ElementTarget& target, const std::string& now,
                                           const std::string& expected) {
        throw Refusal(target.Subject + " is " + now + " here, not " + expected +
                          " as the edits expect; it is not changed",
                      MessageEncoding::Utf8);
    }

    // A reference's text in the file as read, quoted, or its hex where it names none.
    std::string ShownReference(const std::string& type, ByteView value) const {
        const std::size_t offset = StringIndexOffset(type, value);
        const StringList& table = StringsOf(doc_);
        if (offset == NoString || ReadU16(value.substr(offset)) >= table.size())
            return HexEncode(value);
        return Quoted(table[ReadU16(value.substr(offset))]);
    }

    void CheckOldReference(const ElementTarget& target, const std::string& type, ByteView old,
                           const std::string& oldText) {
        const ByteView now = target.Place.Value;
        const std::size_t offset = StringIndexOffset(type, old);
        if (offset == NoString) {
            if (!oldText.empty())
                throw Refusal(target.Subject +
                                  ": OLD holds no string index, so OLDSTRING must be empty",
                              MessageEncoding::Utf8);
            if (old != now) RefuseChanged(target, HexEncode(now), HexEncode(old));
            return;
        }
        const StringList& table = StringsOf(doc_);
        const bool sameBytes = now.size() == old.size() &&
                               now.substr(0, offset) == old.substr(0, offset) &&
                               now.substr(offset + 2) == old.substr(offset + 2);
        const std::size_t index = sameBytes ? ReadU16(now.substr(offset)) : NoString;
        if (sameBytes && index < table.size() && table[index] == oldText) return;
        if (sameBytes) RefuseChanged(target, ShownReference(type, now), Quoted(oldText));
        RefuseChanged(target, HexEncode(now), HexEncode(old));
    }

    void ElementValue(std::string_view keyword, std::string_view rest) {
        const bool ref = keyword == "@element-ref";
        const std::size_t count = ref ? 8 : 6;
        const auto fields = SplitTabs(rest, count);
        if (fields.size() < count)
            throw Refusal(std::string("expected ") + std::string(keyword) +
                          "<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>" +
                          (ref ? "OLD<TAB>OLDSTRING<TAB>NEW<TAB>NEWSTRING" : "OLD<TAB>NEW"));
        const ElementTarget target = LocateElement(fields[0], fields[1], fields[3], false);
        CheckElementType(target, fields[2]);
        const std::string type(target.Type);
        ElementEdit edit = EditOf(target, ElementEdit::Kind::Value);
        if (keyword == "@element-text") {
            if (!IsGridEditable(type)) RefuseUntypeable(type);
            const std::string oldText = UnescapeText(fields[4]);
            if (*EncodeTypedText(type, oldText, PatchDecimalSeparator) != target.Place.Value)
                RefuseChanged(target, Cp1252ToUtf8(FormatValue(type, target.Place.Value, context_)),
                              Cp1252ToUtf8(oldText));
            edit.Value = *EncodeTypedText(type, UnescapeText(fields[5]), PatchDecimalSeparator);
        } else if (!ref) {
            const Bytes old = TypedHex(fields[4]);
            if (old != target.Place.Value)
                RefuseChanged(target, HexEncode(target.Place.Value), HexEncode(old));
            edit.Value = TypedHex(fields[5]);
        } else {
            const Bytes old = TypedHex(fields[4]);
            edit.Value = TypedHex(fields[6]);
            edit.RefText = UnescapeText(fields[7]);
            edit.RefOffset = StringIndexOffset(type, edit.Value);
            if (edit.RefOffset == NoString && StringIndexOffset(type, old) == NoString)
                throw Refusal("@element-ref needs a value that holds a string index (a string "
                              "reference of two bytes or more, or a script proxy that names a "
                              "script); type \"" +
                              type + "\" with these bytes holds none");
            if (edit.RefOffset == NoString && !edit.RefText.empty())
                throw Refusal(target.Subject +
                                  ": NEW holds no string index, so NEWSTRING must be empty",
                              MessageEncoding::Utf8);
            CheckOldReference(target, type, old, UnescapeText(fields[5]));
        }
        AddElement(std::move(edit));
    }

    // @element-add and @element-remove: an element with the texts of its places.
    void ElementWhole(std::string_view keyword, std::string_view rest) {
        const bool add = keyword == "@element-add";
        const auto fields = SplitTabs(rest, 1u << 20);
        if (fields.size() < 5)
            throw Refusal(std::string("expected ") + std::string(keyword) +
                          "<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>HEX<TAB>STRING...");
        const ElementTarget target = LocateElement(fields[0], fields[1], fields[3], true);
        CheckElementType(target, fields[2]);
        ElementEdit edit = EditOf(target, add ? ElementEdit::Kind::Add : ElementEdit::Kind::Remove);
        edit.Element = target.Element;
        edit.Count = target.Count;
        try {
            edit.Carried = std::make_unique<LoneElement>(TypedHex(fields[4]));
        } catch (const Refusal& refusal) {
            throw Refusal(target.Subject + ": HEX is not one element (" + refusal.what() + ")",
                          MessageEncoding::Utf8);
        }
        for (std::size_t k = 5; k < fields.size(); ++k)
            edit.Texts.push_back(UnescapeText(fields[k]));
        std::optional<std::size_t> places;
        try {
            places = CountStringPlaces(edit.Carried->View(), edit.Texts);
        } catch (const Refusal& refusal) {
            throw Refusal(target.Subject + ": " + refusal.what(), MessageEncoding::Utf8);
        }
        if (places != edit.Texts.size())
            throw Refusal(target.Subject + ": the element refers to strings in " +
                              (places ? std::to_string(*places) : "more") + " places, and " +
                              std::to_string(edit.Texts.size()) + " texts follow it",
                          MessageEncoding::Utf8);
        if (add && target.Element < target.Count)
            throw Refusal(target.Subject + ": the array has " + std::to_string(target.Count) +
                              " elements, so an element added to it comes after them",
                          MessageEncoding::Utf8);
        if (!add) CheckRemoved(target, edit);
        AddElement(std::move(edit));
    }

    void CheckRemoved(const ElementTarget& target, const ElementEdit& edit) {
        if (edit.Element >= target.Count)
            throw Refusal(target.Subject + ": the array has " + std::to_string(target.Count) +
                              " elements; there is no element " + std::to_string(edit.Element) +
                              " to remove",
                          MessageEncoding::Utf8);
        const ObjectArrayView& view = walker_.View(target.Place.Value, target.Subject);
        if (!SameElement(view.Elements[edit.Element], StringsOf(doc_), *edit.Carried, edit.Texts))
            throw Refusal(target.Subject +
                              " holds another element here than the one the edits remove; it is "
                              "not removed",
                          MessageEncoding::Utf8);
    }

    static ElementEdit EditOf(const ElementTarget& target, ElementEdit::Kind what) {
        ElementEdit edit;
        edit.What = what;
        edit.ClassIndex = target.ClassIndex;
        edit.Row = target.Row;
        edit.Where = target.Place.Levels;
        edit.Subject = target.Subject;
        return edit;
    }

    // The place an element line changes, as levels: an element property, or an element.
    static std::vector<std::size_t> ElementKey(const ElementEdit& edit) {
        std::vector<std::size_t> key;
        for (const ArrayLevel& level : edit.Where) {
            key.push_back(level.Element);
            key.push_back(level.Property);
        }
        if (edit.What != ElementEdit::Kind::Value) key.push_back(edit.Element);
        return key;
    }

    // Each element property and each element is changed by one line, and a property changed
    // inside is not set whole as well.
    void AddElement(ElementEdit edit) {
        const std::pair<int, int> property{edit.ClassIndex, edit.Row};
        if (const auto whole = lineSetting_.find(property); whole != lineSetting_.end())
            throw Refusal(edit.Subject + " lies in " + RowText(property) + ", which line " +
                              std::to_string(whole->second) +
                              " sets whole; an edits file sets each property once",
                          MessageEncoding::Utf8);
        std::map<std::vector<std::size_t>, int>& keys = elementKeys_[property];
        const std::vector<std::size_t> key = ElementKey(edit);
        std::optional<int> earlier;
        for (std::size_t n = 1; n <= key.size() && !earlier; ++n)
            if (const auto found = keys.find({key.begin(), key.begin() + n}); found != keys.end())
                earlier = found->second;
        if (const auto after = keys.lower_bound(key);
            !earlier && after != keys.end() && after->first.size() >= key.size() &&
            std::equal(key.begin(), key.end(), after->first.begin()))
            earlier = after->second;
        if (earlier)
            throw Refusal(edit.Subject + " is changed by line " + std::to_string(*earlier) +
                              " too, or lies in what it changes; an edits file changes each "
                              "element property and element once",
                          MessageEncoding::Utf8);
        keys.emplace(key, line_);
        edit.Line = line_;
        plan_.Elements.push_back(std::move(edit));
    }

    // The element lines of each property made into one new value, once the table is known.
    void FinishElements(const StringList& table,
                        std::vector<std::pair<int, std::string>>& failures) {
        std::map<std::pair<int, int>, std::vector<ElementEdit*>> byProperty;
        for (ElementEdit& edit : plan_.Elements)
            byProperty[{edit.ClassIndex, edit.Row}].push_back(&edit);
        for (const auto& [property, edits] : byProperty) {
            int line = edits.front()->Line;
            try {
                CheckAppendedInTurn(edits, line);
                ArrayEdits changes;
                for (ElementEdit* edit : edits) {
                    line = edit->Line;
                    Collect(*edit, table, changes);
                }
                line = edits.front()->Line;
                const TProperty& now = PropertyOf(doc_, property.first, property.second);
                ValueEdit value{property.first, property.second, changes.ApplyTo(ValueOf(now))};
                value.Line = line;
                plan_.Values.push_back(std::move(value));
            } catch (const Error& error) {
                failures.emplace_back(line, MessageText(error));
            }
        }
        plan_.Elements.clear();
    }

    void Collect(const ElementEdit& edit, const StringList& table, ArrayEdits& changes) {
        switch (edit.What) {
        case ElementEdit::Kind::Value: {
            Bytes value = edit.Value;
            if (edit.RefOffset != NoString) PointAt(value, edit.RefOffset, table, edit.RefText);
            changes.SetValue(edit.Where, std::move(value));
            break;
        }
        case ElementEdit::Kind::Remove:
            changes.RemoveElement(edit.Where, edit.Element);
            break;
        case ElementEdit::Kind::Add:
            changes.AppendElement(edit.Where,
                                  RepointElement(*edit.Carried, edit.Texts,
                                                 [&](std::uint16_t hint, const std::string& text) {
                                                     return IndexOfString(table, hint, text);
                                                 }));
            break;
        }
    }

    // Elements added to an array come after those it keeps, in the order of their lines.
    static void CheckAppendedInTurn(const std::vector<ElementEdit*>& edits, int& line) {
        // By the array's levels, as the key of its elements' lines begins.
        std::map<std::vector<std::size_t>, std::size_t> removed, added;
        const auto arrayOf = [](const ElementEdit& edit) {
            std::vector<std::size_t> key = ElementKey(edit);
            key.pop_back();
            return key;
        };
        for (const ElementEdit* edit : edits)
            if (edit->What == ElementEdit::Kind::Remove) ++removed[arrayOf(*edit)];
        for (const ElementEdit* edit : edits) {
            if (edit->What != ElementEdit::Kind::Add) continue;
            const std::vector<std::size_t> array = arrayOf(*edit);
            const std::size_t expected = edit->Count - removed[array] + added[array]++;
            if (edit->Element == expected) continue;
            line = edit->Line;
            throw Refusal(edit->Subject + ": after the array's " + std::to_string(edit->Count) +
                              " elements, less those removed and with those added before, an "
                              "element added is element " +
                              std::to_string(expected) + ", not " + std::to_string(edit->Element),
                          MessageEncoding::Utf8);
        }
    }

    std::size_t Index(std::string_view field) {
        // Nine digits fit an unsigned long even where it has 32 bits. The caller still has to
        // compare the index with the table's size.
        if (!AllDigits(field) || field.size() > 9)
            throw Refusal("'" + std::string(field) + "' is not a valid string index",
                          MessageEncoding::Utf8);
        return static_cast<std::size_t>(std::stoul(std::string(field)));
    }

    static std::string CheckedLength(std::string text) {
        // The length is that of the text after its escapes are read, so \x41 counts as one byte
        // and not four.
        if (text.size() > MaxStringLength)
            throw Refusal("a string of " + std::to_string(text.size()) +
                          " bytes, and a template holds at most " +
                          std::to_string(MaxStringLength));
        return text;
    }

    void Append(std::string text) {
        StringList& strings = Strings();
        // With 65535 strings one more still fits and becomes entry 65535, the highest index two
        // bytes can hold; with 65536 the table is full.
        if (strings.size() > 0xFFFF)
            throw Refusal("a string table holds at most 65536 strings: no string can be added");
        strings.push_back(std::move(text));
    }

    void String(std::string_view rest) {
        const auto fields = SplitTabs(rest, 3);
        if (fields.size() < 2) throw Refusal("expected @string<TAB>INDEX<TAB>OLD<TAB>NEW");
        const std::size_t index = Index(fields[0]);
        const std::size_t count = Table().size();
        if (fields.size() == 2) {
            // The form of earlier versions, which names no old text.
            std::string text = CheckedLength(UnescapeText(fields[1]));
            if (index == count) return Append(std::move(text));
            if (index < count && Table()[index] == text) return;
            if (index > count)
                throw Refusal("No string " + std::to_string(index) + ": there are " +
                              std::to_string(count));
            throw Refusal("@string " + std::to_string(index) + " would overwrite " +
                              Quoted(Table()[index]) +
                              " without naming it: write @string<TAB>INDEX<TAB>OLD<TAB>NEW to "
                              "change a string, or @string-add<TAB>INDEX<TAB>TEXT to add one",
                          MessageEncoding::Utf8);
        }
        if (index >= count)
            throw Refusal("No string " + std::to_string(index) + ": there are " +
                          std::to_string(count) + " (add one with @string-add)");
        const std::string old = UnescapeText(fields[1]);
        if (Table()[index] != old)
            throw Refusal("string " + std::to_string(index) + " is " + Quoted(Table()[index]) +
                              ", not " + Quoted(old) + " as the edits expect; it is not changed",
                          MessageEncoding::Utf8);
        Strings()[index] = CheckedLength(UnescapeText(fields[2]));
    }

    void StringAdd(std::string_view rest) {
        const auto fields = SplitTabs(rest, 2);
        if (fields.size() < 2) throw Refusal("expected @string-add<TAB>INDEX<TAB>TEXT");
        const std::size_t index = Index(fields[0]);
        std::string text = CheckedLength(UnescapeText(fields[1]));
        const StringList& table = Table();
        if (index < table.size() && table[index] == text) return;
        if (index != table.size() && std::find(table.begin(), table.end(), text) != table.end())
            return;
        Append(std::move(text));
    }

    void StringRemove(std::string_view rest) {
        const std::string text = UnescapeText(rest);
        const StringList& table = Table();
        if (table.empty() || table.back() != text) {
            const auto at = std::find(table.begin(), table.end(), text);
            if (at == table.end())
                throw Refusal("No string " + Quoted(text) + " to remove", MessageEncoding::Utf8);
            throw Refusal("string " + std::to_string(at - table.begin()) + " " + Quoted(text) +
                              " is not the last (" + std::to_string(table.size() - 1) + " " +
                              Quoted(table.back()) +
                              " is): strings are referred to by their index, so only the last "
                              "ones can be removed",
                          MessageEncoding::Utf8);
        }
        const std::size_t index = table.size() - 1;
        if (index < kept_) {
            plan_.Removals.push_back({index, text, line_});
            kept_ = index;
        }
        Strings().pop_back();
    }

    void Count(std::string_view rest) {
        // This line never changes the table: it passes when the count already agrees, and
        // otherwise tells which lines to write instead.
        const std::size_t count = Index(rest);
        const std::size_t now = Table().size();
        if (count == now) return;
        if (count > now)
            throw Refusal("@string-count " + std::to_string(count) +
                          " would add strings (there are " + std::to_string(now) +
                          "); add them with @string-add lines");
        throw Refusal("@string-count " + std::to_string(count) + " would remove " +
                      std::to_string(now - count) +
                      " strings without naming them, and this template's own strings may be "
                      "among them: write @string-remove<TAB>TEXT for each, from the last");
    }

    void Classes(std::string_view rest) {
        const auto fields = SplitTabs(rest, 1u << 20);
        if (fields.size() < 2) throw Refusal("expected @classes<TAB>NAME<TAB>LAYOUT...");
        std::vector<std::string> source;
        for (std::size_t k = 1; k < fields.size(); ++k) {
            if (fields[k].size() != 16 ||
                fields[k].find_first_not_of("0123456789abcdef") != std::string_view::npos)
                throw Refusal("'" + std::string(fields[k]) +
                                  "' is not a class layout (16 hex digits in lower case)",
                              MessageEncoding::Utf8);
            source.emplace_back(fields[k]);
        }
        layouts_[FoldedText(UnescapeText(fields[0]))] = std::move(source);
    }

    void Guid(int which, std::string_view rest) {
        const std::string text = UnescapeText(rest);
        // Only a text that a GuidRef gives back exactly: TextToGuidRef itself takes anything.
        if (!SameText(GuidRefToText(TextToGuidRef(text)), text))
            throw Refusal(
                "'" + std::string(rest) +
                    "' is not a header reference ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)",
                MessageEncoding::Utf8);
        plan_.Guids.push_back({which, GuidRefToText(TextToGuidRef(text))});
    }

    // Points the string index at offset in value at text's entry in table.
    void PointAt(Bytes& value, std::size_t offset, const StringList& table,
                 const std::string& text) {
        const std::size_t hint = ReadU16(ByteView(value).substr(offset));
        StoreU16(value.data() + offset, IndexOfString(table, hint, text));
    }

    // The index of a reference's string in the table as the edits leave it: the entry the
    // source had (hint), when it holds the text, or else the first that does.
    std::uint16_t IndexOfString(const StringList& table, std::size_t hint,
                                const std::string& text) {
        if (hint < table.size() && table[hint] == text) return static_cast<std::uint16_t>(hint);
        if (!firstOf_) {
            firstOf_.emplace();
            for (std::size_t k = table.size(); k-- > 0;)
                (*firstOf_)[table[k]] = k;
        }
        const auto found = firstOf_->find(text);
        if (found == firstOf_->end())
            throw Refusal("No string " + Quoted(text) +
                              " in this template, and the edits add none (add it with "
                              "@string-add<TAB>INDEX<TAB>TEXT)",
                          MessageEncoding::Utf8);
        if (found->second > 0xFFFF)
            throw Refusal("string " + Quoted(text) + " is entry " + std::to_string(found->second) +
                              ", beyond what a reference of two bytes reaches",
                          MessageEncoding::Utf8);
        return static_cast<std::uint16_t>(found->second);
    }

    // A removed entry must be used by nothing once the edits' values are in.
    void CheckRemovals(std::vector<std::pair<int, std::string>>& failures) {
        const UsageCount usage = CountStringUsage(doc_);
        for (const Removal& removal : plan_.Removals) {
            StringUsage uses = usage.PerString[removal.Index];
            for (const ValueEdit& edit : plan_.Values) {
                const TProperty& property = PropertyOf(doc_, edit.ClassIndex, edit.Row);
                const StringUsage before =
                    CountUsesInValue(doc_, TypeIndexOf(property), ValueOf(property), removal.Index);
                const StringUsage after =
                    CountUsesInValue(doc_, TypeIndexOf(property), edit.Value, removal.Index);
                uses.Values = uses.Values - before.Values + after.Values;
                uses.PropertyNames =
                    uses.PropertyNames - before.PropertyNames + after.PropertyNames;
                uses.TypeNames = uses.TypeNames - before.TypeNames + after.TypeNames;
            }
            if (uses.Total() > 0)
                failures.emplace_back(removal.Line,
                                      EscapeUtf8("string " + std::to_string(removal.Index) + " " +
                                                 Quoted(removal.Text) + " is still used (" +
                                                 DescribeUses(uses) +
                                                 ") in this template; it is not removed"));
        }
    }

    const TemplateDocument& doc_;
    const ValueSettings& settings_;
    ValueContext context_; // for the texts of the file's values in messages
    ClassNames& names_;
    ElementWalker walker_; // in the file as read
    SourceLayouts layouts_;
    Plan plan_;
    std::size_t kept_; // the file's own entries the removals so far leave
    int line_ = 0;
    std::map<std::pair<int, int>, int> lineSetting_; // by class and row: the line setting it
    // By class and row, the places element lines change (ElementKey) and the line of each.
    std::map<std::pair<int, int>, std::map<std::vector<std::size_t>, int>> elementKeys_;
    bool sameLayout_ = true; // of the class of the line being read
    // The first index of each text in the final table, for IndexOfString; empty until it is
    // needed.
    std::optional<std::unordered_map<std::string, std::size_t>> firstOf_;
};

struct EditsRead {
    Plan Edits;
    EditsResult Result;
};

EditsRead ReadEdits(const TemplateDocument& doc, ClassNames& names, std::string_view content,
                    const ValueSettings& settings) {
    if (content.starts_with("\xEF\xBB\xBF")) // a byte-order mark some editors put first
        content.remove_prefix(3);
    EditsRead reading;
    EditsReader reader(doc, names, settings);
    std::vector<std::pair<int, std::string>> failures;
    int number = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#'))
            continue;
        ++reading.Result.Lines;
        // Every line is tried, so that one run reports every mistake.
        try {
            (void)StrictUtf8ToCp1252(line, "");
            reader.Read(line, number);
        } catch (const Error& error) {
            failures.emplace_back(number, MessageText(error));
        }
    }
    reading.Edits = reader.Finish(failures);
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, why] : failures)
        reading.Result.Failures.push_back("line " + std::to_string(line) + ": " + why);
    return reading;
}

void Perform(TemplateDocument& doc, const Plan& plan) {
    // The indexes inside these values already refer to the final table, so by the time it shrinks
    // below, the edited values have left the entries being cut.
    for (const ValueEdit& value : plan.Values)
        ReplaceValueOf(doc, value.ClassIndex, value.Row, value.Value);
    if (plan.StringsTouched) {
        // Taken before anything is resized, as it separates the entries to compare from those to
        // add.
        const std::size_t now = StringsOf(doc).size();
        for (std::size_t k = 0; k < std::min(now, plan.Strings.size()); ++k)
            if (StringsOf(doc)[k] != plan.Strings[k]) SetStringEntry(doc, k, plan.Strings[k]);
        // The table either shrinks here or grows in the loop below, never both. Growing goes
        // upward from the old size, so each new entry directly follows the last.
        if (plan.Strings.size() < now) ResizeStrings(doc, plan.Strings.size());
        for (std::size_t k = now; k < plan.Strings.size(); ++k)
            SetStringEntry(doc, k, plan.Strings[k]);
    }
    for (const GuidEdit& guid : plan.Guids)
        SetHeaderGuid(doc, guid.Which, guid.Text);
}

} // namespace

EditsResult ApplyEdits(TemplateDocument& doc, std::string_view content,
                       const ValueSettings& settings) {
    // Serves the reading only; the edits may change strings that are class names, after which its
    // lists would be out of date.
    ClassNames names(doc);
    EditsRead reading = ReadEdits(doc, names, content, settings);
    // With any failure the document stays as it was, and the caller learns of it only from the
    // Failures in the result.
    if (reading.Result.Failures.empty()) Perform(doc, reading.Edits);
    return reading.Result;
}

int FindClassAddress(const TemplateDocument& doc, const std::string& address,
                     std::string_view shown) {
    ClassNames names(doc);
    // Without layouts, NAME#N simply counts this template's own classes of that name. The names
    // are gathered anew for each call that needs them.
    return ResolveClassIn(doc, names, nullptr, address, shown);
}

int FindPropertyAddress(const TemplateDocument& doc, int classIndex, const std::string& address,
                        std::string_view shown) {
    return ResolveProperty(doc, classIndex, address, shown);
}

namespace {

constexpr const char* EditsHead = "# tple edits: apply with tple apply FILE EDITS\n";

// The address of each class that edits name, and the layouts of the names the source has
// more than once: a name alone must be the only class of that name where the edits apply.
class ClassAddresses {
public:
    ClassAddresses(const TemplateDocument& doc, ClassNames& names) : doc_(doc), names_(names) {}

    const std::string& operator[](int classIndex) { return Of(classIndex); }
    const std::string& Of(int i) {
        if (const auto known = address_.find(i); known != address_.end()) return known->second;
        const std::string& name = ClassNameOf(doc_, i);
        const std::vector<int>& sameName = names_.Named(name);
        const auto position = std::find(sameName.begin(), sameName.end(), i) - sameName.begin();
        std::string address = std::to_string(i);
        for (const std::string& candidate : {name, name + "#" + std::to_string(position + 1)}) {
            try {
                if (ResolveClassIn(doc_, names_, nullptr, candidate, {}) == i) {
                    address = candidate;
                    break;
                }
            } catch (const Refusal&) {
            }
        }
        if (address != std::to_string(i) && sameName.size() > 1 &&
            !layoutLines_.contains(FoldedText(name))) {
            std::string line = "@classes\t" + EscapeText(name);
            for (int k : sameName)
                line += '\t' + names_.Layout(k);
            layoutLines_[FoldedText(name)] = line + '\n';
        }
        return address_[i] = address == std::to_string(i) ? address : EscapeText(address);
    }

    // The @classes lines, in the order of the names.
    [[nodiscard]] std::string LayoutLines() const {
        std::string lines;
        for (const auto& [name, line] : layoutLines_)
            lines += line;
        return lines;
    }

private:
    const TemplateDocument& doc_;
    ClassNames& names_;
    std::map<int, std::string> address_;
    std::map<std::string, std::string> layoutLines_; // by the folded name
};

// The address that resolves back to index: the name, NAME#N, or the index itself.
template <typename NameAt>
std::string Address(int index, int count, NameAt nameAt, bool digitsIndex) {
    const std::string name(nameAt(index));
    int occurrence = 0;
    // The loop includes index itself, so the count is at least 1. For the names A, B, A and index
    // 2 it is 2.
    for (int i = 0; i <= index; ++i)
        if (SameText(nameAt(i), name)) ++occurrence;
    for (const std::string& candidate : {name, name + "#" + std::to_string(occurrence)}) {
        // A candidate is used only if it leads back to this index. With the names A, B, A, index 2
        // tries "A", which finds 0, and then settles on "A#2".
        if (Resolve(candidate, count, nameAt, digitsIndex) == index) return EscapeText(candidate);
    }
    return std::to_string(index);
}

// The text that gives value's very bytes back when entered; nothing for a value that has none.
std::optional<std::string> TextGivingBytes(const std::string& type, ByteView value,
                                           const ValueContext& context) {
    if (!IsGridEditable(type)) return std::nullopt;
    std::string text = FormatValue(type, value, context);
    try {
        const std::optional<Bytes> entered = EncodeTypedText(type, text, PatchDecimalSeparator);
        if (entered && *entered == value) return text;
    } catch (const ConversionError&) {
    }
    return std::nullopt;
}

// The COUNTS field of an element line: "2", "3,1".
std::string CountsText(const std::vector<std::size_t>& counts) {
    std::string text;
    for (const std::size_t count : counts) {
        if (!text.empty()) text += ',';
        text += std::to_string(count);
    }
    return text;
}

// A property address as the base of an element path, where a bracket would begin a step.
std::string PathBase(const std::string& address) {
    std::string base;
    for (const char c : address)
        base += c == '[' ? "\\x5B" : c == ']' ? "\\x5D" : std::string(1, c);
    return base;
}

// The element lines for the changes inside one array property.
class ElementLineWriter {
public:
    ElementLineWriter(const TemplateDocument& oldDoc, const TemplateDocument& newDoc,
                      const ValueContext& context)
        : oldNames_(StringsOf(oldDoc)), newNames_(StringsOf(newDoc)), context_(context),
          oldWalker_(oldNames_), newWalker_(newNames_) {}

    // The lines, or nothing where the array goes whole: an element of the array itself is
    // replaced, an element carried refers past a string table, or the lines would not give the
    // new value's very bytes.
    std::optional<std::string> Lines(const std::string& classAddress, const std::string& base,
                                     std::string_view type, ByteView oldValue, ByteView newValue,
                                     const std::vector<ArrayChange>& changes) {
        classAddress_ = classAddress;
        base_ = PathBase(base);
        type_ = type;
        oldValue_ = oldValue;
        newValue_ = newValue;
        lines_.clear();
        ArrayEdits rebuilt;
        try {
            if (!Write(changes, rebuilt) || rebuilt.ApplyTo(oldValue) != newValue)
                return std::nullopt;
        } catch (const Refusal&) {
            return std::nullopt;
        }
        return lines_;
    }

private:
    static std::vector<std::size_t> Key(const std::vector<ArrayLevel>& where) {
        std::vector<std::size_t> key;
        for (const ArrayLevel& level : where)
            key.insert(key.end(), {level.Element, level.Property});
        return key;
    }

    static bool Within(const std::vector<ArrayLevel>& where, const std::vector<ArrayLevel>& outer) {
        return where.size() >= outer.size() &&
               std::equal(outer.begin(), outer.end(), where.begin());
    }

    bool Write(const std::vector<ArrayChange>& changes, ArrayEdits& rebuilt) {
        // An array with a replaced element goes whole: at its own path when it lies in an
        // element, as the property's whole value otherwise.
        std::vector<std::vector<ArrayLevel>> whole;
        for (const ArrayChange& change : changes) {
            if (change.What != ArrayChange::Kind::ElementReplaced) continue;
            if (change.Where.empty()) return false;
            whole.push_back(change.Where);
        }
        // An array inside one that goes whole goes with it.
        std::sort(whole.begin(), whole.end(), [](const auto& a, const auto& b) {
            return a.size() < b.size() || (a.size() == b.size() && Key(a) < Key(b));
        });
        whole.erase(std::unique(whole.begin(), whole.end()), whole.end());
        std::erase_if(whole, [&](const auto& where) {
            return std::any_of(whole.begin(), whole.end(), [&](const auto& outer) {
                return outer.size() < where.size() && Within(where, outer);
            });
        });
        for (const auto& where : whole) {
            Value(where);
            rebuilt.SetValue(where, Bytes(newWalker_.At(newValue_, where).Value));
        }
        for (const ArrayChange& change : changes) {
            if (std::any_of(whole.begin(), whole.end(),
                            [&](const auto& outer) { return Within(change.Where, outer); }))
                continue;
            if (!Change(change, rebuilt)) return false;
        }
        return true;
    }

    bool Change(const ArrayChange& change, ArrayEdits& rebuilt) {
        switch (change.What) {
        case ArrayChange::Kind::Value: {
            const ByteView after = newWalker_.At(newValue_, change.Where).Value;
            // The same bytes meaning another text: the string's own line carries that.
            if (after == oldWalker_.At(oldValue_, change.Where).Value) return true;
            Value(change.Where);
            rebuilt.SetValue(change.Where, Bytes(after));
            return true;
        }
        case ArrayChange::Kind::ElementRemoved:
            if (!Element("@element-remove", change, false)) return false;
            rebuilt.RemoveElement(change.Where, change.Element);
            return true;
        case ArrayChange::Kind::ElementAdded: {
            const auto element = Element("@element-add", change, true);
            if (!element) return false;
            rebuilt.AppendElement(change.Where, Bytes(*element));
            return true;
        }
        case ArrayChange::Kind::ElementReplaced:
            break;
        }
        return false;
    }

    // TAB CLASS TAB PATH TAB TYPE TAB COUNTS TAB
    std::string Head(const std::string& path, std::string_view type,
                     const std::vector<std::size_t>& counts) const {
        return '\t' + classAddress_ + '\t' + path + '\t' + EscapeText(type) + '\t' +
               CountsText(counts) + '\t';
    }

    // A value line: by its strings' texts where it refers to strings, as text where both
    // texts give the bytes back, as hex otherwise.
    void Value(const std::vector<ArrayLevel>& where) {
        const ElementPlace before = oldWalker_.At(oldValue_, where);
        const ByteView after = newWalker_.At(newValue_, where).Value;
        const std::string type(before.Type);
        const std::string head =
            Head(oldWalker_.PathOf(oldValue_, base_, where), type, before.Counts);
        const auto oldString = StringNamed(type, before.Value, oldNames_);
        const auto newString = StringNamed(type, after, newNames_);
        if (oldString && newString && (oldString->Names || newString->Names)) {
            lines_ += "@element-ref" + head + HexEncode(before.Value) + '\t' +
                      EscapeText(oldString->Text) + '\t' + HexEncode(after) + '\t' +
                      EscapeText(newString->Text) + '\n';
            return;
        }
        const auto oldTyped = TextGivingBytes(type, before.Value, context_);
        const auto newTyped = TextGivingBytes(type, after, context_);
        if (oldTyped && newTyped)
            lines_ += "@element-text" + head + EscapeText(*oldTyped) + '\t' +
                      EscapeText(*newTyped) + '\n';
        else
            lines_ +=
                "@element-hex" + head + HexEncode(before.Value) + '\t' + HexEncode(after) + '\n';
    }

    // What a value line says of the string a value names: none (Names false), or its text in
    // names; nothing where the value names one past the table, whose meaning cannot travel.
    struct NamedString {
        bool Names = false;
        std::string Text;
    };
    static std::optional<NamedString> StringNamed(const std::string& type, ByteView value,
                                                  const StringList& names) {
        const std::size_t offset = StringIndexOffset(type, value);
        if (offset == NoString) return NamedString{};
        const std::size_t index = ReadU16(value.substr(offset));
        if (index >= names.size()) return std::nullopt;
        return NamedString{true, names[index]};
    }

    // An element line: the element's bytes (of the new side where it was added) and the
    // texts of its places in its own table. Gives the element, or nothing where one of its
    // places refers past the table.
    std::optional<ByteView> Element(const char* keyword, const ArrayChange& change, bool added) {
        ElementWalker& walker = added ? newWalker_ : oldWalker_;
        const ByteView array = walker.At(added ? newValue_ : oldValue_, change.Where).Value;
        const ArrayElementView& element = walker.View(array, {}).Elements.at(change.Element);
        const auto texts = ElementStrings(element, added ? newNames_ : oldNames_);
        if (!texts) return std::nullopt;
        const ElementPlace before = oldWalker_.At(oldValue_, change.Where);
        std::vector<std::size_t> counts = before.Counts;
        counts.push_back(oldWalker_.View(before.Value, {}).Elements.size());
        const std::string path = oldWalker_.PathOf(oldValue_, base_, change.Where) + '[' +
                                 std::to_string(change.Element) + ']';
        lines_ += keyword + Head(path, change.Where.empty() ? type_ : before.Type, counts) +
                  HexEncode(element.Span);
        for (const std::string& text : *texts)
            lines_ += '\t' + EscapeText(text);
        lines_ += '\n';
        return element.Span;
    }

    const StringList& oldNames_;
    const StringList& newNames_;
    const ValueContext& context_;
    ElementWalker oldWalker_, newWalker_;
    std::string classAddress_, base_;
    std::string_view type_;
    ByteView oldValue_, newValue_;
    std::string lines_;
};

// The proof: read against OLD, the edits give NEW's values, strings and header references and
// touch nothing else (the two have the same structure, and every other value is the same).
void CheckEdits(const TemplateDocument& oldDoc, const TemplateDocument& newDoc, ClassNames& names,
                const TemplateDiff& diff, const std::string& edits, const ValueSettings& settings) {
    EditsRead reading = ReadEdits(oldDoc, names, edits, settings);
    std::string wrong =
        reading.Result.Failures.empty() ? std::string() : reading.Result.Failures.front();
    std::map<std::pair<int, int>, const ValueEdit*> given;
    for (const ValueEdit& edit : reading.Edits.Values)
        given[{edit.ClassIndex, edit.Row}] = &edit;
    if (wrong.empty() && given.size() != diff.Properties.size())
        wrong = "they change " + std::to_string(given.size()) + " values, not " +
                std::to_string(diff.Properties.size());
    for (std::size_t k = 0; wrong.empty() && k < diff.Properties.size(); ++k) {
        const TemplateDiff::Property& change = diff.Properties[k];
        const auto found = given.find({change.OldClass, change.OldRow});
        if (found == given.end())
            wrong = "they leave row " + std::to_string(change.OldRow) + " of class " +
                    std::to_string(change.OldClass) + " as it was";
        else if (found->second->Value !=
                 ValueOf(PropertyOf(newDoc, change.OldClass, change.OldRow)))
            wrong = "line " + std::to_string(found->second->Line) + " gives another value";
    }
    const StringList& oldStrings = StringsOf(oldDoc);
    if (wrong.empty() &&
        (reading.Edits.StringsTouched ? reading.Edits.Strings : oldStrings) != StringsOf(newDoc))
        wrong = "the strings come out otherwise";
    std::vector<int> guids;
    for (const GuidEdit& guid : reading.Edits.Guids)
        if (guid.Text == HeaderGuidOf(newDoc, guid.Which)) guids.push_back(guid.Which);
    if (wrong.empty() && guids != diff.Guids) wrong = "the header references come out otherwise";
    if (!wrong.empty())
        throw Refusal("The edits made do not turn the first template into the second: " + wrong,
                      MessageEncoding::Utf8);
}

} // namespace

std::string MakeEdits(const TemplateDocument& oldDoc, const TemplateDocument& newDoc,
                      const ValueSettings& settings) {
    const std::string structure = StructureDifference(oldDoc, newDoc);
    if (!structure.empty())
        throw Refusal("The two templates differ in structure (" + structure +
                      "); an edits file carries values, strings and header references only");
    TemplateDiff diff = DiffTemplates(oldDoc, newDoc);
    // The diff pairs classes and properties by name; where a string used as a name changed,
    // the pairs are not the positions the edits address, so the values are compared in place.
    const bool inPlace = diff.Classes.empty() &&
                         std::all_of(diff.Properties.begin(), diff.Properties.end(),
                                     [](const TemplateDiff::Property& p) {
                                         return p.OldClass == p.NewClass && p.OldRow == p.NewRow &&
                                                p.OldClass >= 0 && p.OldRow >= 0;
                                     });
    if (!inPlace) {
        diff.Properties.clear();
        for (int i = 0; i < ClassCount(oldDoc); ++i)
            for (int j = 0; j < PropertyCount(oldDoc, i); ++j)
                if (ValueOf(PropertyOf(oldDoc, i, j)) != ValueOf(PropertyOf(newDoc, i, j)))
                    diff.Properties.push_back({i, i, j, j, std::nullopt});
    }

    // The changed classes: each one's address, and the layouts of the names the source has
    // more than once.
    ClassNames names(oldDoc);
    ClassAddresses classAddress(oldDoc, names);
    for (const TemplateDiff::Property& change : diff.Properties)
        (void)classAddress.Of(change.OldClass);

    std::string edits = EditsHead;
    edits += classAddress.LayoutLines();
    for (int which : diff.Guids)
        edits +=
            "@guid" + std::to_string(which) + '\t' + EscapeText(HeaderGuidOf(newDoc, which)) + '\n';
    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    for (std::size_t k : diff.Strings)
        if (k < oldStrings.size() && k < newStrings.size())
            edits += "@string\t" + std::to_string(k) + '\t' + EscapeText(oldStrings[k]) + '\t' +
                     EscapeText(newStrings[k]) + '\n';
    for (std::size_t k = oldStrings.size(); k < newStrings.size(); ++k)
        edits += "@string-add\t" + std::to_string(k) + '\t' + EscapeText(newStrings[k]) + '\n';
    for (std::size_t k = oldStrings.size(); k-- > newStrings.size();)
        edits += "@string-remove\t" + EscapeText(oldStrings[k]) + '\n';

    ValueContext context = ContextFor(settings, newDoc);
    context.DecimalSeparator = PatchDecimalSeparator;
    ElementLineWriter elementLines(oldDoc, newDoc, context);
    for (const TemplateDiff::Property& change : diff.Properties) {
        const int i = change.OldClass, j = change.OldRow;
        const TProperty& after = PropertyOf(newDoc, i, j);
        // The type as the file the edits apply to names it, which is what apply checks.
        const std::string type(TypeOf(oldDoc, PropertyOf(oldDoc, i, j)));
        const ByteView value = ValueOf(after);
        auto propertyName = [&](int k) { return NameOf(oldDoc, PropertyOf(oldDoc, i, k)); };
        const std::string property = Address(j, PropertyCount(oldDoc, i), propertyName, false);
        if (IsObjectArrayType(type)) {
            const ByteView before = ValueOf(PropertyOf(oldDoc, i, j));
            const auto inside = change.Elements
                                    ? change.Elements
                                    : DiffObjectArrays({before, &oldStrings}, {value, &newStrings});
            if (inside)
                if (auto lines = elementLines.Lines(classAddress[i], property, type, before, value,
                                                    *inside)) {
                    edits += *lines;
                    continue;
                }
        }
        const std::string line =
            '\t' + classAddress[i] + '\t' + property + '\t' + EscapeText(type) + '\t';
        const std::size_t offset = StringIndexOffset(type, value);
        if (offset != NoString && ReadU16(value.substr(offset)) < newStrings.size()) {
            edits += "@ref" + line + HexEncode(value) + '\t' +
                     EscapeText(newStrings[ReadU16(value.substr(offset))]) + '\n';
            continue;
        }
        if (const auto text = TextGivingBytes(type, value, context))
            edits += "@text" + line + EscapeText(*text) + '\n';
        else
            edits += "@hex" + line + HexEncode(value) + '\n';
    }

    CheckEdits(oldDoc, newDoc, names, diff, edits, settings);
    return edits;
}

struct ValueLinesWriter::State {
    State(const TemplateDocument& document, const ValueContext& valueContext)
        : doc(document), names(document), addresses(document, names), context(valueContext),
          walker(StringsOf(document)) {
        context.DecimalSeparator = PatchDecimalSeparator;
    }
    const TemplateDocument& doc;
    ClassNames names;
    ClassAddresses addresses;
    ValueContext context;
    ElementWalker walker;
    std::string lines;

    [[nodiscard]] std::string PropertyAddress(int i, int j) const {
        auto propertyName = [&](int k) { return NameOf(doc, PropertyOf(doc, i, k)); };
        return Address(j, PropertyCount(doc, i), propertyName, false);
    }
};

ValueLinesWriter::ValueLinesWriter(const TemplateDocument& doc, const ValueContext& context)
    : state_(std::make_unique<State>(doc, context)) {
}

ValueLinesWriter::~ValueLinesWriter() = default;

namespace {

// text where it gives value's very bytes, else the text the value shows (as TextGivingBytes).
std::optional<std::string> PreferredText(const std::string& type, ByteView value,
                                         std::string_view text, const ValueContext& context) {
    if (!text.empty()) try {
            const std::optional<Bytes> entered = EncodeTypedText(type, text, PatchDecimalSeparator);
            if (entered && *entered == value) return std::string(text);
        } catch (const ConversionError&) {
        }
    return TextGivingBytes(type, value, context);
}

} // namespace

void ValueLinesWriter::SetValue(int classIndex, int row, ByteView value, std::string_view given) {
    State& s = *state_;
    const std::string type(TypeOf(s.doc, PropertyOf(s.doc, classIndex, row)));
    const std::string line = '\t' + s.addresses.Of(classIndex) + '\t' +
                             s.PropertyAddress(classIndex, row) + '\t' + EscapeText(type) + '\t';
    if (const auto text = PreferredText(type, value, given, s.context))
        s.lines += "@text" + line + EscapeText(*text) + '\n';
    else
        s.lines += "@hex" + line + HexEncode(value) + '\n';
}

void ValueLinesWriter::SetElementValue(int classIndex, int row,
                                       const std::vector<ArrayLevel>& where, ByteView value,
                                       std::string_view given) {
    State& s = *state_;
    const ByteView array = ValueOf(PropertyOf(s.doc, classIndex, row));
    const ElementPlace before = s.walker.At(array, where);
    const std::string type(before.Type);
    const std::string head =
        '\t' + s.addresses.Of(classIndex) + '\t' +
        s.walker.PathOf(array, PathBase(s.PropertyAddress(classIndex, row)), where) + '\t' +
        EscapeText(type) + '\t' + CountsText(before.Counts) + '\t';
    const auto oldText = TextGivingBytes(type, before.Value, s.context);
    const auto newText = PreferredText(type, value, given, s.context);
    if (oldText && newText)
        s.lines +=
            "@element-text" + head + EscapeText(*oldText) + '\t' + EscapeText(*newText) + '\n';
    else
        s.lines += "@element-hex" + head + HexEncode(before.Value) + '\t' + HexEncode(value) + '\n';
}

std::string ValueLinesWriter::Text() const {
    return EditsHead + state_->addresses.LayoutLines() + state_->lines;
}

} // namespace brenvik
