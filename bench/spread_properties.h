#pragma once
// The properties the benchmarks of editing change: int properties spread evenly over a whole
// template, so that every part of a large file is touched.

#include "document/document.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace brenvik::bench {

// count (class, row) pairs of int properties of 4 bytes, evenly spread over all of them;
// fewer when the document has none.
inline std::vector<std::pair<int, int>> SpreadIntProperties(const TemplateDocument& doc,
                                                            std::size_t count) {
    std::vector<std::pair<int, int>> all;
    for (int c = 0; c < doc.ClassProperties.RowCount(); ++c) {
        int row = 0;
        doc.ClassProperties.ForEachInRow(c, [&](const TProperty& property) {
            if (doc.TypeNameOf(property) == "int" && property.Data().size() == 4)
                all.emplace_back(c, row);
            ++row;
        });
    }
    std::vector<std::pair<int, int>> picked;
    if (all.empty()) return picked;
    for (std::size_t k = 0; k < count; ++k)
        picked.push_back(all[k * all.size() / count]);
    return picked;
}

} // namespace brenvik::bench
