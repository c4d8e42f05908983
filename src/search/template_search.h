#pragma once
// Finding a text in a template: in class names, property names, type names and value texts
// as the grid shows them. Names are matched once per string-table entry and looked up by
// index; a value is formatted only when its type can show the query at all, so a search
// reads the records without decoding rows and costs little more than a walk over them.

#include "document/document.h"
#include "values/lookup_files.h"
#include "values/value_context.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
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

// One result, in class and row order: a class whose name matches (Row -1), or a property of
// it, with the fields that matched.
struct SearchHit {
    int ClassIndex = 0;
    int Row = -1;
    unsigned Fields = 0;
    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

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

    // What matches now in one class name or one property, as the document holds it: for
    // results whose rows were edited after they were found. 0 when nothing does.
    [[nodiscard]] unsigned MatchClassName(int classIndex) const;
    [[nodiscard]] unsigned MatchProperty(int classIndex, int row) const;

private:
    struct Worker;
    void SearchRange(Worker& worker, int begin, int end, std::vector<SearchHit>& hits) const;
    [[nodiscard]] unsigned MatchRecord(Worker& worker, const TProperty& property) const;
    [[nodiscard]] bool ValueMatches(Worker& worker, std::string_view typeName, ByteView data) const;
    [[nodiscard]] bool NameMatches(std::uint16_t index) const;
    void TakeStringTable();
    [[nodiscard]] static int ClassesToSearch(const TemplateDocument& doc);

    const TemplateDocument& doc_;
    SearchQuery query_;
    ValueContext context_;
    TextMatcher matcher_;
    int classCount_;
    // Per entry of the names as read (class, property and type names).
    std::vector<bool> nameMatches_;
    // Per type name as read: whether values of that type may show the query, and their kind.
    std::vector<std::uint8_t> typeKinds_;
    std::vector<bool> typeMayMatch_;
    // The string table the value texts of string references were matched in, and per entry.
    StringList strings_;
    std::vector<bool> stringMatches_;
    bool trueMatches_ = false;
    bool falseMatches_ = false;
    int memoBits_ = 4;
    std::vector<std::unique_ptr<Worker>> workers_;
    mutable std::unique_ptr<Worker> single_; // for MatchProperty
};

} // namespace brenvik
