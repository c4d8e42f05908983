#pragma once
// Edits files: the lines `tple apply` takes and `tple diff --edits` writes.
//
//   CLASS<TAB>PROPERTY<TAB>TEXT                      TEXT typed into the property as in the grid
//   @text<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>TEXT    the same, with the type checked
//   @hex<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX      the property's new bytes
//   @ref<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX<TAB>STRING
//                     new bytes whose string index is that of STRING in the file edited
//   @string<TAB>INDEX<TAB>OLD<TAB>NEW                 entry INDEX, which must hold OLD, becomes NEW
//   @string-add<TAB>INDEX<TAB>TEXT                    a string the edits' source held at INDEX
//   @string-remove<TAB>TEXT                           the last entry, which must hold TEXT, goes
//   @classes<TAB>NAME<TAB>LAYOUT...                   the layouts of the source's classes NAME
//   @guid1<TAB>TEXT, @guid2<TAB>TEXT                  a header reference, as {...}:N
//   @element-text<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>OLD<TAB>NEW
//   @element-hex<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>OLD<TAB>NEW
//   @element-ref<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>OLD<TAB>OLDSTRING<TAB>NEW<TAB>NEWSTRING
//                     the element property at PATH (Stock[1].Price), which must hold OLD (as
//                     typed text, as hex, or as hex whose string index stands for OLDSTRING),
//                     takes NEW
//   @element-add<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>HEX<TAB>STRING...
//   @element-remove<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>HEX<TAB>STRING...
//                     the element at PATH (Stock[2], Loot[0].Items[1]) is appended, or removed
//                     where it means what HEX and the STRINGs mean
//
// Strings are matched by their text, exactly: an added string is reused where the file already
// holds it and appended otherwise (appended when the table ends just before INDEX, so that a
// file like the source keeps the source's indices); a reference resolves to its string's index
// in the file; a change or a removal is refused where the file's entry is not the expected one,
// and a removal also while anything in the file (its values once the edits are in) uses it.
// Only the last entries can be removed: every later reference would be renumbered otherwise.
// Forms of earlier versions: `@string<TAB>INDEX<TAB>TEXT` appends at the end of the table and
// is refused elsewhere unless the entry already holds TEXT; `@string-count<TAB>COUNT` is taken
// only when it changes nothing.
//
// Element lines: PATH is an element path (element_path.h) from the property's address; TYPE is
// the element property's type, or for an element the type of the array holding it; COUNTS are
// the element counts, in the source, of the arrays the path enters, outermost first ("2",
// "3,1"). Elements are paired by position, so a line is refused where an array it enters has
// another count, and where the property does not hold OLD or the element is another (the
// file's own edit is never overwritten). An element carries its bytes and, in order, the texts
// of its places that refer to strings (VisitStringPlaces: each property's name and type, its
// string reference, an array's elements in turn); names are found by their text in the file,
// and every index, in a value line's NEW and in an added element, points at its text's entry
// as strings do. Elements added come after the array's elements, less those removed, in the
// order of their lines. No two lines change one element property or element, or one inside
// the other, or a property that a line sets whole.
//
// CLASS is an index, a name or NAME#N, the N-th class of that name counted from 1 (letter
// case ignored); PROPERTY likewise (a row from 0, a name, NAME#N). A name alone is the first
// match in the first form; in the lines that begin with "@" it must be the file's only class
// of that name unless a @classes line gives its layout (diff --edits writes one for each name
// the source has more than once). After a
// @classes line for NAME (the checksum of the property names and types of each class of that
// name in the source, in order), NAME and NAME#N mean the source's class: when it was the R-th
// of its layout among the source's classes NAME and the file has as many classes NAME of that
// layout, the file's R-th of them; when the source and the file have one class NAME each,
// that one (and then, its layout being another, a row number or a property name it has more
// than once is refused); otherwise the line is refused.
// In the lines that begin with "@", names, types and texts are escaped as in the listings (\t,
// \n, \r, \0, \xNN, \\) and TEXT is entered with "." as the decimal separator, so that a patch
// reads the same everywhere; an empty TYPE is not checked. HEX is hex digits in either case,
// two per byte, blanks between them ignored. The first form is the one tple has always taken:
// its fields are not escaped and floats follow the decimal separator of the settings. TEXT is
// taken as tple takes typed text (EncodeTypedText: a bool is "true" or "false"). The content is
// UTF-8: a line holding bytes that are not UTF-8, or a character Windows-1252 has not, is
// refused. Every address is resolved against the file as it was read, before any line is
// applied, and two lines that set one property (the same class and row, however addressed) are
// refused.

#include "compare/array_diff.h"
#include "document/document.h"
#include "values/value_context.h"
#include "values/value_settings.h"

#include <memory>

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

// The edits that turn oldDoc into newDoc, checked against both before they are given.
// Throws a Refusal saying why when the two differ in structure.
[[nodiscard]] std::string MakeEdits(const TemplateDocument& oldDoc, const TemplateDocument& newDoc,
                                    const ValueSettings& settings);

// Lines that set values of doc, addressed as MakeEdits addresses them (with the @classes
// lines the addresses need): @text for a class property, @element-text (its OLD the text of
// what the property holds) for one inside an object array, @hex and @element-hex where no
// text gives the very bytes. Texts are written with the full stop; context gives the data
// folders for enum texts.
class ValueLinesWriter {
public:
    ValueLinesWriter(const TemplateDocument& doc, const ValueContext& context);
    ~ValueLinesWriter();
    ValueLinesWriter(const ValueLinesWriter&) = delete;
    ValueLinesWriter& operator=(const ValueLinesWriter&) = delete;

    // The line's text is text where entering it gives value, the display text otherwise.
    void SetValue(int classIndex, int row, ByteView value, std::string_view text = {});
    // The property at row holds an object array; the element property at where takes value.
    void SetElementValue(int classIndex, int row, const std::vector<ArrayLevel>& where,
                         ByteView value, std::string_view text = {});
    // The edits file: its first line, the @classes lines, then the lines in the order made.
    [[nodiscard]] std::string Text() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The class and the property an address of the edits files means (an index, a name, NAME#N),
// given in single-byte text; shown is the address as the user gave it, for the messages.
// Throw a Refusal naming what is missing.
[[nodiscard]] int FindClassAddress(const TemplateDocument& doc, const std::string& address,
                                   std::string_view shown);
[[nodiscard]] int FindPropertyAddress(const TemplateDocument& doc, int classIndex,
                                      const std::string& address, std::string_view shown);

} // namespace brenvik
