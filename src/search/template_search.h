#pragma once
// Finding a text in a template: in class names, property names, type names and value texts
// as the grid shows them, and in the names, types and values of the properties inside object
// arrays and the arrays in their elements. Names are matched once per string-table entry and looked
// up by index; a value is formatted only when its type can show the query at all, and an array
// value is decoded only when its bytes can hold a match, so a search reads the records
// without decoding rows and costs little more than a walk over them.

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "document/document.h"
#include "document/object_array_codec.h"
#include "values/lookup_files.h"
#include "values/type_names.h"
#include "values/value_context.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// Where a query may match; any combination.
enum SearchField : unsigned {
    ClassNameField = 1,
    PropertyNameField = 2,
    TypeNameField = 4,
    ValueTextField = 8,
    AllSearchFields = 15,
};

// The fields of a set, in that order, by the words both programs show them with: "class",
// "property", "type", "value".
[[nodiscard]] std::vector<std::string_view> SearchFieldNames(unsigned fields);

struct SearchQuery {
    std::string Text; // single-byte text; an empty text matches nothing
    unsigned Fields = AllSearchFields;
    bool MatchCase = false; // else letter case is ignored, as SameText ignores it
    // The match must not continue a word or a number on either side: "100" is not found in
    // "1000", "-100" or "1.5E100", but is in "(100; 2; 3)".
    bool WholeWord = false;
};

// Does a text contain the query? Texts are single-byte, as the grid shows them.
class TextMatcher {
public:
    TextMatcher(const SearchQuery& query, char decimalSeparator);
    [[nodiscard]] bool Matches(std::string_view text) const;
    // False when no text made only of the bytes in alphabet can contain the query: values of a
    // type whose texts use a few characters (numbers, hex) need not be formatted then.
    [[nodiscard]] bool CanMatchWithin(std::string_view alphabet) const;
    // False when the hex form of data ("<" + hex digits + ">") cannot contain the query, told
    // from the bytes for a query of three hex digits or more (it holds a whole byte at one of
    // two places); true otherwise, or when it may.
    [[nodiscard]] bool HexFormMayMatch(ByteView data) const;
    [[nodiscard]] bool Empty() const { return pattern_.empty(); }
    [[nodiscard]] std::size_t Length() const { return pattern_.size(); }

private:
    [[nodiscard]] bool WholeWordAt(std::string_view text, std::size_t at) const;
    std::array<int, 2> hexBytes_{-1, -1}; // for HexFormMayMatch
    std::string pattern_;                 // folded unless case matters
    // The one byte a match can begin with, when only one folds to the pattern's first: found
    // with memchr.
    int firstByte_ = -1;
    bool matchCase_ = false;
    bool wholeWord_ = false;
    char separator_ = '.';
};

// One result, in class and row order: a class whose name matches (Row -1), a property of
// it, or a property inside the object array value of that property, with the fields that
// matched. The properties inside an array follow the one that holds it, in the order of the
// value's bytes (an element's properties, each followed by what an array in it holds).
struct SearchHit {
    int ClassIndex = 0;
    int Row = -1;
    unsigned Fields = 0;
    // For a property inside the array value of row Row: where its record begins in that value,
    // counted from 0 whatever array it lies in (see FindElementPropertyAt); -1 for the row's
    // own property.
    std::int32_t Inside = -1;
    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// A property inside an object array value, and the way to it from the value.
struct ElementPropertyPlace {
    // One step per level, outermost first; Base is left for the caller (the name of the
    // property that holds the array, as PathName writes it).
    ElementPath Path;
    // Per level, the row of the array editor's grid that shows the property: the properties
    // of the elements before it counted in order.
    std::vector<int> EditorRows;
    // Per level, the element and the property in it, as the array diff counts them.
    std::vector<ArrayLevel> Levels;
    std::uint16_t NameIndex = 0;
    std::uint16_t TypeIndex = 0;
    ByteView Value;
    // Per level, the element that holds the property, outermost first: views the finder keeps,
    // valid until its next Find (empty from FindElementPropertyAt).
    std::vector<const ArrayElementView*> Holders;
};

// Arrays inside arrays are searched this deep; a deeper one is searched as its value text
// alone, as an array that does not decode is.
inline constexpr int SearchedArrayDepth = MaxNestedArrays;

// Finds the properties SearchHit::Inside names in the values of the arrays that hold them. Names
// and types are read from strings (the string table as it is, as the array editor reads
// them). An array is searched inside only when it decodes as a whole (a value the layout does
// not account for is searched as its value text alone), and so is one inside an element, when
// its type is an object array type. The levels it decoded last are kept, so the results of
// one value, which come in order, decode it once: the bytes given must not change while it
// is used.
class ElementPropertyFinder {
public:
    // The levels are made room for at once, so that the holders a place points at never move.
    explicit ElementPropertyFinder(const StringList& strings) : strings_(strings) {
        levels_.reserve(SearchedArrayDepth);
    }
    // The property whose record begins at recordAt in arrayValue (the whole value of a class
    // property); nullopt when none does.
    [[nodiscard]] std::optional<ElementPropertyPlace> Find(ByteView arrayValue,
                                                           std::int32_t recordAt);

private:
    struct Level {
        ByteView Value;
        ObjectArrayView View;
        std::vector<int> RowsBefore; // per element, the editor rows of the elements before it
    };
    const Level* Decoded(std::size_t depth, ByteView value);
    const StringList& strings_;
    std::vector<std::optional<Level>> levels_;
};

// The same without keeping anything.
[[nodiscard]] std::optional<ElementPropertyPlace>
FindElementPropertyAt(ByteView arrayValue, std::int32_t recordAt, const StringList& strings);

// A search of one document for one query. The document must outlive it and must not change
// while Search runs; between calls it may (the value texts of string references follow the
// string table as it is at each call). Search only reads records, never decodes a row, so
// the threads of one Search may share the document.
class TemplateSearch {
public:
    // context gives the data folders (enum lists) and the decimal separator; its string
    // table is taken from doc.
    TemplateSearch(const TemplateDocument& doc, SearchQuery query, const ValueContext& context);
    ~TemplateSearch();
    TemplateSearch(const TemplateSearch&) = delete;
    TemplateSearch& operator=(const TemplateSearch&) = delete;

