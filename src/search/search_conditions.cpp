/*
 * Filters search hits by a pattern for the class name and by NAME=TEXT conditions on property
 * values. Accepts checks the class name first, then each condition, and stops at the first that
 * fails. Values are compared as the text FormatValue gives them, through matchers built once in
 * the constructor. Answers that depend on the class alone are kept per class index, so further
 * hits in that class reuse them; answers for array elements are worked out for each hit.
 */
#include "search/search_conditions.h"

#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/text.h"
#include "values/value_display.h"

namespace brenvik {

namespace {

// The cached answers are 0 for no and 1 for yes, so these two markers must stay clear of both.
constexpr signed char Unknown = -1;
constexpr signed char NoSuchName = 2;

TextMatcher MatcherFor(std::string text, const SearchConditions& conditions, char separator) {
    SearchQuery query;
    query.Text = std::move(text);
    query.MatchCase = conditions.MatchCase;
    query.WholeWord = conditions.WholeWord;
    return TextMatcher(query, separator);
}

} // namespace

WhereCondition ParseWhereCondition(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw Refusal("'" + std::string(text) +
                      "' is no condition: write NAME=TEXT, the name of a property and the text "
                      "its value shows");
    // Only the first "=" splits: "A=B=C" gives the name "A" and the text "B=C".
    return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

struct ConditionFilter::Matchers {
    std::optional<TextMatcher> InClass;
    std::vector<TextMatcher> Where;
};

ConditionFilter::ConditionFilter(const TemplateDocument& doc, SearchConditions conditions,
                                 const ValueContext& context)
    : doc_(doc), conditions_(std::move(conditions)), context_(context),
      enumLists_(context.DataFolders), matchers_(std::make_unique<Matchers>()),
      finder_(doc.StringTable) {
    // The copied context is pointed at the document's string table and at this filter's own enum
    // list cache, so doc must outlive the filter.
    context_.StringTable = &doc.StringTable;
    context_.EnumLists = &enumLists_;
    if (conditions_.InClass)
        matchers_->InClass =
            MatcherFor(*conditions_.InClass, conditions_, context.DecimalSeparator);
    for (const WhereCondition& condition : conditions_.Where)
        matchers_->Where.push_back(
            MatcherFor(condition.Text, conditions_, context.DecimalSeparator));
    const auto classes = static_cast<std::size_t>(doc.ClassProperties.RowCount());
    // Stays empty without InClass, and ClassNameHolds indexes it with at(), so Accepts tests for
    // the matcher before calling it.
    if (matchers_->InClass) classNameHolds_.assign(classes, Unknown);
    classHolds_.assign(conditions_.Where.size(), std::vector<signed char>(classes, Unknown));
}

ConditionFilter::~ConditionFilter() = default;

bool ConditionFilter::Accepts(const SearchHit& hit) {
    if (conditions_.Empty()) return true;
    if (matchers_->InClass && !ClassNameHolds(hit.ClassIndex)) return false;
    for (std::size_t k = 0; k < conditions_.Where.size(); ++k)
        if (!Holds(hit, k)) return false;
    return true;
}

bool ConditionFilter::ClassNameHolds(int classIndex) {
    signed char& known = classNameHolds_.at(static_cast<std::size_t>(classIndex));
    if (known == Unknown)
        known = matchers_->InClass->Matches(
            doc_.ReadName(doc_.ClassHeaders.at(static_cast<std::size_t>(classIndex)).NameIndex));
    return known == 1;
}

bool ConditionFilter::Shows(std::size_t condition, std::string_view type, ByteView value) {
    std::string text;
    try {
        text = FormatValue(type, value, context_);
    } catch (const Error&) {
        // An enum list that cannot be read: the value shows as it does without one.
        ValueContext plain = context_;
        // Only the local copy loses its lists; context_ keeps them for the next value.
        plain.EnumLists = nullptr;
        plain.DataFolders = DataSearchPath();
        text = FormatValue(type, value, plain);
    }
    return matchers_->Where[condition].Matches(text);
}

std::optional<bool> ConditionFilter::ClassHolds(int classIndex, std::size_t condition) {
    signed char& known = classHolds_[condition].at(static_cast<std::size_t>(classIndex));
    if (known == Unknown) {
        known = NoSuchName;
        const std::string& name = conditions_.Where[condition].Name;
        doc_.ClassProperties.ForEachInRow(classIndex, [&](const TProperty& property) {
            // A yes is final, but a no can still be raised by a later property of the same name.
            // With values "Axe" and "Sword" and the text "Sword", known goes from 2 to 0 to 1.
            if (known == 1 || !SameText(doc_.NameOf(property), name)) return;
            known = Shows(condition, doc_.TypeNameOf(property), property.Data()) ? 1 : 0;
        });
    }
    if (known == NoSuchName) return std::nullopt;
    return known == 1;
}

// No property of that name gives nullopt rather than false, which lets Holds go on to the next
// element outwards.
std::optional<bool> ConditionFilter::ElementHolds(const ArrayElementView& element,
                                                  std::size_t condition) {
    auto text = [&](std::uint16_t index) -> const std::string& {
        return doc_.StringOrEmpty(index);
    };
    std::optional<bool> holds;
    for (const ArrayPropertyView& property : element.Properties) {
        if (!SameText(text(property.NameIndex()), conditions_.Where[condition].Name)) continue;
        if (Shows(condition, text(property.TypeIndex()), property.Value())) return true;
        holds = false;
    }
    return holds;
}

// The nearest level that has the name decides, even with a no: if the element shows "Axe" and its
// class "Sword", a condition for "Sword" fails.
bool ConditionFilter::Holds(const SearchHit& hit, std::size_t condition) {
    if (hit.Row >= 0 && hit.Inside >= 0) {
        // The elements that hold the property, outermost first.
        const ByteView rowValue = doc_.ClassProperties.Item(hit.ClassIndex, hit.Row).Data();
        // Walked in reverse to start at the innermost element. The holders point into views
        // finder_ keeps, so they are used before its next Find.
        if (const auto place = finder_.Find(rowValue, hit.Inside))
            for (auto element = place->Holders.rbegin(); element != place->Holders.rend();
                 ++element)
                if (const std::optional<bool> holds = ElementHolds(**element, condition))
                    return *holds;
    }
    // Reached when no element has the name or the hit is not inside an array; a class without it
    // as well fails the condition.
    return ClassHolds(hit.ClassIndex, condition).value_or(false);
}

} // namespace brenvik
