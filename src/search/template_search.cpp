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
#include <iterator>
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
    void Forget() { std::fill(Memo.begin(), Memo.end(), Remembered{}); }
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
    trueMatches_ = matcher_.Matches("true");
    falseMatches_ = matcher_.Matches("false");
    const auto& separator = context.DecimalSeparator;
    for (std::size_t k = 0; k < kindMayMatch_.size(); ++k) {
        const auto kind = static_cast<ValueKind>(k);
        kindMayMatch_[k] =
            !matcher_.Empty() && (AnyText(kind) || kind == ValueKind::StringRef ||
                                  kind == ValueKind::UncheckedStringRef ||
                                  (kind == ValueKind::Bool && (trueMatches_ || falseMatches_)) ||
                                  matcher_.CanMatchWithin(AlphabetOf(kind, separator)));
    }
    const std::size_t nameCount = doc_.Image ? doc_.Image->Names.size() : doc_.StringTable.size();
    FillNameTable(names_, nameCount, [this](std::uint16_t i) { return doc_.ReadName(i); });
    TakeStringTable();
    // A table about as large as the document has properties, up to what stays in the cache:
    // thousands of small files must not each pay for a large one.
    const std::int64_t properties = PropertyCount(0, ClassCount());
    while (memoBits_ < 12 && (std::int64_t{1} << memoBits_) < properties)
        ++memoBits_;
}

TemplateSearch::~TemplateSearch() = default;

void TemplateSearch::FillNameTable(
    NameTable& table, std::size_t count,
    const std::function<std::string_view(std::uint16_t)>& nameAt) const {
    table.Matches.assign(count, false);
    table.Kinds.assign(count, 0);
    table.ValueMayMatch.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = nameAt(static_cast<std::uint16_t>(i));
        table.Matches[i] = matcher_.Matches(name);
        const ValueKind kind = KindOfType(name);
        table.Kinds[i] = static_cast<std::uint8_t>(kind);
        table.ValueMayMatch[i] = kindMayMatch_[static_cast<std::size_t>(kind)];
    }
}

void TemplateSearch::TakeStringTable() {
    stringTable_ = doc_.StringTable;
    FillNameTable(strings_, stringTable_.size(),
                  [this](std::uint16_t i) { return std::string_view(stringTable_[i]); });
    // The memos of enum texts inside arrays went by these entries.
    for (const auto& worker : workers_)
        worker->Forget();

    // What a property inside an array can match through. A string reference shows an entry,
    // a script proxy an entry, one character or hex: told more closely than at the class
    // level, where every value of such a type is looked at anyway.
    insideWords_.clear();
    const bool anyString =
        std::find(strings_.Matches.begin(), strings_.Matches.end(), true) != strings_.Matches.end();
    const bool nameFields = (query_.Fields & (PropertyNameField | TypeNameField)) != 0;
    const bool values = (query_.Fields & ValueTextField) != 0;
    auto valueMayMatch = [&](ValueKind kind) {
        switch (kind) {
        case ValueKind::StringRef:
        case ValueKind::UncheckedStringRef:
            return anyString;
        case ValueKind::ScriptProxy:
            return anyString || matcher_.Length() == 1 ||
                   matcher_.CanMatchWithin(AlphabetOf(ValueKind::Other, context_.DecimalSeparator));
        default:
            return kindMayMatch_[static_cast<std::size_t>(kind)];
        }
    };
    const std::size_t words = std::min<std::size_t>(stringTable_.size(), 0x10000);
    for (std::size_t i = 0; i < words; ++i) {
        strings_.ValueMayMatch[i] =
            strings_.ValueMayMatch[i] && valueMayMatch(static_cast<ValueKind>(strings_.Kinds[i]));
        if ((nameFields && strings_.Matches[i]) || (values && strings_.ValueMayMatch[i]))
            insideWords_.push_back(static_cast<std::uint16_t>(i));
    }
    // A type index past the table names no type: its values show as hex.
    anyWordInside_ = values && kindMayMatch_[static_cast<std::size_t>(ValueKind::Other)];
    searchInside_ = !matcher_.Empty() && (anyWordInside_ || !insideWords_.empty());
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
    return index < names_.Matches.size() && names_.Matches[index];
}

