#include "search/template_search.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/text.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <thread>

namespace brenvik {

namespace {

// Letters of Windows-1252 (every byte that has a case, or is a letter without one), digits
// and the underscore continue a word.
constexpr std::array<bool, 256> MakeWordBytes() {
    std::array<bool, 256> word{};
    for (int c = '0'; c <= '9'; ++c)
        word[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        word[c] = word[c + 32] = true;
    word['_'] = true;
    for (int c = 0xC0; c <= 0xFF; ++c)
        word[c] = c != 0xD7 && c != 0xF7;
    for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA})
        word[c] = true;
    return word;
}
constexpr auto WordBytes = MakeWordBytes();

bool IsWordByte(char c) {
    return WordBytes[static_cast<unsigned char>(c)];
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The characters the formatters use for each kind whose texts are made of a few: a value of
// such a kind is formatted only when the query is made of them. The decimal separator is
// added where numbers with a fraction appear.
constexpr std::string_view IntAlphabet = "-0123456789";
constexpr std::string_view LongAlphabet = "0123456789";
constexpr std::string_view FloatAlphabet = "-0123456789EINFA"; // and "INF", "NAN"
constexpr std::string_view HexAlphabet = "<>0123456789ABCDEF";

std::string AlphabetOf(ValueKind kind, char separator) {
    switch (kind) {
    case ValueKind::Int:
        return std::string(IntAlphabet);
    case ValueKind::Long:
        return std::string(LongAlphabet);
    case ValueKind::Float:
        return std::string(FloatAlphabet) + separator;
    case ValueKind::Vector:
        return std::string(FloatAlphabet) + separator + "(; )";
    case ValueKind::Range:
        return std::string(FloatAlphabet) + separator + "()";
    case ValueKind::EntityRef: // a GUID reference, the hex form, or nothing
        return std::string(HexAlphabet) + "{}-:";
    case ValueKind::ObjectArray:
        return std::string(HexAlphabet) + "Array[]";
    case ValueKind::Other:
        return std::string(HexAlphabet);
    default:
        return {};
    }
}

// Kinds whose texts may hold any character: always formatted.
bool AnyText(ValueKind kind) {
    return kind == ValueKind::Enum || kind == ValueKind::ScriptProxy;
}

} // namespace

std::vector<std::string_view> SearchFieldNames(unsigned fields) {
    static constexpr std::pair<SearchField, std::string_view> Names[] = {
        {ClassNameField, "class"},
        {PropertyNameField, "property"},
        {TypeNameField, "type"},
        {ValueTextField, "value"}};
    std::vector<std::string_view> names;
    for (const auto& [field, name] : Names)
        if ((fields & field) != 0) names.push_back(name);
    return names;
}

TextMatcher::TextMatcher(const SearchQuery& query, char decimalSeparator)
    : pattern_(query.MatchCase ? query.Text : FoldedText(query.Text)), matchCase_(query.MatchCase),
      wholeWord_(query.WholeWord), separator_(decimalSeparator) {
    if (pattern_.empty()) return;
    const auto first = static_cast<unsigned char>(pattern_[0]);
    if (matchCase_) {
        firstByte_ = first;
    } else {
        const auto& fold = CaseFoldTable();
        int preimages = 0;
        for (int b = 0; b < 256; ++b)
            if (fold[b] == first) ++preimages, firstByte_ = b;
        if (preimages != 1) firstByte_ = -1;
    }
    // Hex digits only, so that the text can lie inside a hex form: the bytes at the two
    // alignments.
    if (pattern_.size() >= 3 && std::all_of(pattern_.begin(), pattern_.end(),
                                            [](char c) { return HexDigitValue(c) < 16; })) {
        hexBytes_[0] = HexDigitValue(pattern_[0]) * 16 + HexDigitValue(pattern_[1]);
        hexBytes_[1] = HexDigitValue(pattern_[1]) * 16 + HexDigitValue(pattern_[2]);
    }
}

bool TextMatcher::HexFormMayMatch(ByteView data) const {
    if (hexBytes_[0] < 0) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t digits = 2 * data.size();
    const std::size_t m = pattern_.size();
    auto digit = [&](std::size_t i) { return i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 15; };
    auto matchesFrom = [&](std::size_t start) {
        if (start + m > digits) return false;
        for (std::size_t k = 0; k < m; ++k)
            if (digit(start + k) != HexDigitValue(pattern_[k])) return false;
        return true;
    };
    // Starting on a byte: that byte is the first two digits; starting inside one, the next
    // byte is digits two and three.
    for (int alignment = 0; alignment < 2; ++alignment) {
        const auto wanted = static_cast<unsigned char>(hexBytes_[alignment]);
        std::size_t from = static_cast<std::size_t>(alignment);
        while (from < data.size()) {
            const void* found = std::memchr(bytes + from, wanted, data.size() - from);
            if (found == nullptr) break;
            const auto at =
                static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
            if (matchesFrom(alignment == 0 ? 2 * at : 2 * at - 1)) return true;
            from = at + 1;
        }
    }
    return false;
}

bool TextMatcher::Matches(std::string_view text) const {
    const std::size_t m = pattern_.size();
    if (m == 0 || text.size() < m) return false;
    const auto& fold = CaseFoldTable();
    const char* p = pattern_.data();
    const auto first = static_cast<unsigned char>(p[0]);
    const std::size_t last = text.size() - m;
    for (std::size_t at = 0; at <= last; ++at) {
        if (firstByte_ >= 0) {
            const void* found = std::memchr(text.data() + at, firstByte_, last - at + 1);
            if (found == nullptr) return false;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        } else if (fold[static_cast<unsigned char>(text[at])] != first) {
            continue;
        }
        if (matchCase_) {
            if (std::memcmp(text.data() + at + 1, p + 1, m - 1) != 0) continue;
        } else {
            std::size_t k = 1;
            while (k < m && fold[static_cast<unsigned char>(text[at + k])] ==
                                static_cast<unsigned char>(p[k]))
                ++k;
            if (k < m) continue;
        }
        if (!wholeWord_ || WholeWordAt(text, at)) return true;
    }
    return false;
}

// A sign before a digit belongs to the number (unless it follows a digit, as between the two
// ends of a range "(1-2)"), and so does a decimal separator between digits.
bool TextMatcher::WholeWordAt(std::string_view text, std::size_t at) const {
    const std::size_t end = at + pattern_.size();
    const char head = pattern_.front();
    const char tail = pattern_.back();
    if (at > 0 && IsWordByte(head)) {
        const char before = text[at - 1];
        if (IsWordByte(before)) return false;
        if (IsDigit(head)) {
            if (before == '-' && (at < 2 || !IsDigit(text[at - 2]))) return false;
            if (before == separator_ && at >= 2 && IsDigit(text[at - 2])) return false;
        }
    }
    if (end < text.size() && IsWordByte(tail)) {
        const char after = text[end];
        if (IsWordByte(after)) return false;
        if (IsDigit(tail) && after == separator_ && end + 1 < text.size() && IsDigit(text[end + 1]))
            return false;
    }
    return true;
}

bool TextMatcher::CanMatchWithin(std::string_view alphabet) const {
    std::bitset<256> allowed;
    const auto& fold = CaseFoldTable();
    for (char c : alphabet)
        allowed.set(matchCase_ ? static_cast<unsigned char>(c)
                               : fold[static_cast<unsigned char>(c)]);
    return std::all_of(pattern_.begin(), pattern_.end(),
                       [&](char c) { return allowed.test(static_cast<unsigned char>(c)); });
}

// What one thread needs of its own: the enum lists it has read, and the contexts it formats
// values with.
struct TemplateSearch::Worker {
    Worker(const ValueContext& context, int memoBits)
        : EnumLists(context.DataFolders), MemoBits(memoBits), Memo(std::size_t{1} << memoBits) {
        Context = context;
        Context.EnumLists = &EnumLists;
        Plain = context;
        Plain.EnumLists = nullptr;
        Plain.DataFolders = DataSearchPath();
    }
    EnumListCache EnumLists;
    ValueContext Context;
    ValueContext Plain; // a value whose list file cannot be read is shown without it

