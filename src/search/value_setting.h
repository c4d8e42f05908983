#pragma once
// Setting many values at once: an expression (=TEXT, +N, -N, *N, /N) applied to every value
// a search found, checked whole before anything changes, then given as the document's new
// values or as an edits file. tple find --set and the editor's "Set values..." share it.
//
// Only values of the types the grid takes text for (int, long, float, bool, enum) are set,
// inside object arrays too; class names and values of other types are passed over and
// counted. Numbers are computed in double precision. An int or long result is rounded to the
// nearest whole number (halves away from zero) and refused outside its range (int: signed 32
// bits; long: 0 to 4294967295, as the grid shows it); a float result is entered as its
// shortest exact text is, so that it is stored as typing that text would store it. Division
// by zero, a text entry refuses, an operator on a bool or enum value, and a number that is no
// number (NAN, INF) are refused with their place.

#include "compare/array_diff.h"
#include "document/document.h"
#include "search/template_search.h"
#include "values/value_context.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct SetExpression {
    enum class Kind { Text, Add, Subtract, Multiply, Divide };
    Kind What = Kind::Text;
    std::string Text;  // Kind::Text: what is typed into each value (single-byte)
    double Number = 0; // the operators' N
};

// "=TEXT" (TEXT single-byte), "+N", "-N", "*N" or "/N", N a decimal number written with a full
// stop whatever the locale ("1.5", "-2", "2.5e3"). Throws Refusal saying what to write.
[[nodiscard]] SetExpression ParseSetExpression(std::string_view expression);

// What expression makes of value, a value of type (one the grid takes text for); =TEXT is
// entered with context's decimal separator. Throws Refusal (or the entry's ConversionError)
// saying why it cannot.
[[nodiscard]] Bytes ApplySetExpression(const SetExpression& expression, std::string_view type,
                                       ByteView value, const ValueContext& context);

// One value the expression changes.
struct ValueToSet {
    int Class = -1;
    int Row = -1;
    std::vector<ArrayLevel> Where; // inside the object array of that row; empty for the row's own
    // class 3 "gCSword", Damage (int) / ..., Stock[1].Price (float): names and types escaped
    // as the listings escape them.
    std::string Place;
    std::string Type;
    Bytes Before;
    Bytes After;
    // A text that gives After when entered with the full stop, as short as it can be ("0.3"
    // rather than the float's display text), for the edits file; empty when there is none.
    std::string Text;
};

struct ValueSettingPlan {
    std::vector<ValueToSet> Changes; // in the order of the results
    std::size_t Unchanged = 0;       // values the expression leaves as they are
    std::size_t ClassNames = 0;      // results that are class names
    std::size_t OtherTypes = 0;      // results whose type takes no text
    // "PLACE: why" (single-byte, Place as above), one per value refused; when any, nothing is
    // to be set.
    std::vector<std::string> Refusals;

    [[nodiscard]] bool Refused() const { return !Refusals.empty(); }
};

// What setting expression on the values of hits (results of a search of doc, in order) comes
// to; doc is not changed. context: the document's string table, data folders and decimal
// separator.
[[nodiscard]] ValueSettingPlan PlanValueSetting(const TemplateDocument& doc,
                                                const std::vector<SearchHit>& hits,
                                                const SetExpression& expression,
                                                const ValueContext& context);

// The new value of each class property the plan changes, in class and row order: the
// changes inside one object array value made to it together.
struct PlannedValue {
    int Class = -1;
    int Row = -1;
    Bytes Value;
};
[[nodiscard]] std::vector<PlannedValue> PlannedValues(const TemplateDocument& doc,
                                                      const ValueSettingPlan& plan);

// The edits file that sets the plan's values in doc (see ValueLinesWriter).
[[nodiscard]] std::string PlannedEdits(const TemplateDocument& doc, const ValueSettingPlan& plan,
                                       const ValueContext& context);

} // namespace brenvik
