#pragma once
// Edits files: the lines `tple apply` takes and `tple diff --edits` writes.
//
//   CLASS<TAB>PROPERTY<TAB>TEXT                 TEXT typed into the property as in the grid
//   @text<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>TEXT   the same, with the type checked
//   @hex<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX     the property's new bytes
//   @string<TAB>INDEX<TAB>TEXT                  string entry INDEX (the count itself appends)
//   @string-count<TAB>COUNT                     drops the string entries from COUNT on
//   @guid1<TAB>TEXT, @guid2<TAB>TEXT             a header reference, as {...}:N
//
// CLASS is an index, a name (the first match, letter case ignored) or NAME#N, the N-th class
// of that name counted from 1; PROPERTY likewise (a row from 0, a name, NAME#N). In the
// lines that begin with "@", names, types and texts are escaped as in the listings (\t, \n,
// \r, \0, \xNN, \\) and TEXT is entered with "." as the decimal separator, so that a patch
// reads the same everywhere; an empty TYPE is not checked. The first form is the one tple
// has always taken: its fields are not escaped and floats follow the decimal separator of
// the settings. The content is UTF-8; texts are entered as single-byte text.
// Every address is resolved against the file as it was read, before any line is applied.

#include "compare/value_settings.h"
#include "document/document.h"

#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct EditsResult {
    int Lines = 0;                     // edit lines (comments and empty lines not counted)
    std::vector<std::string> Failures; // "line N: why" (UTF-8); when any, nothing was changed
};

// Applies content (the edits file's bytes) to doc, all or nothing.
[[nodiscard]] EditsResult ApplyEdits(TemplateDocument& doc, std::string_view content,
                                     const ValueSettings& settings);

// The edits that turn oldDoc into newDoc, checked by applying them to a copy of oldDoc.
// Throws a Refusal saying why when the two differ in structure.
[[nodiscard]] std::string MakeEdits(const TemplateDocument& oldDoc, const TemplateDocument& newDoc,
                                    const ValueSettings& settings);

} // namespace brenvik