    // Numbers and enum values repeat: whether a text matched, by what it depends on alone
    // (the kind and 32 bits of value, or the enum type and its number), in a table where a
    // newer key takes the place of an older one.
    struct Remembered {
        std::uint64_t Key = 0;
        std::int8_t Matched = -1;
    };
    int MemoBits;
    std::vector<Remembered> Memo;
    Remembered& Slot(std::uint64_t key) {
        return Memo[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - MemoBits))];
    }
};

TemplateSearch::TemplateSearch(const TemplateDocument& doc, SearchQuery query,
                               const ValueContext& context)
    : doc_(doc), query_(std::move(query)), context_(context),
      matcher_(query_, context.DecimalSeparator), classCount_(ClassesToSearch(doc)) {
    context_.StringTable = &doc_.StringTable;
    context_.EnumLists = nullptr;
    const std::size_t nameCount = doc_.Image ? doc_.Image->Names.size() : doc_.StringTable.size();
    nameMatches_.resize(nameCount);
    typeKinds_.resize(nameCount);
    typeMayMatch_.resize(nameCount);
    const auto& separator = context.DecimalSeparator;
    std::array<bool, static_cast<std::size_t>(ValueKind::Other) + 1> kindMayMatch{};
    for (std::size_t k = 0; k < kindMayMatch.size(); ++k) {
        const auto kind = static_cast<ValueKind>(k);
        kindMayMatch[k] = !matcher_.Empty() &&
                          (AnyText(kind) || kind == ValueKind::StringRef ||
                           kind == ValueKind::UncheckedStringRef || kind == ValueKind::Bool ||
                           matcher_.CanMatchWithin(AlphabetOf(kind, separator)));
    }
    for (std::size_t i = 0; i < nameCount; ++i) {
        const std::string_view name = doc_.ReadName(static_cast<std::uint16_t>(i));
        nameMatches_[i] = matcher_.Matches(name);
        const ValueKind kind = KindOfType(name);
        typeKinds_[i] = static_cast<std::uint8_t>(kind);
        typeMayMatch_[i] = kindMayMatch[static_cast<std::size_t>(kind)];
    }
    trueMatches_ = matcher_.Matches("true");
    falseMatches_ = matcher_.Matches("false");
    TakeStringTable();
    // A table about as large as the document has properties, up to what stays in the cache:
    // thousands of small files must not each pay for a large one.
    const std::int64_t properties = PropertyCount(0, ClassCount());
    while (memoBits_ < 12 && (std::int64_t{1} << memoBits_) < properties)
        ++memoBits_;
}

