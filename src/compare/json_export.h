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

#include "compare/value_settings.h"
#include "document/bytes.h"
#include "document/document.h"

#include <functional>
#include <string_view>

namespace brenvik {

// Where an export goes: handed the JSON text in order, in pieces of any size.
using TextSink = std::function<void(std::string_view)>;

// Streams the export of doc, a template read completely from a file, to sink: a class at a
// time, so that a large template never stands in memory a second time. The fields the
// document does not keep (the header word, the property words, the section byte, the bytes
// after the strings) come from the file's bytes as read.
void ExportTemplate(const TemplateDocument& doc, const ValueSettings& settings,
                    const TextSink& sink);

// The template bytes for an export's JSON text. Throws a Refusal naming the JSON path of
// whatever is missing, of the wrong kind, or refused by value entry.
[[nodiscard]] Bytes ImportTemplate(std::string_view json, const ValueSettings& settings);

} // namespace brenvik
