/*
 * Parses a set expression, applies it to the bytes of the values a search found, and turns the
 * outcome into new property bytes or the text of an edits file. An operator decodes the old bytes,
 * computes in double, writes the result as text and encodes that through EncodeTypedText, the
 * route =TEXT takes too, so both obey the same entry rules. The planner sorts each hit into one
 * outcome of the plan and leaves the document alone. PlannedValues and PlannedEdits do not look at
 * the plan's refusals, so a caller has to test Refused() before using them.
 */
#include "search/value_setting.h"

#include "compare/edits_file.h"
#include "compare/element_edits.h"
#include "compare/element_path.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "values/listing_text.h"
#include "values/type_names.h"
#include "values/value_entry.h"

#include <charconv>
#include <cmath>
#include <map>

namespace brenvik {

namespace {

constexpr const char* ExpressionHelp =
    "write =TEXT (the text every value takes), or +N, -N, *N or /N with N a number written "
    "with a full stop";

// A plain range test does not depend on the locale and accepts a negative char, for which
// std::isdigit is undefined.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number with a full stop: an optional sign, digits with at most one full stop
// among or after them, an optional exponent.
bool IsDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    bool stop = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            digits = true;
        else if (text[i] == '.' && !stop)
            stop = true;
        else
            break;
    }
    // At least one digit is required, before or after the stop: "5." and ".5" pass, a lone "." or
    // "-" does not.
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        // An exponent mark must be followed by a digit, so "1e" and "1e+" fail.
        if (i == exponent) return false;
    }
    // Leftover characters fail the whole text: "1.2.3" stops at its second full stop and "1,5" at
    // the comma.
    return i == text.size();
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The shortest text that gives number back when read as a double.
std::string ShortestText(double number) {
    // The shortest form of a double takes at most 24 characters, so the error code of to_chars
    // needs no look.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    return std::string(text, end);
}

// A result as a message shows it: in plain digits unless it is very large.
std::string ResultText(double number) {
    // Written as a negated "less than" so that NAN, which fails every comparison, takes this
    // branch along with the infinities.
    if (!(std::fabs(number) < 1e16)) return ShortestText(number);
    // Fixed notation fits here because WholeNumberText, the one caller, passes only results
    // outside an int or long range: these are at least 0.5 in size, so no long run of zeros
    // follows the point.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

double Computed(const SetExpression& expression, double value) {
    switch (expression.What) {
    case SetExpression::Kind::Add:
        return value + expression.Number;
    case SetExpression::Kind::Subtract:
        return value - expression.Number;
    case SetExpression::Kind::Multiply:
        return value * expression.Number;
    case SetExpression::Kind::Divide:
        // Also true for -0. Without this test a division would go on with an infinity or NAN and
        // be refused later for a misleading reason.
        if (expression.Number == 0) throw Refusal("division by zero");
        return value / expression.Number;
    case SetExpression::Kind::Text:
        break;
    }
    return value;
}

// A whole-number result rounded, halves away from zero, and checked against the range.
std::string WholeNumberText(double result, long long lowest, long long highest, const char* kind) {
    // Rounding comes before the range test, so for an int 2147483647.4 becomes 2147483647 and
    // passes, while 2147483647.5 becomes 2147483648 and is refused.
    const double rounded = std::round(result);
    // This must stay ahead of the cast below, since converting NAN or a double beyond long long is
    // undefined. The limits in use are 32-bit numbers, which a double holds exactly.
    if (!std::isfinite(rounded) || rounded < static_cast<double>(lowest) ||
        rounded > static_cast<double>(highest))
        throw Refusal("the result " + ResultText(result) + " is outside the range of " + kind +
                      " (" + std::to_string(lowest) + " to " + std::to_string(highest) + ")");
    // Going through long long also drops a negative zero: for a long, -0.4 rounds to -0, is not
    // below 0, and comes out as "0".
    return std::to_string(static_cast<long long>(rounded));
}

} // namespace