TemplateSearch::~TemplateSearch() = default;

void TemplateSearch::TakeStringTable() {
    strings_ = doc_.StringTable;
    stringMatches_.assign(strings_.size(), false);
    for (std::size_t i = 0; i < strings_.size(); ++i)
        stringMatches_[i] = matcher_.Matches(strings_[i]);
}

int TemplateSearch::ClassCount() const {
    return classCount_;
}

int TemplateSearch::ClassesToSearch(const TemplateDocument& doc) {
    const auto count = static_cast<int>(std::min<std::size_t>(
        doc.ClassHeaders.size(), static_cast<std::size_t>(doc.ClassProperties.RowCount())));
    // A read that stopped leaves the classes it never reached without an entry: no name, no
    // properties, nothing to find.
    if (!doc.Image) return count;
    for (int i = 0; i < count; ++i)
        if (doc.ClassHeaders[static_cast<std::size_t>(i)].EntryOffset < 0) return i;
    return count;
}

std::int64_t TemplateSearch::PropertyCount(int begin, int end) const {
    std::int64_t count = 0;
    for (int i = begin; i < end; ++i)
        count += doc_.ClassProperties.ColCount(i);
    return count;
}

bool TemplateSearch::NameMatches(std::uint16_t index) const {
    return index < nameMatches_.size() && nameMatches_[index];
}

bool TemplateSearch::ValueMatches(Worker& worker, std::string_view typeName, ByteView data) const {
    try {
        return matcher_.Matches(FormatValue(typeName, data, worker.Context));
    } catch (const Error&) {
        return matcher_.Matches(FormatValue(typeName, data, worker.Plain));
    }
}

unsigned TemplateSearch::MatchRecord(Worker& worker, const TProperty& property) const {
    unsigned fields = 0;
    if ((query_.Fields & PropertyNameField) != 0 && NameMatches(property.NameIndex()))
        fields |= PropertyNameField;
    const std::uint16_t type = property.TypeIndex();
    if ((query_.Fields & TypeNameField) != 0 && NameMatches(type)) fields |= TypeNameField;
    if ((query_.Fields & ValueTextField) == 0) return fields;
    const bool known = type < typeKinds_.size();
    if (known && !typeMayMatch_[type]) return fields;
    const ValueKind kind = known ? static_cast<ValueKind>(typeKinds_[type]) : ValueKind::Other;
    const ByteView data = property.Data();
    bool matches = false;
    switch (kind) {
    case ValueKind::StringRef:
    case ValueKind::UncheckedStringRef:
        // The entry's text, or nothing without a whole index (see FormatValue).
        if (const auto index = StringIndexIn(kind, data))
            matches = *index < stringMatches_.size() && stringMatches_[*index];
        break;
    case ValueKind::Bool:
        matches = ReadBool(data) ? trueMatches_ : falseMatches_;
        break;
    case ValueKind::Int:
    case ValueKind::Long:
    case ValueKind::Float:
    case ValueKind::Enum: {
        // The text is a function of these alone (see FormatValue).
        const std::uint64_t key =
            kind == ValueKind::Enum
                ? (std::uint64_t{1} << 63) | (std::uint64_t{type} << 32) |
                      ReadU32(data.size() > 4 ? data.substr(data.size() - 4) : data)
                : (static_cast<std::uint64_t>(kind) + 1) << 40 | ReadU32(data);
        Worker::Remembered& slot = worker.Slot(key);
        if (slot.Matched < 0 || slot.Key != key) {
            slot.Key = key;
            slot.Matched = ValueMatches(worker, doc_.ReadName(type), data) ? 1 : 0;
        }
        matches = slot.Matched == 1;
        break;
    }
    case ValueKind::Other:
        matches = matcher_.HexFormMayMatch(data) && ValueMatches(worker, doc_.ReadName(type), data);
        break;
    default:
        matches = ValueMatches(worker, doc_.ReadName(type), data);
        break;
    }
    if (matches) fields |= ValueTextField;
    return fields;
}

