#pragma once
// Conditions on the results of a search: only classes whose name matches a pattern, and only
// classes or object array elements that have a property of a given name whose value text
// shows a given text ("every item whose Category is Sword"). Patterns and texts match as the
// search's query does (letter case, whole words); names are found letter case ignored, as
// addresses are.

#include "document/document.h"
#include "search/template_search.h"
#include "values/lookup_files.h"
#include "values/value_context.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct WhereCondition {
    std::string Name; // single-byte
    std::string Text;
};

// "NAME=TEXT", split at the first "=" (single-byte); Refusal for a text without one or with
// an empty NAME.
[[nodiscard]] WhereCondition ParseWhereCondition(std::string_view text);

struct SearchConditions {
    std::optional<std::string> InClass; // a pattern for the class name
    std::vector<WhereCondition> Where;  // all must hold
    bool MatchCase = false;
    bool WholeWord = false;

    [[nodiscard]] bool Empty() const { return !InClass && Where.empty(); }
};

// Tells which results of a search of doc meet the conditions. A result's class name must
// match InClass. Each Where condition is looked for from the result outwards: in the element
// holding a property found inside an object array, then in the elements holding that one's
// array, then in the class; the nearest of them that has a property NAME decides, and holds
// when one of its properties NAME shows TEXT. A class name result looks in its class. One
// thread at a time; doc must not change while it is used.
class ConditionFilter {
public:
    ConditionFilter(const TemplateDocument& doc, SearchConditions conditions,
                    const ValueContext& context);
    ~ConditionFilter();
    ConditionFilter(const ConditionFilter&) = delete;
    ConditionFilter& operator=(const ConditionFilter&) = delete;

    [[nodiscard]] bool Accepts(const SearchHit& hit);

private:
    struct Matchers;
    [[nodiscard]] bool ClassNameHolds(int classIndex);
    // Whether the condition holds at the class level: nullopt when the class has no property
    // of that name.
    [[nodiscard]] std::optional<bool> ClassHolds(int classIndex, std::size_t condition);
    [[nodiscard]] std::optional<bool> ElementHolds(const ArrayElementView& element,
                                                   std::size_t condition);
    [[nodiscard]] bool Shows(std::size_t condition, std::string_view type, ByteView value);
    [[nodiscard]] bool Holds(const SearchHit& hit, std::size_t condition);

    const TemplateDocument& doc_;
    SearchConditions conditions_;
    ValueContext context_;
    EnumListCache enumLists_;
    std::unique_ptr<Matchers> matchers_;
    ElementPropertyFinder finder_;
    // What was worked out per class: -1 unknown, else the answer.
    std::vector<signed char> classNameHolds_;
    std::vector<std::vector<signed char>> classHolds_; // per condition: -1 unknown, 2 no such name
};

} // namespace brenvik