SetExpression ParseSetExpression(std::string_view expression) {
    // front() and substr(1) below need at least one character.
    if (expression.empty())
        throw Refusal(std::string("The expression is empty: ") + ExpressionHelp);
    SetExpression parsed;
    const char op = expression.front();
    const std::string_view rest = expression.substr(1);
    switch (op) {
    // The rest is kept as it stands and judged only when applied to a type: "==5" gives the text
    // "=5", and "=" alone gives an empty text.
    case '=':
        parsed.What = SetExpression::Kind::Text;
        parsed.Text = std::string(rest);
        return parsed;
    case '+':
        parsed.What = SetExpression::Kind::Add;
        break;
    case '-':
        parsed.What = SetExpression::Kind::Subtract;
        break;
    case '*':
        parsed.What = SetExpression::Kind::Multiply;
        break;
    case '/':
        parsed.What = SetExpression::Kind::Divide;
        break;
    default:
        throw Refusal(Quoted(expression) + " is no expression: " + ExpressionHelp);
    }
    std::string_view number = rest;
    // from_chars takes a minus but no plus, so "++2" has its second plus removed here. Testing the
    // whole number first ensures that front() has a character to read and that "+-2" is not cut
    // down to "-2".
    if (IsDecimalNumber(number) && number.front() == '+') number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // IsDecimalNumber keeps out "inf" and "nan", which from_chars would accept, as well as an
    // empty operand. The error code catches numbers beyond a double, such as 1e999.
    if (!IsDecimalNumber(rest) || error != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(value))
        throw Refusal(Quoted(rest) + " is not a number the expression " + Quoted(expression) +
                      " can take: " + ExpressionHelp);
    parsed.Number = value;
    return parsed;
}

Bytes ApplySetExpression(const SetExpression& expression, std::string_view type, ByteView value,
                         const ValueContext& context) {
    // Typed text replaces the value outright, so the old bytes are not decoded, and a value
    // holding NAN can still be set this way.
    if (expression.What == SetExpression::Kind::Text) {
        std::optional<Bytes> entered =
            EncodeTypedText(type, expression.Text, context.DecimalSeparator);
        if (!entered) throw Refusal("a value of type " + std::string(type) + " takes no text");
        return std::move(*entered);
    }
    std::string text;
    switch (KindOfType(type)) {
    case ValueKind::Int:
        text = WholeNumberText(Computed(expression, ReadI32(value)), -2147483648LL, 2147483647LL,
                               "an int");
        break;
    case ValueKind::Long:
        // Read as unsigned, so bytes FF FF FF FF count as 4294967295. Adding 1 to that, or
        // subtracting 1 from 0, is refused rather than wrapped round.
        text = WholeNumberText(Computed(expression, ReadU32(value)), 0, 4294967295LL, "a long");
        break;
    case ValueKind::Float: {
        const float number = ReadFloat(value);
        // Tested before computing, so the message names the old value as the cause and not the
        // result.
        if (!std::isfinite(number))
            throw Refusal("the value " + std::string(std::isnan(number) ? "NAN" : "INF") +
                          " is no number to compute with");
        const double result = Computed(expression, number);
        // Catches only what overflows a double. A finite result too large for a float goes on to
        // the encoding at the end.
        if (!std::isfinite(result)) throw Refusal("the result is outside the range of a float");
        // The double's own digits are passed on, and the encoding rounds them to a float: 0.1
        // times 3 gives about 0.30000000447, which is stored as the float nearest 0.3.
        text = ShortestText(result);
        break;
    }
    case ValueKind::Bool:
    case ValueKind::Enum:
        throw Refusal(std::string("an operator cannot change ") +
                      (KindOfType(type) == ValueKind::Bool ? "a bool" : "an enum") +
                      " value: give it =TEXT");
    default:
        throw Refusal("a value of type " + std::string(type) + " takes no number");
    }
    // Entered as typing the text would enter it ("Floating point overflow" beyond a float).
    return *EncodeTypedText(type, text, '.');
}

namespace {

// The shortest text of a value the expression made: a float's shortest exact text, typed
// text as it was typed, a number's digits.
std::string ShortText(const SetExpression& expression, std::string_view type, ByteView value) {
    if (expression.What == SetExpression::Kind::Text) return expression.Text;
    switch (KindOfType(type)) {
    case ValueKind::Int:
        return std::to_string(ReadI32(value));
    case ValueKind::Long:
        return std::to_string(ReadU32(value));
    // Read back from the stored bytes and formatted as a float, so the example of 0.1 times 3
    // yields "0.3" and not the longer digits of the double.
    case ValueKind::Float: {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, ReadFloat(value)).ptr;
        return std::string(text, end);
    }
    default:
        return {};
    }
}

class Planner {
public:
    // doc, expression and context are held by reference and have to outlive the planner.
    Planner(const TemplateDocument& doc, const SetExpression& expression,
            const ValueContext& context)
        : doc_(doc), expression_(expression), context_(context), elements_(doc.StringTable) {}