std::string_view TemplateSearch::NameIn(Names names, std::uint16_t index) const {
    if (names == Names::AsRead) return doc_.ReadName(index);
    return index < stringTable_.size() ? std::string_view(stringTable_[index]) : std::string_view();
}

bool TemplateSearch::ValueMatches(Worker& worker, std::string_view typeName, ByteView data) const {
    try {
        return matcher_.Matches(FormatValue(typeName, data, worker.Context));
    } catch (const Error&) {
        return matcher_.Matches(FormatValue(typeName, data, worker.Plain));
    }
}

unsigned TemplateSearch::MatchRecord(Worker& worker, Names names, const Record& record) const {
    const NameTable& table = TableOf(names);
    auto matches = [&](std::uint16_t index) {
        return index < table.Matches.size() && table.Matches[index];
    };
    unsigned fields = 0;
    if ((query_.Fields & PropertyNameField) != 0 && matches(record.NameIndex))
        fields |= PropertyNameField;
    const std::uint16_t type = record.TypeIndex;
    if ((query_.Fields & TypeNameField) != 0 && matches(type)) fields |= TypeNameField;
    if ((query_.Fields & ValueTextField) == 0) return fields;
    const bool known = type < table.Kinds.size();
    if (known && !table.ValueMayMatch[type]) return fields;
    const ValueKind kind = known ? static_cast<ValueKind>(table.Kinds[type]) : ValueKind::Other;
    const ByteView data = record.Data;
    bool matched = false;
    switch (kind) {
    case ValueKind::StringRef:
    case ValueKind::UncheckedStringRef:
        // The entry's text, or nothing without a whole index (see FormatValue).
        if (const auto index = StringIndexIn(kind, data))
            matched = *index < strings_.Matches.size() && strings_.Matches[*index];
        break;
    case ValueKind::Bool:
        matched = ReadBool(data) ? trueMatches_ : falseMatches_;
        break;
    case ValueKind::Int:
    case ValueKind::Long:
    case ValueKind::Float:
    case ValueKind::Enum: {
        // The text is a function of these alone (see FormatValue); an enum's type is told
        // by its index in the names it was looked up in.
        const std::uint64_t key =
            kind == ValueKind::Enum
                ? (std::uint64_t{1} << 63) |
                      (names == Names::Strings ? std::uint64_t{1} << 62 : 0) |
                      (std::uint64_t{type} << 32) |
                      ReadU32(data.size() > 4 ? data.substr(data.size() - 4) : data)
                : (static_cast<std::uint64_t>(kind) + 1) << 40 | ReadU32(data);
        Worker::Remembered& slot = worker.Slot(key);
        if (slot.Matched < 0 || slot.Key != key) {
            slot.Key = key;
            slot.Matched = ValueMatches(worker, NameIn(names, type), data) ? 1 : 0;
        }
        matched = slot.Matched == 1;
        break;
    }
    case ValueKind::Other:
        matched = matcher_.HexFormMayMatch(data) && ValueMatches(worker, NameIn(names, type), data);
        break;
    default:
        matched = ValueMatches(worker, NameIn(names, type), data);
        break;
    }
    if (matched) fields |= ValueTextField;
    return fields;
}

// Each property inside an array value has its name index and its type index among the
// value's bytes, so a value that holds none of the words a match needs cannot hold a match.
// For a few words that is told faster than the value decodes.
bool TemplateSearch::MayHoldMatch(ByteView arrayValue) const {
    constexpr std::size_t WordsLookedFor = 4;
    if (!searchInside_) return false;
    if (anyWordInside_ || insideWords_.size() > WordsLookedFor) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(arrayValue.data());
    const std::size_t size = arrayValue.size();
    for (const std::uint16_t word : insideWords_) {
        const unsigned char low = word & 0xFF;
        const unsigned char high = word >> 8;
        std::size_t from = 0;
        while (from + 1 < size) {
            const void* found = std::memchr(bytes + from, low, size - 1 - from);
            if (found == nullptr) break;
            const auto at =
                static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
            if (bytes[at + 1] == high) return true;
            from = at + 1;
        }
    }
    return false;
}

