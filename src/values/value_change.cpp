/*
 * Formats both sides of a change through FormatValue, each with its own type name and context, and
 * swaps both texts for hex forms when they would hide the change.
 */
#include "values/value_change.h"

#include "values/value_display.h"

namespace brenvik {

ValueChangeText DescribeValueChange(std::string_view typeName, ByteView oldValue, ByteView newValue,
                                    const ValueContext& context) {
    return DescribeValueChange(typeName, oldValue, context, typeName, newValue, context);
}

ValueChangeText DescribeValueChange(std::string_view oldType, ByteView oldValue,
                                    const ValueContext& oldContext, std::string_view newType,
                                    ByteView newValue, const ValueContext& newContext) {
    ValueChangeText change{FormatValue(oldType, oldValue, oldContext),
                           FormatValue(newType, newValue, newContext)};
    // Equal bytes keep their display texts, even under two type names, and AsHex stays false.
    if (change.Old == change.New && oldValue != newValue)
        change = {HexForm(oldValue), HexForm(newValue), true};
    return change;
}

} // namespace brenvik
