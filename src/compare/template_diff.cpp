/*
 * Compares two templates and records the differences as indices into both, without copying their
 * contents. GUIDs and strings are compared by position; classes, and the properties within each
 * class pair, are first paired by name through AlignSequences. That function matches the common
 * head and tail, looks for a longest common subsequence in between, and pairs what is left by
 * position. An item without a partner carries -1 on the other side, so code using a pair has to
 * test for that before indexing.
 */
#include "compare/template_diff.h"

#include "compare/template_access.h"
#include "values/type_names.h"

#include <algorithm>
#include <cstdint>

namespace brenvik {

namespace {

// Beyond this many cells the middle part (after the common head and tail) is not searched
// for a common subsequence; its items are paired by position instead.
constexpr std::size_t MaxLcsCells = std::size_t{1} << 22;

// Appends the gap between two common items: paired by position as far as both sides go.
void AppendGap(Alignment& alignment, int a0, int a1, int b0, int b1) {
    // For old items 2 to 4 and new items 2 to 3 this gives (2, 2), (3, 3) and (4, -1).
    const int paired = std::min(a1 - a0, b1 - b0);
    for (int k = 0; k < paired; ++k)
        alignment.emplace_back(a0 + k, b0 + k);
    for (int a = a0 + paired; a < a1; ++a)
        alignment.emplace_back(a, -1);
    for (int b = b0 + paired; b < b1; ++b)
        alignment.emplace_back(-1, b);
}

} // namespace

// The callback may be asked about the same pair several times, while trimming, filling the table
// and walking it, so its answer has to stay the same throughout the call.
Alignment AlignSequences(int countA, int countB, const std::function<bool(int, int)>& same) {
    Alignment alignment;
    int head = 0;
    while (head < countA && head < countB && same(head, head))
        alignment.emplace_back(head, head), ++head;
    // The tail may use only what the head left over, or an item could be paired twice: for "x"
    // against "x x" the head takes the only x and the tail stays 0.
    int tail = 0;
    while (tail < countA - head && tail < countB - head &&
           same(countA - 1 - tail, countB - 1 - tail))
        ++tail;
    const int a0 = head, a1 = countA - tail, b0 = head, b1 = countB - tail;
    const auto n = static_cast<std::size_t>(a1 - a0), m = static_cast<std::size_t>(b1 - b0);

    // An empty side needs no table. The limit is 4194304 cells, which 2047 items on each side just
    // reach, since 2048 * 2048 is that number.
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= MaxLcsCells) {
        // lengths[i][j]: the longest common subsequence of a[i..] and b[j..].
        std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
        // The extra last row and column stay 0 and stand for the end of either sequence.
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
            return lengths[i * (m + 1) + j];
        };
        // Runs backwards because each cell is worked out from the cells after it. Testing before
        // the decrement lets the unsigned counters stop at 0.
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = same(a0 + static_cast<int>(i), b0 + static_cast<int>(j))
                               ? at(i + 1, j + 1) + 1
                               : std::max(at(i + 1, j), at(i, j + 1));
        // gapI and gapJ mark where the items passed over since the last match begin.
        std::size_t i = 0, j = 0, gapI = 0, gapJ = 0;
        while (i < n && j < m) {
            if (same(a0 + static_cast<int>(i), b0 + static_cast<int>(j))) {
                AppendGap(alignment, a0 + static_cast<int>(gapI), a0 + static_cast<int>(i),
                          b0 + static_cast<int>(gapJ), b0 + static_cast<int>(j));
                alignment.emplace_back(a0 + static_cast<int>(i), b0 + static_cast<int>(j));
                gapI = ++i;
                gapJ = ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                // Equal lengths come here as well, so on a tie an item of the first sequence is
                // passed over first.
                ++i;
            } else {
                ++j;
            }
        }
        // Covers what follows the last match, or the whole middle when nothing matched: A B C
        // against A X C pairs B with X here.
        AppendGap(alignment, a0 + static_cast<int>(gapI), a1, b0 + static_cast<int>(gapJ), b1);
    } else {
        AppendGap(alignment, a0, a1, b0, b1);
    }
    // Added last to keep the pairs in order, although the tail was matched before the middle.
    for (int k = 0; k < tail; ++k)
        alignment.emplace_back(a1 + k, b1 + k);
    return alignment;
}

namespace {

// A class property as the diff looks at it: its name and type as the file named them, and
// its value.
struct DiffedRecord {
    std::string_view Name;
    std::string_view Type;
    ByteView Value;
};

// The records are views into doc, so they must not be used after it changes or is gone. A record's
// position in the result is its row number.
std::vector<DiffedRecord> RecordsOf(const TemplateDocument& doc, int classIndex) {
    std::vector<DiffedRecord> records;
    records.reserve(static_cast<std::size_t>(PropertyCount(doc, classIndex)));
    ForEachPropertyOf(doc, classIndex, [&](const TProperty& property) {
        records.push_back({NameOf(doc, property), TypeOf(doc, property), ValueOf(property)});
    });
    return records;
}

} // namespace

