#pragma once
// Every difference between the document and the reference it is compared with, one line
// each, for the editor's Changes... list.

#include "session/change_list.h"

#include <cstddef>
#include <vector>

namespace brenvik {

// Header references first, then the reference's classes that the document lacks, then the
// document's classes in order: a class the reference lacks or that differs as a whole, each
// differing value (inside object arrays each element property by its path, and each element
// one side alone has), the rows one side alone has; then the strings. Original is the
// reference's text. Covers the classes compared so far; at most limit lines, the last of
// them then saying how many more there are.
[[nodiscard]] std::vector<ChangeLine> ListReferenceDifferences(const EditingSession& session,
                                                               const ValueContext& context,
                                                               std::size_t limit = 100000);

// The lines of one row of the document that ListReferenceDifferences would give (none for a
// row that is the same as the reference's).
[[nodiscard]] std::vector<ChangeLine> ListReferenceRowDifferences(const EditingSession& session,
                                                                  int classIndex, int row,
                                                                  const ValueContext& context);

} // namespace brenvik
