#pragma once
// One change of the document as the history keeps it: only the bytes and texts it replaced
// and the ones it put, so that it can be undone and redone exactly.

#include "document/document.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brenvik {

// The class and row a step acted on, so that undoing it can show the place; -1 for none.
struct EditPlace {
    int Class = -1;
    int Row = -1;
};

enum class StepKind {
    Value,         // a property's new bytes (grid, dialogs, Hex Data)
    Revert,        // a property's bytes put back as the file had them
    StringTable,   // the string table edited as a whole
    HeaderGuid,    // GUID1 or GUID2
    SaveAsRenames, // the strings Save as renamed to the new file name
    Merge,         // a merge's values, strings and header references put in at once
    // Values put back as a reference has them, with the strings added for them.
    ReferenceReset,
    // Many values set at once.
    ValuesSet,
};

struct ValueChange {
    int Class = -1;
    int Row = -1;
    Bytes Before;
    Bytes After;
};

// The entries of the string table that differ between two states of it.
struct StringTableChange {
    std::size_t CountBefore = 0;
    std::size_t CountAfter = 0;
    // Entries as they were (below CountBefore) and as they are now (below CountAfter), only
    // where the two differ or exist on one side only.
    std::vector<std::pair<std::size_t, std::string>> Before;
    std::vector<std::pair<std::size_t, std::string>> After;

    [[nodiscard]] bool Empty() const {
        return CountBefore == CountAfter && Before.empty() && After.empty();
    }
};

// The change that turns before into after.
[[nodiscard]] StringTableChange DiffStringTables(const StringList& before, const StringList& after);

struct GuidChange {
    int Which = 1; // 1 or 2
    std::string Before;
    std::string After;
};

struct EditStep {
    StepKind Kind = StepKind::Value;
    EditPlace Place;
    std::vector<ValueChange> Values;
    StringTableChange Strings;
    std::vector<GuidChange> Guids;
    // What the history calls a step of the last three kinds ("merge of 3 mods", "setting of
    // 12 values").
    std::string Name;

    [[nodiscard]] bool Empty() const { return Values.empty() && Strings.Empty() && Guids.empty(); }
    // The bytes and texts the step holds, for the history's memory figure.
    [[nodiscard]] std::size_t HeldBytes() const;
};

// Puts the state after the step into doc (redo), or the state before it (undo). Values are
// replaced through ReplaceValue, so every size field follows.
void ApplyStep(TemplateDocument& doc, const EditStep& step);
void RevertStep(TemplateDocument& doc, const EditStep& step);

} // namespace brenvik
