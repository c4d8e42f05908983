// tple import: the template of an export's JSON text.

#include "json/json_export.h"

#include "json/json_array_input.h"
#include "json/json_form.h"
#include "json/json_input.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/template_encoder.h"
#include "document/template_file.h"
#include "document/text.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace brenvik {

using namespace json_form;

namespace {

// ---------------------------------------------------------------------------------------
// Import: the JSON text is read in blocks and never held whole; the template's classes are
// built in memory as they come (about the size of the template), and everything that needs
// the string table, which an export writes last, is checked or entered once it has come.

[[noreturn]] void FailAt(const std::string& prefix, const std::string& path,
                         const std::string& why) {
    throw Refusal(prefix + path + ": " + why, MessageEncoding::Utf8);
}

// The template's classes as they are built: blocks that grow from small to large, so that
// growing never copies and a small import takes little.
class ChunkedBytes {
public:
    void Append(const char* data, std::size_t count) {
        while (count > 0) {
            if (room_ == 0) AddChunk();
            const std::size_t n = std::min(count, room_);
            std::memcpy(next_, data, n);
            next_ += n;
            room_ -= n;
            data += n;
            count -= n;
        }
    }
    void Append(ByteView bytes) { Append(bytes.data(), bytes.size()); }
    [[nodiscard]] std::int64_t Size() const {
        return chunks_.empty()
                   ? 0
                   : chunks_.back().Begin + static_cast<std::int64_t>(chunks_.back().Size - room_);
    }
    // Overwrites bytes already appended.
    void Patch(std::int64_t at, const char* data, std::size_t count) {
        Visit(at, at + static_cast<std::int64_t>(count), [&](char* p, std::size_t n) {
            std::memcpy(p, data, n);
            data += n;
        });
    }
    // Hands [begin, end) to sink in pieces.
    void Emit(std::int64_t begin, std::int64_t end, const std::function<void(ByteView)>& sink) {
        Visit(begin, end, [&](const char* p, std::size_t n) { sink(ByteView(p, n)); });
    }
    // count bytes from at, copied out.
    [[nodiscard]] Bytes Copy(std::int64_t at, std::size_t count) {
        Bytes bytes;
        bytes.reserve(count);
        Visit(at, at + static_cast<std::int64_t>(count),
              [&](const char* p, std::size_t n) { bytes.append(p, n); });
        return bytes;
    }

private:
    static constexpr std::size_t FirstChunk = std::size_t{1} << 16;
    static constexpr std::size_t LargestChunk = std::size_t{1} << 23;
    struct Chunk {
        std::unique_ptr<char[]> Data;
        std::size_t Size;
        std::int64_t Begin; // offset of the first byte
    };
    void AddChunk() {
        const std::size_t size =
            chunks_.empty() ? FirstChunk : std::min(LargestChunk, chunks_.back().Size * 2);
        const std::int64_t begin = Size();
        chunks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, begin});
        next_ = chunks_.back().Data.get();
        room_ = size;
    }
    // Calls visit(pointer, count) for the pieces of [begin, end).
    template <class Visitor> void Visit(std::int64_t begin, std::int64_t end, Visitor&& visit) {
        if (begin >= end) return;
        // the last chunk that begins at or before begin
        auto chunk =
            std::upper_bound(chunks_.begin(), chunks_.end(), begin,
                             [](std::int64_t at, const Chunk& c) { return at < c.Begin; }) -
            1;
        for (; begin < end; ++chunk) {
            const auto offset = static_cast<std::size_t>(begin - chunk->Begin);
            const std::size_t n =
                std::min<std::size_t>(chunk->Size - offset, static_cast<std::size_t>(end - begin));
            visit(chunk->Data.get() + offset, n);
            begin += static_cast<std::int64_t>(n);
        }
    }
    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
};

// A property whose "text" was changed: entered once the string table (and so its type) is
// known.
struct TextEdit {
    std::int64_t RecordAt = 0; // in the classes' bytes
    std::int32_t ClassIndex = 0;
    std::uint16_t TypeIndex = 0;
    std::uint32_t HexSize = 0; // of the value written for now (the hex)
    bool HexChanged = false;
    std::string Utf8Text;
    std::string Path; // of the "text"
};

// A property of a class whose elements hold changed texts.
struct ArrayTextEdits {
    std::int64_t RecordAt = 0;
    std::int32_t ClassIndex = 0;
    std::uint32_t OldSize = 0; // of the value written for now
    std::unique_ptr<ArrayJson> Array;
};

// How a string index was used, for the checks made once the strings are known.
struct IndexUse {
    std::uint16_t Index = 0;
    std::int64_t Order = -1; // of its first use in the text; -1: unused
    std::string Path;        // of the first "nameIndex" or "typeIndex" that uses it
    // The first use as a class name, which must name a string: the reader refuses a class
    // whose name is past the table, though it takes a property's name or type there.
    std::int64_t ClassOrder = -1;
    std::string ClassPath;
    // The distinct "name" / "type" texts shown beside it, with where each first appeared.
    struct Shown {
        std::string Utf8;
        std::string Path;
        std::int64_t Order;
        const char* IndexKey; // "nameIndex" or "typeIndex"
    };
    std::vector<Shown> Texts;
};

// A class as imported. Its lead-in, records and tail lie one after the other in the classes'
// bytes; the encoder lays out the entry around them.
struct ClassBlock {
    std::int64_t RecordsAt = 0; // in the classes' bytes; the lead-in ends here
    std::int64_t TailAt = 0;
    std::int64_t End = 0;
    std::int64_t Content = 0;       // what the block size counts, as imported
    std::int64_t ContentAsRead = 0; // "contentSize", or the block size when it is missing
    std::optional<std::int32_t> BlockSize;
    std::int32_t PropertyCount = 0;
    std::uint16_t LeadWord = 0;
    std::uint16_t NameIndex = 0;
};

