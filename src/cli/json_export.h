#pragma once
// The lossless JSON form of a template (tple export / tple import).
//
// In file order: {"tpleExport": 1, "headerWord", "afterFixedFields" (hex), "guid1",
// "afterGuid1" (hex), "guid2", "afterGuid2" (hex), "classes": [{"name", "nameIndex",
// "leadWord", "leadIn" (hex), "properties": [{"name", "type", "nameIndex", "typeIndex",
// "word", "hex", "text", "sum"}], "tail" (hex)}], "beforeStrings" (hex), "sectionByte",
// "strings": [texts], "trailing" (hex)}. Names and types are shown for reading; the indices
// are what is written. "sum" fingerprints the exported hex and text, so that import can tell
// which of the two a user changed.

#include "tool.h"

#include <string>

namespace brenvik::cli {

// Streams the export of the complete template at path (file.Path) to out.
void ExportTemplate(Output& out, const LoadedTemplate& file, const Settings& settings);

// The template bytes for an export's JSON text. Throws a Refusal naming the JSON path of
// whatever is missing, of the wrong kind, or refused by value entry.
[[nodiscard]] Bytes ImportTemplate(std::string_view json, const Settings& settings);

} // namespace brenvik::cli
