#pragma once
// What differs between two templates, by meaning: header references, string entries,
// classes and properties paired by name, and the opaque runs.

#include "compare/array_diff.h"
#include "document/document.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brenvik {

// Pairs two sequences: by position while the items agree, and across insertions and
// removals along the longest common subsequence. Each entry is (a, b), (a, -1) for an item
// only in the first, (-1, b) for one only in the second, in order. Between two common
// items, as many items of each side as both have are paired by position (an item renamed or
// replaced in place), the rest is inserted or removed.
using Alignment = std::vector<std::pair<int, int>>;
[[nodiscard]] Alignment AlignSequences(int countA, int countB,
                                       const std::function<bool(int, int)>& same);

struct TemplateDiff {
    struct Property {
        int OldClass = -1, NewClass = -1;
        int OldRow = -1, NewRow = -1; // -1: added (no old row) or removed (no new row)
        // For two object arrays of one type that decode: what differs inside them.
        std::optional<std::vector<ArrayChange>> Elements;
    };
    struct Class {
        int OldIndex = -1, NewIndex = -1; // -1: added or removed; both: renamed or new lead word
    };
    struct Run {
        int OldRun = -1, NewRun = -1;
    };
    std::vector<int> Guids;           // 1, 2
    std::vector<std::size_t> Strings; // indices that differ, were added or removed
    std::vector<Class> Classes;
    std::vector<Property> Properties;
    std::vector<Run> Runs;

    [[nodiscard]] bool Same() const {
        return Guids.empty() && Strings.empty() && Classes.empty() && Properties.empty() &&
               Runs.empty();
    }
};

[[nodiscard]] TemplateDiff DiffTemplates(const TemplateDocument& oldDoc,
                                         const TemplateDocument& newDoc);

// The two documents' classes paired by name, as DiffTemplates pairs them.
[[nodiscard]] Alignment AlignClasses(const TemplateDocument& oldDoc,
                                     const TemplateDocument& newDoc);
// Whether the class pair differs as a whole: one side only, another name or lead word.
[[nodiscard]] bool ClassPairDiffers(const TemplateDocument& oldDoc, int oldClass,
                                    const TemplateDocument& newDoc, int newClass);
// Appends what differs between the properties of class oldClass of oldDoc and class newClass
// of newDoc, paired by DiffTemplates, in row order; sameNames is SameNamesAsRead of the two.
// Reads the classes without decoding their rows, so that threads may share two documents that
// do not change meanwhile.
void DiffClassProperties(const TemplateDocument& oldDoc, int oldClass,
                         const TemplateDocument& newDoc, int newClass, bool sameNames,
                         std::vector<TemplateDiff::Property>& properties);

} // namespace brenvik
