/*
 * Compares two documents from the cheap whole-document fields down to class headers and then
 * single properties, returning text at the first mismatch. Later mismatches therefore stay
 * unreported, and each count is compared before the loop that relies on it.
 */
#pragma once
// Describes the first difference between two documents, for the read-write-read check.

#include "document/document.h"

#include <string>

namespace brenvik::fuzzing {

// Empty when the two documents hold the same content.
[[nodiscard]] inline std::string DocumentDifference(const TemplateDocument& a,
                                                    const TemplateDocument& b) {
    if (a.StringTable != b.StringTable) return "string tables differ";
    if (a.HeaderGuid1 != b.HeaderGuid1)
        return "HeaderGuid1: " + a.HeaderGuid1 + " vs " + b.HeaderGuid1;
    if (a.HeaderGuid2 != b.HeaderGuid2)
        return "HeaderGuid2: " + a.HeaderGuid2 + " vs " + b.HeaderGuid2;
    if (a.StringTableOffset != b.StringTableOffset)
        return "StringTableOffset: " + std::to_string(a.StringTableOffset) + " vs " +
               std::to_string(b.StringTableOffset);
    if (a.RawChunks != b.RawChunks) return "raw runs differ";
    // The loop below is bounded by a alone, so equal counts keep the index valid for b: with 3
    // headers against 2, i = 2 would read past b's end.
    if (a.ClassHeaders.size() != b.ClassHeaders.size()) return "class counts differ";
    for (std::size_t i = 0; i < a.ClassHeaders.size(); ++i) {
        const auto& x = a.ClassHeaders[i];
        const auto& y = b.ClassHeaders[i];
        if (x.BlockSize != y.BlockSize || x.NameIndex != y.NameIndex || x.LeadWord != y.LeadWord)
            return "class header " + std::to_string(i) + " differs";
    }
    // Rows are counted separately from the headers, since nothing here ties the two counts
    // together.
    if (a.ClassProperties.RowCount() != b.ClassProperties.RowCount()) return "row counts differ";
    for (int i = 0; i < a.ClassProperties.RowCount(); ++i) {
        const auto& x = a.ClassProperties.Row(i);
        const auto& y = b.ClassProperties.Row(i);
        if (x.size() != y.size()) return "class " + std::to_string(i) + ": property counts differ";
        for (std::size_t j = 0; j < x.size(); ++j) {
            const auto& p = x[j];
            const auto& q = y[j];
            // Each name is looked up in its property's own document. Offsets and indices must
            // match too, so an equal value at a shifted position still counts as a difference.
            if (a.NameOf(p) != b.NameOf(q) || a.TypeNameOf(p) != b.TypeNameOf(q) ||
                p.Size() != q.Size() || p.Data() != q.Data() || p.Offset() != q.Offset() ||
                p.NameIndex() != q.NameIndex() || p.TypeIndex() != q.TypeIndex())
                return "class " + std::to_string(i) + ", property " + std::to_string(j) +
                       " differs";
        }
    }
    return {};
}

} // namespace brenvik::fuzzing