    void Take(const SearchHit& hit) {
        // A negative row marks a hit on the class name, which has no property to look up below.
        if (hit.Row < 0) {
            ++plan_.ClassNames;
            return;
        }
        const TProperty& property = doc_.ClassProperties.Item(hit.ClassIndex, hit.Row);
        const std::string className(doc_.ReadName(
            doc_.ClassHeaders.at(static_cast<std::size_t>(hit.ClassIndex)).NameIndex));
        ValueToSet value;
        value.Class = hit.ClassIndex;
        value.Row = hit.Row;
        ByteView bytes;
        std::string name;
        // A negative Inside means the row's own value; otherwise it tells the finder which element
        // property of the row's array was hit.
        if (hit.Inside < 0) {
            value.Type = doc_.TypeNameOf(property);
            bytes = property.Data();
            name = EscapeText(doc_.NameOf(property));
        } else {
            std::optional<ElementPropertyPlace> place = elements_.Find(property.Data(), hit.Inside);
            if (!place) {
                ++plan_.OtherTypes;
                return;
            }
            // The property's name is put in as the base here, so the path reads like
            // "Stock[1].Price".
            place->Path.Base = PathName(doc_.NameOf(property));
            name = ElementPathText(place->Path);
            // Filled only for hits inside an array; PlannedValues and PlannedEdits tell the two
            // cases apart by whether it is empty.
            value.Where = place->Levels;
            value.Type = doc_.StringOrEmpty(place->TypeIndex);
            bytes = place->Value;
        }
        // Tested before the expression is applied, so such a value is counted and does not become
        // a refusal that blocks the whole plan.
        if (!IsGridEditable(value.Type)) {
            ++plan_.OtherTypes;
            return;
        }
        value.Place = "class " + std::to_string(hit.ClassIndex) + " \"" + EscapeText(className) +
                      "\", " + name + " (" + EscapeText(value.Type) + ")";
        // A failure is noted with its place and the next hit still gets its turn, so one plan can
        // report many refusals.
        try {
            value.After = ApplySetExpression(expression_, value.Type, bytes, context_);
        } catch (const Error& error) {
            plan_.Refusals.push_back(value.Place + ": " + error.what());
            return;
        }
        // Compares stored bytes, not numbers: an int 1 times 1.2 is 1.2, rounds to 1 and counts as
        // unchanged.
        if (value.After == bytes) {
            ++plan_.Unchanged;
            return;
        }
        value.Text = ShortText(expression_, value.Type, value.After);
        value.Before = Bytes(bytes);
        plan_.Changes.push_back(std::move(value));
    }

    // Moves the plan out, so it is called once, after the last hit.
    ValueSettingPlan Take() { return std::move(plan_); }

private:
    const TemplateDocument& doc_;
    const SetExpression& expression_;
    const ValueContext& context_;
    ElementPropertyFinder elements_;
    ValueSettingPlan plan_;
};

} // namespace

ValueSettingPlan PlanValueSetting(const TemplateDocument& doc, const std::vector<SearchHit>& hits,
                                  const SetExpression& expression, const ValueContext& context) {
    Planner planner(doc, expression, context);
    // Each result is computed from the document's value, not from an earlier result, so a row
    // named twice under +1 still goes up by 1.
    for (const SearchHit& hit : hits)
        planner.Take(hit);
    return planner.Take();
}

std::vector<PlannedValue> PlannedValues(const TemplateDocument& doc, const ValueSettingPlan& plan) {
    // The ordered maps give the class and row order of the result and bring changes to one row
    // together.
    std::map<std::pair<int, int>, Bytes> whole;
    std::map<std::pair<int, int>, ArrayEdits> inside;
    for (const ValueToSet& value : plan.Changes) {
        if (value.Where.empty())
            whole[{value.Class, value.Row}] = value.After;
        else
            inside[{value.Class, value.Row}].SetValue(value.Where, value.After);
    }
    // All edits of one array are applied in a single pass to the document's bytes. New prices for
    // Stock[0] and Stock[1] thus end up in one value, where separate passes would each lose the
    // other's change. doc must still be as it was when planned.
    for (auto& [place, edits] : inside)
        whole[place] = edits.ApplyTo(doc.ClassProperties.Item(place.first, place.second).Data());
    std::vector<PlannedValue> values;
    values.reserve(whole.size());
    for (auto& [place, bytes] : whole)
        values.push_back({place.first, place.second, std::move(bytes)});
    return values;
}

std::string PlannedEdits(const TemplateDocument& doc, const ValueSettingPlan& plan,
                         const ValueContext& context) {
    ValueLinesWriter lines(doc, context);
    // Follows the order of the results and writes each element change by itself, without merging
    // by row as PlannedValues does.
    for (const ValueToSet& value : plan.Changes) {
        if (value.Where.empty())
            lines.SetValue(value.Class, value.Row, value.After, value.Text);
        else
            lines.SetElementValue(value.Class, value.Row, value.Where, value.After, value.Text);
    }
    return lines.Text();
}

} // namespace brenvik
