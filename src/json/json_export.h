#pragma once
// The lossless JSON form of a template (tple export / tple import).
//
// In file order: {"tpleExport": 2, "headerWord", "afterFixedFields" (hex), "guid1",
// "afterGuid1" (hex), "guid2", "afterGuid2" (hex), "classes": [{"name", "nameIndex",
// "leadWord", "leadIn" (hex), "properties": [{"name", "type", "nameIndex", "typeIndex",
// "word", "hex", "text", "sum"}], "tail" (hex), and "blockSize" with "contentSize" where the
// block size read is not the length of the class's content}], "beforeStrings" (hex),
// "sectionByte", "strings": [texts], "trailing" (hex)}. Names and types are shown for
// reading; the indices are what is written. "sum" fingerprints the exported hex and text, so
// that import can tell which of the two a user changed. Numbers and float texts take a full
// stop whatever the locale.
//
// An object array value that the array layout accounts for exactly is written as its elements:
// in place of "hex", "text" and "sum" its property has "activeFlag" (the first byte, a
// number), "elements": [{"header" (hex, 8 bytes), "properties": [...], "trailer" (a number)}]
// and "afterElements" (hex: the bytes after the last element). An element's properties have
// the fields of a class's, and an array among them is written the same way, to 64 levels
// (json_form::MaxArrayDepth); deeper ones, and every value the layout does not account for,
// stay hex. Import lays such a value out again with the array codec; element and property
// counts and sizes follow the JSON. Version 1 wrote every value as hex; import takes both.

#include "listing/listing_stretches.h"
#include "values/value_settings.h"
#include "document/bytes.h"
#include "document/document.h"

#include <functional>
#include <string_view>

namespace brenvik {

// Where an export goes: handed the JSON text in order, in pieces of any size.
using TextSink = std::function<void(std::string_view)>;

// Streams the export of doc, a template read completely from a file, to sink: a class at a
// time, so that a large template never stands in memory a second time; the classes are
// formatted on the cores plan gives. The fields the document does not keep (the header word,
// the property words, the section byte) come from the file's bytes as read.
void ExportTemplate(const TemplateDocument& doc, const ValueSettings& settings,
                    const TextSink& sink, const ListingPlan& plan = {});

// Where an import's JSON text comes from: fills buffer with up to capacity bytes and says
// how many; 0 at the end of the text.
using TextSource = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// Whether a source may keep its reader waiting (a pipe, whose writer may be slow or gone
// quiet), or never does (a file, text in memory): that one is read ahead of the import, and
// worked through on the machine's cores.
enum class SourceWaits { Maybe, Never };

// Makes the template of an export's JSON text, read from source in blocks and never held
// whole, and hands its bytes to sink in order, only once all of the text has been checked.
// Throws a Refusal that begins with "sourceName: " (when given) and then names the JSON path
// of whatever is missing, duplicated, no field of its object, of the wrong kind, shown
// otherwise than a reader shows it, a class name past the string table, not Windows-1252 text,
// or refused by typed entry (EncodeTypedText), or the line and column of a syntax error. A
// property's name or type index past the table is kept: a reader shows it as "".
void ImportTemplate(const TextSource& source, std::string_view sourceName,
                    const ValueSettings& settings, const std::function<void(ByteView)>& sink,
                    SourceWaits waits = SourceWaits::Maybe);

// The same for a JSON text in memory, without a source name.
[[nodiscard]] Bytes ImportTemplate(std::string_view json, const ValueSettings& settings);

} // namespace brenvik