    [[nodiscard]] const SearchQuery& Query() const { return query_; }
    // The classes searched: all of them, or those a stopped read got to (taken when the
    // search is made; an edit never adds or removes a class).
    [[nodiscard]] int ClassCount() const;
    // The number of properties of classes [begin, end), for sizing pieces of work.
    [[nodiscard]] std::int64_t PropertyCount(int begin, int end) const;

    // Appends the hits of classes [begin, end) to hits, in order, using up to threads threads
    // (0: as many as the machine has).
    void Search(int begin, int end, std::vector<SearchHit>& hits, unsigned threads = 0);
    // All hits of the document.
    [[nodiscard]] std::vector<SearchHit> SearchAll(unsigned threads = 0);

    // What matches now in one class name or one property (or, with inside, the property
    // inside its array value that a hit's Inside names), as the document holds it: for
    // results whose rows were edited after they were found. 0 when nothing does.
    [[nodiscard]] unsigned MatchClassName(int classIndex) const;
    [[nodiscard]] unsigned MatchProperty(int classIndex, int row, std::int32_t inside = -1) const;

private:
    struct Worker;
    // What is known of the entries of one list of names, from the query alone.
    struct NameTable {
        std::vector<bool> Matches;       // the entry contains the query
        std::vector<std::uint8_t> Kinds; // the kind of values of the entry as a type name
        std::vector<bool> ValueMayMatch; // values of that type may show the query
    };
    // Where a record's names are looked up: the names as read (a class's properties) or the
    // string table as it is (the properties inside arrays, as the array editor shows them).
    enum class Names { AsRead, Strings };
    struct Record {
        std::uint16_t NameIndex;
        std::uint16_t TypeIndex;
        ByteView Data;
    };
    void SearchRange(Worker& worker, int begin, int end, std::vector<SearchHit>& hits) const;
    void SearchArray(Worker& worker, ByteView value, std::int32_t valueAt, int depth, SearchHit at,
                     std::vector<SearchHit>& hits) const;
    [[nodiscard]] unsigned MatchRecord(Worker& worker, Names names, const Record& record) const;
    [[nodiscard]] bool ValueMatches(Worker& worker, std::string_view typeName, ByteView data) const;
    [[nodiscard]] bool MayHoldMatch(ByteView arrayValue) const;
    [[nodiscard]] const NameTable& TableOf(Names names) const {
        return names == Names::AsRead ? names_ : strings_;
    }
    [[nodiscard]] std::string_view NameIn(Names names, std::uint16_t index) const;
    [[nodiscard]] bool NameMatches(std::uint16_t index) const;
    void FillNameTable(NameTable& table, std::size_t count,
                       const std::function<std::string_view(std::uint16_t)>& nameAt) const;
    void TakeStringTable();
    [[nodiscard]] static int ClassesToSearch(const TemplateDocument& doc);

    const TemplateDocument& doc_;
    SearchQuery query_;
    ValueContext context_;
    TextMatcher matcher_;
    int classCount_;
    bool trueMatches_ = false;
    bool falseMatches_ = false;
    // Per kind: whether a value of that kind may show the query.
    std::array<bool, static_cast<std::size_t>(ValueKind::Other) + 1> kindMayMatch_{};
    // The names as read (class, property and type names).
    NameTable names_;
    // The string table the value texts of string references and the names inside arrays were
    // matched in, and what is known of its entries.
    StringList stringTable_;
    NameTable strings_;
    // The entries a property inside an array can match through (its name, its type, or a
    // value of that type); the array values to decode hold one of them as a 16-bit word. When
    // a value of a type the table does not name may match, every array is decoded.
    std::vector<std::uint16_t> insideWords_;
    bool searchInside_ = false;
    bool anyWordInside_ = false;
    int memoBits_ = 4;
    std::vector<std::unique_ptr<Worker>> workers_;
    mutable std::unique_ptr<Worker> single_; // for MatchProperty
};

} // namespace brenvik
