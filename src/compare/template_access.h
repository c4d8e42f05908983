#pragma once
// The few ways the shared work on documents (diff, edits files, merge, export, string
// usage) looks into a template document and changes it. Everything they need of the document model
// goes through here, so that a change of the model's inside touches this file only.

#include "document/document.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace brenvik {

// Reading.
[[nodiscard]] int ClassCount(const TemplateDocument& doc);
[[nodiscard]] const std::string& ClassNameOf(const TemplateDocument& doc, int classIndex);
[[nodiscard]] std::uint16_t ClassNameIndex(const TemplateDocument& doc, int classIndex);
[[nodiscard]] std::uint16_t ClassLeadWord(const TemplateDocument& doc, int classIndex);
// How far the block size a class states lies beyond its content (below zero: short of it; a
// class whose stated size its content does not fill has an empty tail).
[[nodiscard]] std::int64_t ClassBlockSlack(const TemplateDocument& doc, int classIndex);
[[nodiscard]] int PropertyCount(const TemplateDocument& doc, int classIndex);
// True when both documents were read from files with the same string table.
[[nodiscard]] bool SameNamesAsRead(const TemplateDocument& oldDoc, const TemplateDocument& newDoc);
// True when both classes' properties are still as read and their records are the same bytes:
// with the same names as read, they then hold the same properties.
[[nodiscard]] bool SameRecordsAsRead(const TemplateDocument& oldDoc, int oldClass,
                                     const TemplateDocument& newDoc, int newClass);
[[nodiscard]] const TProperty& PropertyOf(const TemplateDocument& doc, int classIndex, int row);
// Calls visit(property) for each property of the class in order, without decoding the class's
// row when it is still as read.
template <class Visit>
void ForEachPropertyOf(const TemplateDocument& doc, int classIndex, Visit&& visit) {
    doc.ClassProperties.ForEachInRow(classIndex, std::forward<Visit>(visit));
}
[[nodiscard]] TProperty& PropertyOf(TemplateDocument& doc, int classIndex, int row);
[[nodiscard]] ByteView ValueOf(const TProperty& property);
// A class property's name and type name as the file named them.
[[nodiscard]] std::string_view NameOf(const TemplateDocument& doc, const TProperty& property);
[[nodiscard]] std::string_view TypeOf(const TemplateDocument& doc, const TProperty& property);
// The name a class property's name or type index stood for in the file as read.
[[nodiscard]] std::string_view ReadNameAt(const TemplateDocument& doc, std::uint16_t index);
[[nodiscard]] std::uint16_t NameIndexOf(const TProperty& property);
[[nodiscard]] std::uint16_t TypeIndexOf(const TProperty& property);
// Where the value began in the file it was read from.
[[nodiscard]] std::int64_t ValueOffsetOf(const TProperty& property);

[[nodiscard]] const StringList& StringsOf(const TemplateDocument& doc);
// The string at index, or empty when there is none.
[[nodiscard]] const std::string& StringAt(const TemplateDocument& doc, std::size_t index);
// Where the string section begins (as read, and moved by edits since).
[[nodiscard]] std::int64_t StringSectionOffset(const TemplateDocument& doc);
// which is 1 or 2.
[[nodiscard]] const std::string& HeaderGuidOf(const TemplateDocument& doc, int which);

// The runs of bytes the document keeps without interpreting them, in file order: three in
// the header, a lead-in and a tail per class, the run before the string section and the bytes
// after the last string (the indices are those layout:: names).
enum class RunPlace {
    AfterFixedFields,
    AfterGuid1,
    AfterGuid2,
    ClassLeadIn,
    ClassTail,
    BeforeStrings,
    AfterStrings
};
struct RunRef {
    RunPlace Place;
    int ClassIndex = -1; // for the two class runs
};
[[nodiscard]] int RunCount(const TemplateDocument& doc);
[[nodiscard]] RunRef RunAt(const TemplateDocument& doc, int runIndex);
[[nodiscard]] ByteView RunBytes(const TemplateDocument& doc, int runIndex);
[[nodiscard]] int RunIndexOf(const TemplateDocument& doc, RunRef ref);
// "after the header's fixed fields", "the lead-in of class 3", ...
[[nodiscard]] std::string DescribeRun(RunRef ref);

// Changing: values only through ReplaceValue, strings and header references directly.
void ReplaceValueOf(TemplateDocument& doc, int classIndex, int row, ByteView bytes);
void SetStringEntry(TemplateDocument& doc, std::size_t index, std::string text);
void ResizeStrings(TemplateDocument& doc, std::size_t count);
void SetHeaderGuid(TemplateDocument& doc, int which, std::string text);
// The block size the class states becomes its content's size and slack.
void SetClassBlockSlack(TemplateDocument& doc, int classIndex, std::int64_t slack);

// The first difference of structure between two documents (class count, class name index or
// lead word, property count, property name or type index, an opaque run), described for a
// message; empty when they have the same structure.
[[nodiscard]] std::string StructureDifference(const TemplateDocument& a, const TemplateDocument& b);

} // namespace brenvik