void TemplateSearch::SearchArray(Worker& worker, ByteView value, std::int32_t valueAt, int depth,
                                 SearchHit at, std::vector<SearchHit>& hits) const {
    // A value the layout does not account for is searched as its value text alone.
    const std::optional<ObjectArrayView> view = TryDecodeObjectArrayView(value);
    if (!view) return;
    for (const ArrayElementView& element : view->Elements) {
        for (const ArrayPropertyView& property : element.Properties) {
            const auto propertyAt = valueAt + static_cast<std::int32_t>(property.ValueAt());
            const Record record{property.NameIndex(), property.TypeIndex(), property.Value()};
            if (const unsigned fields = MatchRecord(worker, Names::Strings, record)) {
                at.Fields = fields;
                at.Inside =
                    propertyAt - static_cast<std::int32_t>(array_layout::PropertyFieldsSize);
                hits.push_back(at);
            }
            const std::uint16_t type = property.TypeIndex();
            if (depth < SearchedArrayDepth && type < strings_.Kinds.size() &&
                static_cast<ValueKind>(strings_.Kinds[type]) == ValueKind::ObjectArray &&
                MayHoldMatch(record.Data))
                SearchArray(worker, record.Data, propertyAt, depth + 1, at, hits);
        }
    }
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
            const Record record{property.NameIndex(), property.TypeIndex(), property.Data()};
            if (const unsigned fields = MatchRecord(worker, Names::AsRead, record))
                hits.push_back({i, row, fields});
            if (searchInside_ && record.TypeIndex < names_.Kinds.size() &&
                static_cast<ValueKind>(names_.Kinds[record.TypeIndex]) == ValueKind::ObjectArray &&
                MayHoldMatch(record.Data))
                SearchArray(worker, record.Data, 0, 1, {i, row, 0, -1}, hits);
            ++row;
        });
    }
}

void TemplateSearch::Search(int begin, int end, std::vector<SearchHit>& hits, unsigned threads) {
    begin = std::max(begin, 0);
    end = std::min(end, ClassCount());
    if (begin >= end || matcher_.Empty()) return;
    if (stringTable_ != doc_.StringTable) TakeStringTable();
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

unsigned TemplateSearch::MatchProperty(int classIndex, int row, std::int32_t inside) const {
    if (classIndex < 0 || classIndex >= ClassCount() || row < 0 ||
        row >= doc_.ClassProperties.ColCount(classIndex))
        return 0;
    const TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    // Formatted with the string table as it is now, whatever Search last saw.
    if (!single_) single_ = std::make_unique<Worker>(context_, 1);
    if (inside < 0) {
        unsigned fields = 0;
        if ((query_.Fields & PropertyNameField) != 0 && NameMatches(property.NameIndex()))
            fields |= PropertyNameField;
        if ((query_.Fields & TypeNameField) != 0 && NameMatches(property.TypeIndex()))
            fields |= TypeNameField;
        if ((query_.Fields & ValueTextField) != 0 &&
            ValueMatches(*single_, doc_.TypeNameOf(property), property.Data()))
            fields |= ValueTextField;
        return fields;
    }
    if (!IsObjectArrayType(doc_.TypeNameOf(property))) return 0;
    const auto place = FindElementPropertyAt(property.Data(), inside, doc_.StringTable);
    if (!place) return 0;
    auto text = [&](std::uint16_t index) -> const std::string& {
        return doc_.StringOrEmpty(index);
    };
    unsigned fields = 0;
    if ((query_.Fields & PropertyNameField) != 0 && matcher_.Matches(text(place->NameIndex)))
        fields |= PropertyNameField;
    if ((query_.Fields & TypeNameField) != 0 && matcher_.Matches(text(place->TypeIndex)))
        fields |= TypeNameField;
    if ((query_.Fields & ValueTextField) != 0 &&
        ValueMatches(*single_, text(place->TypeIndex), place->Value))
        fields |= ValueTextField;
    return fields;
}

// ---- the properties inside arrays, found again --------------------------------------------

const ElementPropertyFinder::Level* ElementPropertyFinder::Decoded(std::size_t depth,
                                                                   ByteView value) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    std::optional<Level>& level = levels_[depth];
    // The same bytes, not bytes that read the same.
    if (level && level->Value.data() == value.data() && level->Value.size() == value.size())
        return &*level;
    level.reset();
    std::optional<ObjectArrayView> view = TryDecodeObjectArrayView(value);
    if (!view) return nullptr;
    level.emplace(Level{value, std::move(*view), {}});
    int rows = 0;
    level->RowsBefore.reserve(level->View.Elements.size());
    for (const ArrayElementView& element : level->View.Elements) {
        level->RowsBefore.push_back(rows);
        rows += static_cast<int>(element.Properties.size());
    }
    return &*level;
}