// Whether two keys differ in the letter case of ASCII letters at most.
bool SameAsciiLetters(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The form tple export writes a property in, read quickly from text in memory: each step
// takes the next piece when it has exactly that form and says whether it had. A step that
// fails leaves the whole property to the full parser, which also says what is wrong.
class ExportForm {
public:
    explicit ExportForm(std::string_view text)
        : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

    template <std::size_t N> bool Literal(const char (&text)[N]) {
        if (static_cast<std::size_t>(end_ - at_) < N - 1 || std::memcmp(at_, text, N - 1) != 0)
            return false;
        at_ += N - 1;
        return true;
    }
    // The rest of a string whose opening quote was taken, without escapes or control bytes;
    // its closing quote is taken too.
    bool String(std::string_view& text) {
        const char* p = PlainRunEnd(at_);
        if (p == end_ || *p != '"') return false;
        text = std::string_view(at_, static_cast<std::size_t>(p - at_));
        at_ = p + 1;
        return true;
    }
    // A number from 0 to 65535 in JSON's form.
    bool Word(std::uint16_t& word) {
        const char* p = at_;
        std::uint32_t value = 0;
        while (p != end_ && *p >= '0' && *p <= '9' && p - at_ < 6)
            value = value * 10 + static_cast<std::uint32_t>(*p++ - '0');
        const std::ptrdiff_t digits = p - at_;
        if (digits == 0 || digits > 5 || value > 0xFFFF || (digits > 1 && *at_ == '0') ||
            p == end_ || *p == '.' || *p == 'e' || *p == 'E')
            return false;
        word = static_cast<std::uint16_t>(value);
        at_ = p;
        return true;
    }
    [[nodiscard]] std::size_t Used() const { return static_cast<std::size_t>(at_ - begin_); }

private:
    // The first quote, backslash or control byte from p on (or the end), looked for eight
    // bytes at a time.
    [[nodiscard]] const char* PlainRunEnd(const char* p) const {
        constexpr std::uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
        // The high bit of each byte of v that is zero; the lowest one set is the first such
        // byte (a borrow only reaches the bytes above it).
        auto zeros = [](std::uint64_t v) { return (v - Ones) & ~v & Highs; };
        for (; end_ - p >= 8; p += 8) {
            const std::uint64_t word = LoadU32(p) | std::uint64_t{LoadU32(p + 4)} << 32;
            const std::uint64_t stops = ((word - 0x20 * Ones) & ~word & Highs) |
                                        zeros(word ^ ('"' * Ones)) | zeros(word ^ ('\\' * Ones));
            if (stops != 0) return p + std::countr_zero(stops) / 8;
        }
        while (p != end_ && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        return p;
    }

    const char* begin_;
    const char* at_;
    const char* end_;
};

// A property as the quick path read it.
struct ExportedProperty {
    std::string_view Name, Type, Hex, Text, Sum;
    std::uint16_t NameIndex = 0, TypeIndex = 0, Word = 0;
};

// The fields of a property in the form an export writes them, up to its closing brace, from
// text whose opening brace was taken; false when it has another form.
bool ReadExportedForm(std::string_view text, ExportedProperty& p, std::size_t& used) {
    ExportForm in(text);
    if (!(in.Literal("\"name\": \"") && in.String(p.Name) && in.Literal(", \"type\": \"") &&
          in.String(p.Type) && in.Literal(", \"nameIndex\": ") && in.Word(p.NameIndex) &&
          in.Literal(", \"typeIndex\": ") && in.Word(p.TypeIndex) && in.Literal(", \"word\": ") &&
          in.Word(p.Word) && in.Literal(", \"hex\": \"") && in.String(p.Hex) &&
          in.Literal(", \"text\": \"") && in.String(p.Text) && in.Literal(", \"sum\": \"") &&
          in.String(p.Sum) && in.Literal("}")))
        return false;
    used = in.Used();
    return true;
}

// What the quick path takes from a property: its fields, the fingerprints of its hex and
// text, its "sum" when that is one, and how much of the text it took.
struct QuickProperty {
    ExportedProperty Fields;
    std::uint32_t HexSum = 0, TextSum = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> Sum;
    std::size_t Used = 0;
};

// A property in the form an export writes it, from text whose opening brace was taken, its
// value's bytes appended to value; false (value then undefined) for any other form.
bool ReadQuickly(std::string_view text, QuickProperty& property, Bytes& value) {
    const ExportedProperty& fields = property.Fields;
    if (!ReadExportedForm(text, property.Fields, property.Used) || fields.Hex.size() % 2 != 0)
        return false;
    const std::size_t start = value.size();
    value.resize(start + fields.Hex.size() / 2);
    char* to = value.data() + start;
    for (std::size_t k = 0; k < fields.Hex.size(); k += 2) {
        const int high = HexValue(fields.Hex[k]);
        const int low = HexValue(fields.Hex[k + 1]);
        if ((high | low) > 15) return false;
        *to++ = static_cast<char>(high * 16 + low);
    }
    property.HexSum = Fnv1a(fields.Hex);
    property.TextSum = Fnv1a(fields.Text);
    property.Sum = ParseSum(fields.Sum);
    return true;
}

// The properties of a block that the quick path takes, found ahead of the parser: an export
// begins each property on a line of its own. Places are offsets in the block; only what the
// parser still needs is kept, so that the notes stay small beside the block.
struct PreparedProperty {
    std::uint32_t At = 0; // after the opening brace
    std::uint32_t Used = 0;
    std::uint32_t NameAt = 0, NameSize = 0, TypeAt = 0, TypeSize = 0, TextAt = 0, TextSize = 0;
    std::uint32_t HexSum = 0, TextSum = 0, SumOfHex = 0, SumOfText = 0;
    std::uint32_t ValueAt = 0, ValueSize = 0; // in Values
    std::uint16_t NameIndex = 0, TypeIndex = 0, Word = 0;
    bool Summed = false;
};
struct PreparedBlock : json_form::BlockNotes {
    std::vector<PreparedProperty> Properties; // by At
    Bytes Values;
};

// The import's prereader: the properties that begin a line of the block, read as the quick
// path reads them. One cut by the end of the block is left to the parser.
void PrepareBlock(std::string_view block, std::unique_ptr<json_form::BlockNotes>& made) {
    if (!made) made = std::make_unique<PreparedBlock>();
    auto* notes = static_cast<PreparedBlock*>(made.get());
    notes->Properties.clear();
    notes->Values.clear();
    auto offset = [&](std::string_view text) {
        return static_cast<std::uint32_t>(text.data() - block.data());
    };
    for (std::size_t line = block.find('\n'); line != std::string_view::npos;
         line = block.find('\n', line)) {
        std::size_t at = line + 1;
        while (at < block.size() && block[at] == ' ')
            ++at;
        line = at;
        if (at == block.size() || block[at] != '{') continue;
        const std::size_t valueAt = notes->Values.size();
        QuickProperty read;
        if (!ReadQuickly(block.substr(at + 1), read, notes->Values)) {
            notes->Values.resize(valueAt);
            continue;
        }
        const ExportedProperty& fields = read.Fields;
        PreparedProperty& prepared = notes->Properties.emplace_back();
        prepared.At = static_cast<std::uint32_t>(at + 1);
        prepared.Used = static_cast<std::uint32_t>(read.Used);
        prepared.NameAt = offset(fields.Name);
        prepared.NameSize = static_cast<std::uint32_t>(fields.Name.size());
        prepared.TypeAt = offset(fields.Type);
        prepared.TypeSize = static_cast<std::uint32_t>(fields.Type.size());
        prepared.TextAt = offset(fields.Text);
        prepared.TextSize = static_cast<std::uint32_t>(fields.Text.size());
        prepared.HexSum = read.HexSum;
        prepared.TextSum = read.TextSum;
        if (read.Sum) {
            prepared.Summed = true;
            std::tie(prepared.SumOfHex, prepared.SumOfText) = *read.Sum;
        }
        prepared.ValueAt = static_cast<std::uint32_t>(valueAt);
        prepared.ValueSize = static_cast<std::uint32_t>(notes->Values.size() - valueAt);
        prepared.NameIndex = fields.NameIndex;
        prepared.TypeIndex = fields.TypeIndex;
        prepared.Word = fields.Word;
        line = at + 1 + read.Used;
    }
}

// What the parser takes of a prepared property: texts in block, which begins at block.
QuickProperty TakePrepared(const PreparedProperty& prepared, const char* block) {
    QuickProperty property;
    property.Fields.Name = std::string_view(block + prepared.NameAt, prepared.NameSize);
    property.Fields.Type = std::string_view(block + prepared.TypeAt, prepared.TypeSize);
    property.Fields.Text = std::string_view(block + prepared.TextAt, prepared.TextSize);
    property.Fields.NameIndex = prepared.NameIndex;
    property.Fields.TypeIndex = prepared.TypeIndex;
    property.Fields.Word = prepared.Word;
    property.HexSum = prepared.HexSum;
    property.TextSum = prepared.TextSum;
    if (prepared.Summed) property.Sum = std::make_pair(prepared.SumOfHex, prepared.SumOfText);
    property.Used = prepared.Used;
    return property;
}

class Importer final : FieldReader {
public:
    Importer(const TextSource& source, std::string_view sourceName, const ValueSettings& settings,
             SourceWaits waits)
        : prefix_(sourceName.empty() ? std::string() : std::string(sourceName) + ": "),
          in_(source, prefix_, {waits == SourceWaits::Never, PrepareBlock}), settings_(settings) {
        settings_.DecimalSeparator = '.';
    }

    void Run(const std::function<void(ByteView)>& sink) {
        ReadRoot();
        in_.ExpectEnd();
        CheckRoot();
        CheckStrings();
        EnterTexts();
        Write(sink);
    }

private:
    enum RootKey {
        KeyVersion,
        KeyHeaderWord,
        KeyRun0,
        KeyGuid1,
        KeyRun1,
        KeyGuid2,
        KeyRun2,
        KeyClasses,
        KeyBeforeStrings,
        KeySectionByte,
        KeyStrings,
        KeyTrailing,
        RootKeyCount
    };
    static constexpr std::string_view RootKeys[] = {
        "tpleExport", "headerWord", "afterFixedFields", "guid1",       "afterGuid1", "guid2",
        "afterGuid2", "classes",    "beforeStrings",    "sectionByte", "strings",    "trailing"};

    [[noreturn]] void Fail(const PathRef& path, const std::string& why) const {
        FailAt(prefix_, path.Text(), why);
    }

    // What reading the elements of object arrays takes (FieldReader).
    JsonInput& Input() override { return in_; }
    bool ReadExportedForm(ExportedFields& fields) override {
        QuickProperty exported;
        if (!ReadExported(exported, fields.Value)) return false;
        fields.Name = exported.Fields.Name;
        fields.Type = exported.Fields.Type;
        fields.Text = exported.Fields.Text;
        fields.NameIndex = exported.Fields.NameIndex;
        fields.TypeIndex = exported.Fields.TypeIndex;
        fields.Word = exported.Fields.Word;
        fields.HexSum = exported.HexSum;
        fields.TextSum = exported.TextSum;
        fields.Sum = exported.Sum;
        return true;
    }
    int ReadKey(const std::string_view* keys, int count, unsigned& seen,
                const PathRef& objectPath) override {
        return Key(keys, count, seen, objectPath);
    }
    [[noreturn]] void RefuseKey(const std::string_view* keys, int count, const PathRef& objectPath,
                                const char* object, const char* fieldList) override {
        UnknownKey(keys, count, objectPath, object, fieldList);
    }
    [[noreturn]] void Refuse(const PathRef& path, const std::string& why) override {
        Fail(path, why);
    }
    [[noreturn]] void RefuseKind(const PathRef& path, const char* wanted) override {
        WrongKind(path, wanted);
    }
    std::int64_t ReadInteger(const PathRef& path, std::int64_t lowest,
                             std::int64_t highest) override {
        return Integer(path, lowest, highest);
    }
    void DecodeHex(const PathRef& path, std::string_view text, Bytes& out) override {
        HexInto(path, text, out);
    }
    void NoteIndex(std::uint16_t index, const std::string* shown, const PathRef& indexPath,
                   const PathRef& shownPath, const char* indexKey) override {
        const IndexUse& use = UseOf(index);
        if (use.Order < 0 || (shown && (use.Texts.empty() || use.Texts.front().Utf8 != *shown)))
            Use(index, indexPath, shown, shownPath, indexKey);
    }

    // Reads a key and checks that its object has not had it yet; returns its index in keys, or
    // count for a key that is none of them (in key_, its ':' not taken).
    int Key(const std::string_view* keys, int count, unsigned& seen, const PathRef& objectPath) {
        // An export writes the keys in the order of keys: the one after the last seen is
        // tried first, where it stands in the text.
        if (const int next = std::bit_width(seen); next < count && in_.TakeKey(keys[next])) {
            seen |= 1u << next;
            return next;
        }
        const auto mark = in_.Here2();
        if (in_.Peek() != '"') in_.SyntaxError("expected a key in double quotes");
        const std::string_view key = in_.StringView(key_);
        for (int k = 0; k < count; ++k) {
            if (key.size() != keys[k].size() || key != keys[k]) continue;
            if (seen & (1u << k)) {
                key_.assign(keys[k]);
                Twice(mark, objectPath);
            }
            seen |= 1u << k;
            in_.Take(':', "':'");
            return k;
        }
        key_.assign(key);
        return count;
    }
    // An unknown key is refused: a misspelt field passed over would lose the edit made in it.
    [[noreturn]] void UnknownKey(const std::string_view* keys, int count, const PathRef& objectPath,
                                 const char* object, const char* fieldList = nullptr) const {
        const std::string path = objectPath.Text() + "." + key_;
        for (int k = 0; k < count; ++k)
            if (SameAsciiLetters(key_, keys[k]))
                Fail(path, std::string("no such field in ") + object +
                               " (letter case counts: the field is \"" + std::string(keys[k]) +
                               "\")");
        std::string fields = fieldList ? fieldList : "";
        for (int k = 0; k < count && !fieldList; ++k)
            fields += (k ? ", " : "") + std::string(keys[k]);
        Fail(path, std::string("no such field in ") + object + " (its fields are " + fields + ")");
    }
    [[noreturn]] void Twice(const JsonInput::Mark& mark, const PathRef& objectPath) const {
        Fail(objectPath.Text() + "." + key_,
             "the key appears twice in its object (" + in_.Where(mark) + ")");
    }
    [[noreturn]] void WrongKind(const PathRef& path, const char* wanted) {
        Fail(path, std::string("expected ") + wanted + ", found " + in_.KindAhead());
    }

    std::int64_t Integer(const PathRef& path, std::int64_t lowest, std::int64_t highest) {
        const int c = in_.Peek();
        if (c != '-' && (c < '0' || c > '9')) WrongKind(path, "a whole number");
        const Number number = in_.ReadNumber();
        if (!number.Whole) Fail(path, "expected a whole number, found " + number.Text);
        if (!number.Fits || number.Value < lowest || number.Value > highest)
            Fail(path, (number.Text.empty() ? std::to_string(number.Value) : number.Text) +
                           " is not from " + std::to_string(lowest) + " to " +
                           std::to_string(highest));
        return number.Value;
    }
    std::uint16_t Word(const PathRef& path) {
        return static_cast<std::uint16_t>(Integer(path, 0, 0xFFFF));
    }
    void Text(const PathRef& path, std::string& out) {
        if (in_.Peek() != '"') WrongKind(path, "a string");
        in_.String(out);
    }
    // A string valid until the next read.
    std::string_view TextView(const PathRef& path) {
        if (in_.Peek() != '"') WrongKind(path, "a string");
        return in_.StringView(text_);
    }
    // Strict hex, appended to out: pairs of digits, nothing else.
    void Hex(const PathRef& path, std::string& text, Bytes& out) {
        Text(path, text);
        HexInto(path, text, out);
    }
    void HexInto(const PathRef& path, std::string_view text, Bytes& out) const {
        if (text.size() % 2 != 0) Fail(path, "an odd number of hex digits");
        const std::size_t start = out.size();
        out.resize(start + text.size() / 2);
        char* to = out.data() + start;
        for (std::size_t k = 0; k < text.size(); k += 2) {
            const int high = HexValue(text[k]);
            const int low = HexValue(text[k + 1]);
            if (high > 15 || low > 15) {
                const char bad = high > 15 ? text[k] : text[k + 1];
                std::string why = "'";
                why += bad;
                Fail(path, why + "' is no hex digit");
            }
            *to++ = static_cast<char>(high * 16 + low);
        }
    }
    Bytes HexOfLength(const PathRef& path, std::int64_t length) {
        Bytes bytes;
        Hex(path, text_, bytes);
        if (static_cast<std::int64_t>(bytes.size()) != length)
            Fail(path, std::to_string(bytes.size()) + " bytes where a template has " +
                           std::to_string(length));
        return bytes;
    }
    std::string Single(const PathRef& path, std::string_view utf8) const {
        std::string out;
        if (const auto failure = TryUtf8ToCp1252(utf8, out))
            throw Refusal(Cp1252FailureMessage(prefix_ + path.Text(), utf8, *failure),
                          MessageEncoding::Utf8);
        return out;
    }
    Bytes Guid(const PathRef& path) {
        Text(path, text_);
        const std::string text = Single(path, text_);
        const std::string canonical = GuidRefToText(TextToGuidRef(text));
        if (!SameText(canonical, text))
            Fail(path,
                 "'" + text_ +
                     "' is not a header reference ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)");
        return TextToGuidRef(canonical);
    }

    void ReadRoot() {
        if (in_.Peek() == 0xEF) {
            const JsonInput::Mark start = in_.Here2();
            if (in_.TakeByteOrderMark())
                in_.SyntaxErrorAt(start, "the text begins with a UTF-8 byte-order mark (EF BB "
                                         "BF), which JSON does not take: save it without one");
            in_.SyntaxErrorAt(start, "expected '{' at the start of the export");
        }
        in_.Take('{', "'{' at the start of the export");
        unsigned seen = 0;
        bool first = true;
        if (!in_.TakeIf('}')) {
            do {
                const int key = Key(RootKeys, RootKeyCount, seen, "$");
                const std::string path =
                    "$." + std::string(key < RootKeyCount ? RootKeys[key] : std::string_view());
                switch (key) {
                case KeyVersion:
                    version_ = Integer(path, 0, INT32_MAX);
                    // Before any field of another version is met and refused as unknown.
                    CheckVersion();
                    break;
                case KeyHeaderWord:
                    headerWord_ = Word(path);
                    break;
                case KeyRun0:
                case KeyRun1:
                case KeyRun2: {
                    const int k = key == KeyRun0 ? 0 : key == KeyRun1 ? 1 : 2;
                    headerRuns_[k] = HexOfLength(path, HeaderRunLengths[k]);
                    break;
                }
                case KeyGuid1:
                    guid1_ = Guid(path);
                    break;
                case KeyGuid2:
                    guid2_ = Guid(path);
                    break;
                case KeyClasses:
                    ReadClasses();
                    break;
                case KeyBeforeStrings:
                    Hex(path, text_, beforeStrings_);
                    break;
                case KeySectionByte:
                    sectionByte_ = static_cast<std::uint8_t>(Integer(path, 0, 255));
                    break;
                case KeyStrings:
                    ReadStrings();
                    break;
                case KeyTrailing:
                    Hex(path, text_, trailing_);
                    break;
                default:
                    if (first && key_ == "file") RefuseListing();
                    UnknownKey(RootKeys, RootKeyCount, "$", "the export");
                }
                first = false;
            } while (in_.More('}'));
        }
        rootSeen_ = seen;
    }

    void CheckRoot() const {
        const RootKey required[] = {KeyVersion, KeyRun0,    KeyGuid1,         KeyRun1,   KeyGuid2,
                                    KeyRun2,    KeyClasses, KeyBeforeStrings, KeyStrings};
        for (RootKey key : required)
            if (!(rootSeen_ & (1u << key)))
                Fail("$", "the field \"" + std::string(RootKeys[key]) + "\" is missing");
        CheckVersion();
    }
    void CheckVersion() const {
        if (version_ < OldestExportVersion || version_ > ExportVersion)
            Fail("$.tpleExport", "this tple reads exports of versions " +
                                     std::to_string(OldestExportVersion) + " to " +
                                     std::to_string(ExportVersion));
    }

    // The JSON listings of tple begin with "file", as no export does: the one given is named,
    // so that it is not taken for a damaged export.
    [[noreturn]] void RefuseListing() {
        in_.Take(':', "':'");
        in_.Skip();
        std::string next;
        if (in_.More('}')) {
            if (in_.Peek() != '"') in_.SyntaxError("expected a key in double quotes");
            in_.String(next);
        }
        const char* what = next == "complete"                   ? "a listing by tple dump --json"
                           : next == "class" || next == "count" ? "a line of tple find --json"
                                                                : nullptr;
        if (what == nullptr) UnknownKey(RootKeys, RootKeyCount, "$", "the export");
        Fail("$", std::string("this is ") + what +
                      ", not an export: tple import takes the JSON that tple export FILE writes");
    }

    void ReadStrings() {
        if (in_.Peek() != '[') WrongKind("$.strings", "an array");
        in_.Take('[', "'['");
        if (in_.TakeIf(']')) return;
        do {
            const std::string path = "$.strings[" + std::to_string(strings_.size()) + "]";
            Text(path, text_);
            std::string text = Single(path, text_);
            if (static_cast<std::int64_t>(text.size()) > layout::MaxStringLength)
                Fail(path, std::to_string(text.size()) +
                               " bytes, and a template string holds at most " +
                               std::to_string(layout::MaxStringLength));
            if (strings_.size() >= static_cast<std::size_t>(INT32_MAX))
                Fail(path, "too many strings");
            strings_.push_back(std::move(text));
        } while (in_.More(']'));
    }

    void ReadClasses() {
        if (in_.Peek() != '[') WrongKind("$.classes", "an array");
        in_.Take('[', "'['");
        if (in_.TakeIf(']')) return;
        do {
            if (classes_.size() >= static_cast<std::size_t>(INT32_MAX))
                Fail("$.classes", "too many classes");
            ReadClass();
        } while (in_.More(']'));
    }

    // A name or type index with the text shown beside it (either may be missing).
    IndexUse& UseOf(std::uint16_t index) {
        if (index >= slots_.size()) slots_.resize(std::size_t{index} + 1, -1);
        std::int32_t& slot = slots_[index];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(uses_.size());
            uses_.emplace_back().Index = index;
        }
        return uses_[static_cast<std::size_t>(slot)];
    }
    void Use(std::uint16_t index, const PathRef& indexPath, const std::string* shown,
             const PathRef& shownPath, const char* indexKey, bool className = false) {
        IndexUse& use = UseOf(index);
        if (use.Order < 0) {
            use.Order = order_++;
            use.Path = indexPath.Text();
        }
        if (className && use.ClassOrder < 0) {
            use.ClassOrder = order_++;
            use.ClassPath = indexPath.Text();
        }
        if (shown == nullptr) return;
        for (const IndexUse::Shown& text : use.Texts)
            if (text.Utf8 == *shown) return;
        use.Texts.push_back({*shown, shownPath.Text(), order_++, indexKey});
    }

    void ReadClass() {
        const auto classIndex = static_cast<std::int32_t>(classes_.size());
        const std::string path = "$.classes[" + std::to_string(classIndex) + "]";
        if (in_.Peek() != '{') WrongKind(path, "an object");
        in_.Take('{', "'{'");
        static constexpr std::string_view Keys[] = {"name",      "nameIndex",  "leadWord",
                                                    "leadIn",    "properties", "tail",
                                                    "blockSize", "contentSize"};
        enum { Name, NameIndex, LeadWord, LeadIn, Properties, Tail, Block, Content, Count };

        ClassBlock block;
        const std::int64_t leadInAt = body_.Size();
        const char zeros[layout::ClassLeadInSize] = {}; // the lead-in, filled in below
        body_.Append(zeros, sizeof zeros);
        block.RecordsAt = body_.Size();
        bool tailWritten = false;
        Bytes tail;
        std::optional<std::string> name;
        std::uint16_t nameIndex = 0;
        std::optional<std::int64_t> contentSize;
        unsigned seen = 0;
        if (!in_.TakeIf('}')) {
            do {
                const int key = Key(Keys, Count, seen, path);
                // Made into text only for a message (or the properties' paths).
                const PathRef keyPath(path, -1, key < Count ? Keys[key].data() : "");
                switch (key) {
                case Name:
                    Text(keyPath, text_);
                    name = text_;
                    break;
                case NameIndex:
                    nameIndex = Word(keyPath);
                    block.NameIndex = nameIndex;
                    break;
                case LeadWord:
                    block.LeadWord = Word(keyPath);
                    break;
                case LeadIn: {
                    const Bytes leadIn = HexOfLength(keyPath, layout::ClassLeadInSize);
                    body_.Patch(leadInAt, leadIn.data(), leadIn.size());
                    break;
                }
                case Properties:
                    block.PropertyCount = ReadProperties(classIndex, keyPath.Text());
                    block.TailAt = body_.Size();
                    break;
                case Tail:
                    Hex(keyPath, text_, tail);
                    if (seen & (1u << Properties)) {
                        body_.Append(tail);
                        tailWritten = true;
                    }
                    break;
                case Block:
                    block.BlockSize = static_cast<std::int32_t>(Integer(keyPath, 0, INT32_MAX));
                    break;
                case Content:
                    contentSize = Integer(keyPath, 0, INT64_MAX);
                    break;
                default:
                    UnknownKey(Keys, Count, path, "a class");
                }
            } while (in_.More('}'));
        }
        for (int key : {NameIndex, LeadWord, LeadIn, Properties, Tail})
            if (!(seen & (1u << key)))
                Fail(path, "the field \"" + std::string(Keys[key]) + "\" is missing");
        if (!tailWritten) body_.Append(tail);
        block.End = body_.Size();
        block.Content = encoded_size::Block(layout::ClassLeadInSize, block.TailAt - block.RecordsAt,
                                            block.End - block.TailAt);
        if (block.BlockSize) block.ContentAsRead = contentSize.value_or(*block.BlockSize);
        Use(nameIndex, path + ".nameIndex", name ? &*name : nullptr, path + ".name", "nameIndex",
            true);
        classes_.push_back(block);
    }

    std::int32_t ReadProperties(std::int32_t classIndex, const std::string& path) {
        if (in_.Peek() != '[') WrongKind(path, "an array");
        in_.Take('[', "'['");
        if (in_.TakeIf(']')) return 0;
        std::int32_t count = 0;
        do {
            if (count == INT32_MAX) Fail(path, "too many properties");
            ReadProperty(classIndex, count, path);
            ++count;
        } while (in_.More(']'));
        return count;
    }

    void ReadProperty(std::int32_t classIndex, std::int32_t row, const std::string& arrayPath) {
        static constexpr const std::string_view* Keys = PropertyKeys;
        enum { Name, Type, NameIndex, TypeIndex, WordKey, HexKey, TextKey, SumKey };
        constexpr int Count = PropertyKeyCount;
        // Paths are made only when something needs one.
        auto pathOf = [&](const char* key) { return PathRef(arrayPath, row, key); };
        if (in_.Peek() != '{') WrongKind(pathOf(nullptr), "an object");
        in_.Take('{', "'{'");
        unsigned seen = 0;
        std::uint16_t nameIndex = 0, typeIndex = 0, word = layout::PropertyWord;
        std::uint32_t hexSum = 0, textSum = 0;
        std::pair<std::uint32_t, std::uint32_t> sum{};
        bool summed = false;
        // The texts and the value: in name_, type_, valueText_ and value_, or where the quick
        // path found them.
        std::string_view shownName, shownType, shownText;
        ByteView value;
        bool quick = false;
        if (QuickProperty exported; ReadExported(exported, value)) {
            // Every field of a value given by its hex, in the export's own form: what the loop
            // below makes of it.
            quick = true;
            seen = (1u << PropertyActiveFlag) - 1;
            shownName = exported.Fields.Name;
            shownType = exported.Fields.Type;
            nameIndex = exported.Fields.NameIndex;
            typeIndex = exported.Fields.TypeIndex;
            word = exported.Fields.Word;
            hexSum = exported.HexSum;
            textSum = exported.TextSum;
            shownText = exported.Fields.Text;
            if (exported.Sum) {
                sum = *exported.Sum;
                summed = true;
            }
        } else if (!in_.TakeIf('}')) {
            do {
                const int key = Key(Keys, Count, seen, pathOf(nullptr));
                switch (key) {
                case Name:
                    Text(pathOf("name"), name_);
                    break;
                case Type:
                    Text(pathOf("type"), type_);
                    break;
                case NameIndex:
                    nameIndex = Word(pathOf("nameIndex"));
                    break;
                case TypeIndex:
                    typeIndex = Word(pathOf("typeIndex"));
                    break;
                case WordKey:
                    word = Word(pathOf("word"));
                    break;
                case HexKey: {
                    const std::string_view hex = TextView(pathOf("hex"));
                    hexSum = Fnv1a(hex);
                    value_.clear();
                    HexInto(pathOf("hex"), hex, value_);
                    break;
                }
                case TextKey: {
                    const std::string_view text = TextView(pathOf("text"));
                    textSum = Fnv1a(text);
                    valueText_.assign(text);
                    break;
                }
                case SumKey:
                    if (const auto parsed = ParseSum(TextView(pathOf("sum")))) {
                        sum = *parsed;
                        summed = true;
                    }
                    break;
                case PropertyActiveFlag:
                case PropertyElements:
                case PropertyAfterElements:
                    arrays_.ReadField(key, arrayPath, row, propertyArray_, 1);
                    break;
                default:
                    UnknownKey(Keys, Count, pathOf(nullptr), "a property", PropertyFieldList);
                }
            } while (in_.More('}'));
        }
        if (propertyArray_) seen |= TakeElementsAsValue(seen, arrayPath, row);
        for (int key : {NameIndex, TypeIndex, HexKey})
            if (!(seen & (1u << key)))
                Fail(pathOf(nullptr), "the field \"" + std::string(Keys[key]) + "\" is missing");
        if (!quick) {
            shownName = name_;
            shownType = type_;
            shownText = valueText_;
            value = value_;
        }

        if (value.size() > static_cast<std::size_t>(INT32_MAX)) Fail(pathOf("hex"), "too long");
        const std::int64_t recordAt = body_.Size();
        const auto header = PropertyRecordHeader(nameIndex, typeIndex, word,
                                                 static_cast<std::int32_t>(value.size()));
        body_.Append(header.data(), header.size());
        body_.Append(value);

        // Only a changed text is entered; "sum" tells what was changed.
        if (seen & (1u << TextKey)) {
            bool hexChanged = true, textChanged = true;
            if (summed) {
                hexChanged = sum.first != hexSum;
                textChanged = sum.second != textSum;
            }
            if (textChanged)
                edits_.push_back({recordAt, classIndex, typeIndex,
                                  static_cast<std::uint32_t>(value.size()), hexChanged,
                                  std::string(shownText), pathOf("text").Text()});
        }
        const bool named = seen & (1u << Name), typed = seen & (1u << Type);
        // Most properties repeat the names before them: a quick look before the full record.
        if (const IndexUse& use = UseOf(nameIndex);
            use.Order < 0 ||
            (named && (use.Texts.empty() || use.Texts.front().Utf8 != shownName))) {
            name_.assign(shownName);
            Use(nameIndex, pathOf("nameIndex"), named ? &name_ : nullptr, pathOf("name"),
                "nameIndex");
        }
        if (const IndexUse& use = UseOf(typeIndex);
            use.Order < 0 ||
            (typed && (use.Texts.empty() || use.Texts.front().Utf8 != shownType))) {
            type_.assign(shownType);
            Use(typeIndex, pathOf("typeIndex"), typed ? &type_ : nullptr, pathOf("type"),
                "typeIndex");
        }
        if (propertyArray_) KeepElementTexts(recordAt, classIndex, arrayPath, row);
    }

    // -----------------------------------------------------------------------------------
    // Object array values given by their elements: read into an ArrayJson, encoded by the
    // array codec from the parts the export wrote, so that every byte comes back as read.

    // A class's property given by its elements: their value laid out in value_; the bit of
    // "hex", which they stand for.
    unsigned TakeElementsAsValue(unsigned seen, const std::string& arrayPath, std::int32_t row) {
        arrays_.CheckForm(seen, arrayPath, row);
        value_ = arrays_.Encode(*propertyArray_, PathRef(arrayPath, row, "elements"));
        return 1u << PropertyHex;
    }
    // Keeps the elements of the property just read while texts in them wait for the strings.
    void KeepElementTexts(std::int64_t recordAt, std::int32_t classIndex,
                          const std::string& arrayPath, std::int32_t row) {
        std::unique_ptr<ArrayJson> array = std::move(propertyArray_);
        if (!array->TextsChanged) return;
        array->Path = PathRef(arrayPath, row, "elements").Text();
        arrayEdits_.push_back(
            {recordAt, classIndex, static_cast<std::uint32_t>(value_.size()), std::move(array)});
    }

    // A property whose brace was taken, when the rest of it lies in the block read in the
    // form an export writes: its fields read (from the block's notes when it was prepared
    // ahead) and value set to its bytes, the text taken up to its closing brace. Nothing is
    // taken otherwise.
    bool ReadExported(QuickProperty& exported, ByteView& value) {
        if (const auto* notes = static_cast<const PreparedBlock*>(in_.Notes())) {
            // Taken in order: the first not passed yet is the one here, if any is.
            if (preparedBlock_ != in_.BlockStart()) {
                preparedBlock_ = in_.BlockStart();
                preparedNext_ = 0;
            }
            const std::vector<PreparedProperty>& prepared = notes->Properties;
            const std::size_t here = in_.PlaceInBlock();
            while (preparedNext_ < prepared.size() && prepared[preparedNext_].At < here)
                ++preparedNext_;
            if (preparedNext_ < prepared.size() && prepared[preparedNext_].At == here) {
                const PreparedProperty& property = prepared[preparedNext_++];
                exported = TakePrepared(property, in_.Ahead().data() - here);
                value = ByteView(notes->Values).substr(property.ValueAt, property.ValueSize);
                in_.Advance(exported.Used);
                return true;
            }
        }
        value_.clear();
        if (!ReadQuickly(in_.Ahead(), exported, value_)) return false;
        value = value_;
        in_.Advance(exported.Used);
        return true;
    }

    // Every class name index names a string, and every name or type shown is what a reader
    // shows for its index: the string, or nothing for a property's index past the table.
    void CheckStrings() const {
        std::int64_t firstOrder = -1;
        std::string path, why;
        auto consider = [&](std::int64_t order, const std::string& at, std::string message) {
            if (firstOrder >= 0 && order >= firstOrder) return;
            firstOrder = order;
            path = at;
            why = std::move(message);
        };
        const std::string entries = "$.strings has " + std::to_string(strings_.size()) +
                                    (strings_.size() == 1 ? " entry" : " entries");
        for (const IndexUse& use : uses_) {
            const std::size_t index = use.Index;
            if (use.Order < 0) continue;
            const bool inTable = index < strings_.size();
            if (!inTable && use.ClassOrder >= 0)
                consider(use.ClassOrder, use.ClassPath,
                         "there is no string " + std::to_string(index) + ": " + entries);
            const std::string utf8 = inTable ? Cp1252ToUtf8(strings_[index]) : std::string();
            for (const IndexUse::Shown& shown : use.Texts) {
                if (shown.Utf8 == utf8) continue;
                const std::string_view what =
                    std::string_view(shown.IndexKey) == "typeIndex" ? "type" : "name";
                consider(shown.Order, shown.Path,
                         inTable ? "\"" + shown.Utf8 + "\" is not string " + std::to_string(index) +
                                       " (\"" + utf8 +
                                       "\"); this field is for reading only: change \"" +
                                       shown.IndexKey + "\" to use another string"
                                 : "\"" + shown.Utf8 + "\" is not string " + std::to_string(index) +
                                       ": " + entries + ", so a reader shows an empty " +
                                       std::string(what) +
                                       " for it; this field is for reading only: write \"\" "
                                       "here, or change \"" +
                                       shown.IndexKey + "\" to use a string of the table");
            }
        }
        if (firstOrder >= 0) Fail(path, why);
    }

    // The changed texts, entered by type, in place of the hex written for them.
    void EnterTexts() {
        if (edits_.empty() && arrayEdits_.empty()) return;
        textContext_.StringTable = &strings_;
        textContext_.DataFolders = settings_.DataFolders;
        textContext_.DecimalSeparator = '.';
        // In file order, so that the first text refused is the first in the JSON.
        auto arrayEdit = arrayEdits_.begin();
        auto enterArraysBefore = [&](std::int64_t recordAt) {
            for (; arrayEdit != arrayEdits_.end() && arrayEdit->RecordAt < recordAt; ++arrayEdit)
                EnterElementTexts(*arrayEdit);
        };
        for (TextEdit& edit : edits_) {
            enterArraysBefore(edit.RecordAt);
            const Bytes hex = body_.Copy(edit.RecordAt + layout::PropertyHeaderSize, edit.HexSize);
            Bytes value =
                EnteredValue(edit.Path, edit.TypeIndex, hex, edit.Utf8Text, edit.HexChanged);
            ClassBlock& block = classes_[static_cast<std::size_t>(edit.ClassIndex)];
            block.Content += static_cast<std::int64_t>(value.size()) - edit.HexSize;
            replacements_.push_back({edit.RecordAt, edit.HexSize, std::move(value)});
            edit.Utf8Text.clear();
            edit.Utf8Text.shrink_to_fit();
        }
        enterArraysBefore(INT64_MAX);
    }

    // The value of a property whose text was changed: the hex as it stands when the text is
    // what the hex shows, else the text entered by the property's type.
    Bytes EnteredValue(const std::string& path, std::uint16_t typeIndex, const Bytes& hex,
                       const std::string& utf8Text, bool hexChanged) override {
        const ValueContext& context = textContext_;
        static const std::string NoType;
        // A type index past the table gives the property no type, as the reader shows it.
        const bool typed = typeIndex < strings_.size();
        const std::string& type = typed ? strings_[typeIndex] : NoType;
        const std::string text = Single(path, utf8Text);
        if (text == FormatValue(type, hex, context)) return hex;
        if (hexChanged)
            Fail(path, "the text and the hex were both changed and disagree (the hex shows as \"" +
                           Cp1252ToUtf8(FormatValue(type, hex, context)) + "\")");
        if (!typed)
            Fail(path, "typeIndex " + std::to_string(typeIndex) +
                           " is past the string table, so the property has no type and takes no "
                           "typed text; change its hex");
        if (!IsGridEditable(type))
            Fail(path, "type \"" + Cp1252ToUtf8(type) +
                           "\" takes no typed text (only int, float, long, bool and enum types "
                           "do); change its hex");
        try {
            return *EncodeTypedText(type, text, '.');
        } catch (const ConversionError& error) {
            Fail(path, Cp1252ToUtf8(error.what()));
        }
    }

    // The changed texts inside a class's object array, and the value encoded anew with them.
    void EnterElementTexts(ArrayTextEdits& edit) {
        arrays_.EnterTexts(*edit.Array);
        Bytes value = arrays_.Encode(*edit.Array, edit.Array->Path);
        edit.Array.reset();
        ClassBlock& block = classes_[static_cast<std::size_t>(edit.ClassIndex)];
        block.Content += static_cast<std::int64_t>(value.size()) - edit.OldSize;
        replacements_.push_back({edit.RecordAt, edit.OldSize, std::move(value)});
    }
    void Write(const std::function<void(ByteView)>& sink) {
        std::int64_t offset =
            encoded_size::ClassesStart(layout::Run0Size + layout::Run1Size + layout::Run2Size);
        for (std::size_t i = 0; i < classes_.size(); ++i) {
            ClassBlock& block = classes_[i];
            // As read unless the content changed; then it moves with the content.
            const std::int64_t size = block.BlockSize
                                          ? *block.BlockSize + (block.Content - block.ContentAsRead)
                                          : block.Content;
            // A reader takes a block as the block size says: one longer than the content would
            // swallow the end marker, and one shorter leaves no room for a tail.
            const bool tailed = block.End > block.TailAt;
            if (size > block.Content || (size < block.Content && tailed) || size < 0)
                Fail("$.classes[" + std::to_string(i) + "].blockSize",
                     "a block size of " + std::to_string(size) + " does not fit the " +
                         std::to_string(block.Content) + " bytes of the class" +
                         (tailed ? " with its tail" : "") +
                         "; only a shorter one, without a tail, reads back");
            block.BlockSize = static_cast<std::int32_t>(size);
            offset += encoded_size::ClassEntry(block.Content);
        }
        offset += static_cast<std::int64_t>(beforeStrings_.size());
        if (offset > INT32_MAX) Fail("$", "the template would be larger than a template can be");

        FileWriter out = FileWriter::ToSink(sink);
        TemplateEncoder encoder(out);
        HeaderFields header;
        header.Word = headerWord_;
        header.StringTableOffset = static_cast<std::int32_t>(offset);
        for (std::size_t k = 0; k < layout::HeaderRunCount; ++k)
            header.Runs[k] = headerRuns_[k];
        header.Guid1 = guid1_;
        header.Guid2 = guid2_;
        header.ClassCount = static_cast<std::int32_t>(classes_.size());
        encoder.Header(header);

        auto replacement = replacements_.begin();
        auto records = [&](std::int64_t begin, std::int64_t end) {
            body_.Emit(begin, end, [&](ByteView piece) { encoder.Records(piece); });
        };
        for (const ClassBlock& block : classes_) {
            const std::int64_t leadInAt = block.RecordsAt - layout::ClassLeadInSize;
            const Bytes leadIn = body_.Copy(leadInAt, layout::ClassLeadInSize);
            encoder.ClassEntry(
                {block.LeadWord, block.NameIndex, *block.BlockSize, leadIn, block.PropertyCount});
            std::int64_t at = block.RecordsAt;
            for (; replacement != replacements_.end() && replacement->RecordAt < block.TailAt;
                 ++replacement) {
                records(at, replacement->RecordAt);
                const Bytes fields = body_.Copy(replacement->RecordAt, layout::PropertyHeaderSize);
                encoder.Property(
                    LoadU16(fields.data()), LoadU16(fields.data() + layout::PropertyTypeInRecord),
                    LoadU16(fields.data() + layout::PropertyWordInRecord), replacement->Value);
                at = replacement->RecordAt + layout::PropertyHeaderSize + replacement->OldSize;
            }
            records(at, block.TailAt);
            encoder.ClassEnd(
                body_.Copy(block.TailAt, static_cast<std::size_t>(block.End - block.TailAt)));
        }

        StringSectionFields section;
        section.BeforeStrings = beforeStrings_;
        section.SectionByte = sectionByte_;
        section.Strings = &strings_;
        section.Trailer = trailing_;
        encoder.StringSection(section);
        encoder.Finish();
        out.Commit();
    }

    struct Replacement {
        std::int64_t RecordAt;
        std::uint32_t OldSize;
        Bytes Value;
    };

    std::string prefix_;
    JsonInput in_;
    ValueSettings settings_;
    std::int64_t version_ = -1;
    unsigned rootSeen_ = 0;
    std::uint16_t headerWord_ = layout::HeaderWord;
    Bytes headerRuns_[layout::HeaderRunCount];
    Bytes guid1_, guid2_;
    Bytes beforeStrings_;
    std::uint8_t sectionByte_ = layout::SectionByte;
    StringList strings_;
    Bytes trailing_;
    ChunkedBytes body_;
    std::vector<ClassBlock> classes_;
    std::vector<IndexUse> uses_;      // of the indices used, in order of first use
    std::vector<std::int32_t> slots_; // by index: where in uses_, or -1
    std::int64_t order_ = 0;
    std::vector<TextEdit> edits_;
    std::vector<ArrayTextEdits> arrayEdits_;   // in file order
    std::unique_ptr<ArrayJson> propertyArray_; // of the class's property being read
    ArrayReader arrays_{*this};
    ValueContext textContext_; // for the changed texts, once the strings are known
    std::vector<Replacement> replacements_;
    // Reused for every property: no allocation per field.
    std::string key_, text_, name_, type_, valueText_;
    Bytes value_;
    // The prepared properties of the block being read: which block, and the first not taken.
    std::int64_t preparedBlock_ = -1;
    std::size_t preparedNext_ = 0;
};

} // namespace

void ImportTemplate(const TextSource& source, std::string_view sourceName,
                    const ValueSettings& settings, const std::function<void(ByteView)>& sink,
                    SourceWaits waits) {
    Importer(source, sourceName, settings, waits).Run(sink);
}

Bytes ImportTemplate(std::string_view json, const ValueSettings& settings) {
    std::size_t taken = 0;
    const TextSource source = [&](char* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, json.size() - taken);
        std::memcpy(buffer, json.data() + taken, n);
        taken += n;
        return n;
    };
    Bytes bytes;
    ImportTemplate(
        source, {}, settings, [&](ByteView piece) { bytes += piece; }, SourceWaits::Never);
    return bytes;
}

} // namespace brenvik