// Compares the texts of the names, so classes still pair when the two string tables are ordered
// differently.
Alignment AlignClasses(const TemplateDocument& oldDoc, const TemplateDocument& newDoc) {
    return AlignSequences(ClassCount(oldDoc), ClassCount(newDoc), [&](int a, int b) {
        return ClassNameOf(oldDoc, a) == ClassNameOf(newDoc, b);
    });
}

bool ClassPairDiffers(const TemplateDocument& oldDoc, int oldClass, const TemplateDocument& newDoc,
                      int newClass) {
    // The tests for -1 come first, so a missing class is never looked up.
    return oldClass < 0 || newClass < 0 ||
           ClassNameOf(oldDoc, oldClass) != ClassNameOf(newDoc, newClass) ||
           ClassLeadWord(oldDoc, oldClass) != ClassLeadWord(newDoc, newClass);
}

void DiffClassProperties(const TemplateDocument& oldDoc, int a, const TemplateDocument& newDoc,
                         int b, bool sameNames, std::vector<TemplateDiff::Property>& properties) {
    // Equal record bytes prove equal indices only; sameNames is what makes those indices mean the
    // same names.
    if (sameNames && SameRecordsAsRead(oldDoc, a, newDoc, b)) return;
    const std::vector<DiffedRecord> oldRecords = RecordsOf(oldDoc, a);
    const std::vector<DiffedRecord> newRecords = RecordsOf(newDoc, b);
    // Only names decide the pairing, so a property whose type changed is reported as one changed
    // pair, not as a removal and an addition.
    const Alignment rows = AlignSequences(static_cast<int>(oldRecords.size()),
                                          static_cast<int>(newRecords.size()), [&](int p, int q) {
                                              return oldRecords[static_cast<std::size_t>(p)].Name ==
                                                     newRecords[static_cast<std::size_t>(q)].Name;
                                          });
    for (const auto& [p, q] : rows) {
        TemplateDiff::Property changed{a, b, p, q, std::nullopt};
        if (p >= 0 && q >= 0) {
            const DiffedRecord& x = oldRecords[static_cast<std::size_t>(p)];
            const DiffedRecord& y = newRecords[static_cast<std::size_t>(q)];
            const bool sameType = x.Type == y.Type;
            // The name is tested again because pairs made by position may have different names.
            // Values are compared as bytes, so a reference to an entry whose text was edited
            // counts as equal; that edit shows in Strings.
            if (x.Name == y.Name && sameType && x.Value == y.Value) continue;
            // Each side brings its own string table, since indices inside the elements refer to
            // their own document.
            if (sameType && IsObjectArrayType(x.Type))
                changed.Elements =
                    DiffObjectArrays({x.Value, &StringsOf(oldDoc)}, {y.Value, &StringsOf(newDoc)});
        }
        properties.push_back(std::move(changed));
    }
}

TemplateDiff DiffTemplates(const TemplateDocument& oldDoc, const TemplateDocument& newDoc) {
    TemplateDiff diff;
    for (int which : {1, 2})
        if (HeaderGuidOf(oldDoc, which) != HeaderGuidOf(newDoc, which)) diff.Guids.push_back(which);

    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    // Entries are compared by index without alignment: a, b against x, a, b lists 0, 1 and 2.
    for (std::size_t k = 0; k < std::max(oldStrings.size(), newStrings.size()); ++k)
        if (k >= oldStrings.size() || k >= newStrings.size() || oldStrings[k] != newStrings[k])
            diff.Strings.push_back(k);

    // The run number is looked up in each document separately, because added or removed classes
    // shift the later runs.
    auto compareRuns = [&](RunRef oldRef, RunRef newRef) {
        const int oldRun = RunIndexOf(oldDoc, oldRef), newRun = RunIndexOf(newDoc, newRef);
        if (RunBytes(oldDoc, oldRun) != RunBytes(newDoc, newRun))
            diff.Runs.push_back({oldRun, newRun});
    };
    for (RunPlace place : {RunPlace::AfterFixedFields, RunPlace::AfterGuid1, RunPlace::AfterGuid2})
        compareRuns({place}, {place});

    const bool sameNames = SameNamesAsRead(oldDoc, newDoc);
    for (const auto& [a, b] : AlignClasses(oldDoc, newDoc)) {
        if (ClassPairDiffers(oldDoc, a, newDoc, b)) diff.Classes.push_back({a, b});
        // A class on one side only is listed as a whole; its properties and runs are not listed
        // separately.
        if (a < 0 || b < 0) continue;
        compareRuns({RunPlace::ClassLeadIn, a}, {RunPlace::ClassLeadIn, b});
        DiffClassProperties(oldDoc, a, newDoc, b, sameNames, diff.Properties);
        compareRuns({RunPlace::ClassTail, a}, {RunPlace::ClassTail, b});
    }
    compareRuns({RunPlace::BeforeStrings}, {RunPlace::BeforeStrings});
    compareRuns({RunPlace::AfterStrings}, {RunPlace::AfterStrings});
    return diff;
}

} // namespace brenvik