std::optional<ElementPropertyPlace> ElementPropertyFinder::Find(ByteView arrayValue,
                                                                std::int32_t recordAt) {
    if (recordAt < 0) return std::nullopt;
    ElementPropertyPlace place;
    ByteView value = arrayValue;
    auto target = static_cast<std::size_t>(recordAt);
    for (std::size_t depth = 0; depth < static_cast<std::size_t>(SearchedArrayDepth); ++depth) {
        const Level* level = Decoded(depth, value);
        if (level == nullptr) return std::nullopt;
        const std::vector<ArrayElementView>& elements = level->View.Elements;
        // The element that holds target, then the last property that begins at or before it.
        const auto element =
            std::upper_bound(elements.begin(), elements.end(), target,
                             [](std::size_t at, const ArrayElementView& e) { return at < e.At; });
        if (element == elements.begin() || target >= std::prev(element)->End) return std::nullopt;
        const ArrayElementView& holder = *std::prev(element);
        const auto property =
            std::upper_bound(holder.Properties.begin(), holder.Properties.end(), target,
                             [](std::size_t at, const ArrayPropertyView& p) {
                                 return at + array_layout::PropertyFieldsSize < p.ValueAt();
                             });
        if (property == holder.Properties.begin()) return std::nullopt;
        const ArrayPropertyView& found = *std::prev(property);
        const auto e = static_cast<std::size_t>(std::prev(element) - elements.begin());
        const auto j = static_cast<std::size_t>(std::prev(property) - holder.Properties.begin());
        place.Path.Steps.push_back({e, ElementPropertyNames(holder, strings_)[j]});
        place.EditorRows.push_back(level->RowsBefore[e] + static_cast<int>(j));
        place.Levels.push_back({e, j});
        place.Holders.push_back(&holder);
        if (found.ValueAt() - array_layout::PropertyFieldsSize == target) {
            place.NameIndex = found.NameIndex();
            place.TypeIndex = found.TypeIndex();
            place.Value = found.Value();
            return place;
        }
        // Inside its value, which must be an array searched inside.
        const std::uint16_t type = found.TypeIndex();
        if (target < found.ValueAt() || target >= found.ValueAt() + found.Value().size() ||
            type >= strings_.size() || !IsObjectArrayType(strings_[type]))
            return std::nullopt;
        target -= found.ValueAt();
        value = found.Value();
    }
    return std::nullopt;
}

std::optional<ElementPropertyPlace>
FindElementPropertyAt(ByteView arrayValue, std::int32_t recordAt, const StringList& strings) {
    ElementPropertyFinder finder(strings);
    std::optional<ElementPropertyPlace> place = finder.Find(arrayValue, recordAt);
    if (place) place->Holders.clear(); // the finder and its views go
    return place;
}

} // namespace brenvik