void TemplateSearch::SearchRange(Worker& worker, int begin, int end,
                                 std::vector<SearchHit>& hits) const {
    const bool classNames = (query_.Fields & ClassNameField) != 0;
    const bool properties = (query_.Fields & ~ClassNameField) != 0 && !matcher_.Empty();
    for (int i = begin; i < end; ++i) {
        if (classNames && NameMatches(doc_.ClassHeaders[static_cast<std::size_t>(i)].NameIndex))
            hits.push_back({i, -1, ClassNameField});
        if (!properties) continue;
        int row = 0;
        doc_.ClassProperties.ForEachInRow(i, [&](const TProperty& property) {
            if (const unsigned fields = MatchRecord(worker, property))
                hits.push_back({i, row, fields});
            ++row;
        });
    }
}

void TemplateSearch::Search(int begin, int end, std::vector<SearchHit>& hits, unsigned threads) {
    begin = std::max(begin, 0);
    end = std::min(end, ClassCount());
    if (begin >= end || matcher_.Empty()) return;
    if (strings_ != doc_.StringTable) TakeStringTable();
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // A piece of work smaller than this is not worth a thread.
    constexpr std::int64_t PropertiesPerThread = 20000;
    const std::int64_t total = PropertyCount(begin, end);
    const auto pieces = static_cast<unsigned>(std::clamp<std::int64_t>(
        total / PropertiesPerThread, 1, std::min<std::int64_t>(threads, end - begin)));
    while (workers_.size() < pieces)
        workers_.push_back(std::make_unique<Worker>(context_, memoBits_));
    if (pieces == 1) {
        SearchRange(*workers_[0], begin, end, hits);
        return;
    }
    // Pieces of about equal property counts.
    std::vector<int> bounds{begin};
    std::int64_t seen = 0;
    for (int i = begin; i < end && bounds.size() < pieces; ++i) {
        seen += doc_.ClassProperties.ColCount(i);
        if (seen * pieces >= total * static_cast<std::int64_t>(bounds.size()))
            bounds.push_back(i + 1);
    }
    if (bounds.back() != end) bounds.push_back(end);
    const std::size_t count = bounds.size() - 1;
    std::vector<std::vector<SearchHit>> found(count);
    std::vector<std::exception_ptr> failures(count);
    auto run = [&](std::size_t piece) {
        try {
            SearchRange(*workers_[piece], bounds[piece], bounds[piece + 1], found[piece]);
        } catch (...) {
            failures[piece] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        for (std::size_t piece = 1; piece < count; ++piece)
            others.emplace_back(run, piece);
        run(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    for (const auto& piece : found)
        hits.insert(hits.end(), piece.begin(), piece.end());
}

std::vector<SearchHit> TemplateSearch::SearchAll(unsigned threads) {
    std::vector<SearchHit> hits;
    Search(0, ClassCount(), hits, threads);
    return hits;
}

unsigned TemplateSearch::MatchClassName(int classIndex) const {
    if (classIndex < 0 || classIndex >= ClassCount() || (query_.Fields & ClassNameField) == 0)
        return 0;
    return NameMatches(doc_.ClassHeaders[static_cast<std::size_t>(classIndex)].NameIndex)
               ? unsigned{ClassNameField}
               : 0u;
}

unsigned TemplateSearch::MatchProperty(int classIndex, int row) const {
    if (classIndex < 0 || classIndex >= ClassCount() || row < 0 ||
        row >= doc_.ClassProperties.ColCount(classIndex))
        return 0;
    const TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    unsigned fields = 0;
    if ((query_.Fields & PropertyNameField) != 0 && NameMatches(property.NameIndex()))
        fields |= PropertyNameField;
    if ((query_.Fields & TypeNameField) != 0 && NameMatches(property.TypeIndex()))
        fields |= TypeNameField;
    // Formatted with the string table as it is now, whatever Search last saw.
    if (!single_) single_ = std::make_unique<Worker>(context_, 1);
    if ((query_.Fields & ValueTextField) != 0 &&
        ValueMatches(*single_, doc_.TypeNameOf(property), property.Data()))
        fields |= ValueTextField;
    return fields;
}

} // namespace brenvik
