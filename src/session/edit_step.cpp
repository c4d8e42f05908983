/*
 * Moves a document between the states before and after one recorded step. DiffStringTables makes
 * the string part of a step, ApplyStep puts in the After sides, and RevertStep puts back the
 * Before sides in the opposite order. Changes are stored by position, so a step fits just the
 * state it was recorded against, and steps must be applied and reverted in sequence.
 */
#include "session/edit_step.h"

#include <algorithm>

namespace brenvik {

namespace {

void PutValue(TemplateDocument& doc, const ValueChange& change, const Bytes& bytes) {
    doc.ReplaceValue(change.Class, doc.ClassProperties.Item(change.Class, change.Row), bytes);
}

void PutStrings(StringList& table, std::size_t count,
                const std::vector<std::pair<std::size_t, std::string>>& entries) {
    // The size is set first so that added entries have a slot to go into. Each index must be below
    // count.
    table.resize(count);
    for (const auto& [index, text] : entries)
        table[index] = text;
}

void PutGuid(TemplateDocument& doc, int which, const std::string& text) {
    (which == 1 ? doc.HeaderGuid1 : doc.HeaderGuid2) = text;
}

} // namespace

StringTableChange DiffStringTables(const StringList& before, const StringList& after) {
    StringTableChange change;
    change.CountBefore = before.size();
    change.CountAfter = after.size();
    // From "a", "b", "c" to "a", "x" the counts are 3 and 2, Before holds (1, "b") and (2, "c"),
    // and After holds (1, "x").
    const std::size_t both = std::min(before.size(), after.size());
    for (std::size_t k = 0; k < both; ++k)
        if (before[k] != after[k]) {
            change.Before.emplace_back(k, before[k]);
            change.After.emplace_back(k, after[k]);
        }
    for (std::size_t k = both; k < before.size(); ++k)
        change.Before.emplace_back(k, before[k]);
    for (std::size_t k = both; k < after.size(); ++k)
        change.After.emplace_back(k, after[k]);
    return change;
}

// Counts the lengths of the contents, not the room the containers themselves take.
std::size_t EditStep::HeldBytes() const {
    std::size_t bytes = 0;
    for (const ValueChange& change : Values)
        bytes += change.Before.size() + change.After.size();
    for (const auto& entries : {&Strings.Before, &Strings.After})
        for (const auto& entry : *entries)
            bytes += entry.second.size();
    for (const GuidChange& change : Guids)
        bytes += change.Before.size() + change.After.size();
    return bytes;
}

void ApplyStep(TemplateDocument& doc, const EditStep& step) {
    for (const ValueChange& change : step.Values)
        PutValue(doc, change, change.After);
    // The test is essential: a step without a string change has counts of 0, and PutStrings would
    // empty the table.
    if (!step.Strings.Empty())
        PutStrings(doc.StringTable, step.Strings.CountAfter, step.Strings.After);
    for (const GuidChange& change : step.Guids)
        PutGuid(doc, change.Which, change.After);
}

// Going backwards matters when a step changes one place twice: the Before of the first change is
// then put last and stands.
void RevertStep(TemplateDocument& doc, const EditStep& step) {
    for (auto change = step.Guids.rbegin(); change != step.Guids.rend(); ++change)
        PutGuid(doc, change->Which, change->Before);
    if (!step.Strings.Empty())
        PutStrings(doc.StringTable, step.Strings.CountBefore, step.Strings.Before);
    for (auto change = step.Values.rbegin(); change != step.Values.rend(); ++change)
        PutValue(doc, *change, change->Before);
}

} // namespace brenvik
