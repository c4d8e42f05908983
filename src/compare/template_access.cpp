/*
 * Gives the comparing code its way into a template document: small readers over class rows,
 * property records, the string table and the header GUIDs, a few setters, and a two-way mapping
 * between a run's number in RawChunks and its place in the file. RunAt turns a number into a
 * place, RunIndexOf turns a place back into a number, and DescribeRun words a place for messages.
 * Strings and GUIDs are written straight into the document's fields, while values go through its
 * ReplaceValue. StructureDifference is built from these readers and stops at the first mismatch.
 */
#include "compare/template_access.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"

namespace brenvik {

namespace {

std::string Num(std::int64_t value) {
    return std::to_string(value);
}

// Run numbers are int at this interface, while the layout helpers count in std::size_t.
int AsInt(std::size_t runIndex) {
    return static_cast<int>(runIndex);
}

// Meant for the two class places only: the default ClassIndex of -1 would become a huge index
// here.
std::size_t ClassOf(const RunRef& ref) {
    return static_cast<std::size_t>(ref.ClassIndex);
}

} // namespace

// Counted from the property rows, not from ClassHeaders; both are indexed by the same class
// number, so they have to stay the same length.
int ClassCount(const TemplateDocument& doc) {
    return doc.ClassProperties.RowCount();
}

// Looks the name up in the string table as it stands now, whereas NameOf gives a property's name
// as the file had it. A name index outside the table reads as an empty name.
const std::string& ClassNameOf(const TemplateDocument& doc, int classIndex) {
    return StringAt(doc, ClassNameIndex(doc, classIndex));
}

std::uint16_t ClassNameIndex(const TemplateDocument& doc, int classIndex) {
    return doc.ClassHeaders.at(static_cast<std::size_t>(classIndex)).NameIndex;
}

std::uint16_t ClassLeadWord(const TemplateDocument& doc, int classIndex) {
    return doc.ClassHeaders.at(static_cast<std::size_t>(classIndex)).LeadWord;
}

// With a stated size of 100 and 96 bytes of content the result is 4; with a stated size of 90 it
// is -6.
std::int64_t ClassBlockSlack(const TemplateDocument& doc, int classIndex) {
    return doc.ClassHeaders.at(static_cast<std::size_t>(classIndex)).BlockSize -
           ClassContentSize(doc, classIndex);
}

int PropertyCount(const TemplateDocument& doc, int classIndex) {
    return doc.ClassProperties.ColCount(classIndex);
}

// A document without an Image gives false even if its names happen to agree; DiffClassProperties
// then compares the records one by one.
bool SameNamesAsRead(const TemplateDocument& oldDoc, const TemplateDocument& newDoc) {
    return oldDoc.Image && newDoc.Image && oldDoc.Image->Names == newDoc.Image->Names;
}

// False does not mean that the properties differ, only that this shortcut cannot tell: a row that
// RowInFile has nothing for ends here too.
bool SameRecordsAsRead(const TemplateDocument& oldDoc, int oldClass, const TemplateDocument& newDoc,
                       int newClass) {
    const auto oldRow = oldDoc.ClassProperties.RowInFile(oldClass);
    const auto newRow = newDoc.ClassProperties.RowInFile(newClass);
    return oldRow && newRow && oldRow->Count == newRow->Count && oldRow->Records == newRow->Records;
}

const TProperty& PropertyOf(const TemplateDocument& doc, int classIndex, int row) {
    return doc.ClassProperties.Item(classIndex, row);
}

TProperty& PropertyOf(TemplateDocument& doc, int classIndex, int row) {
    return doc.ClassProperties.Item(classIndex, row);
}

ByteView ValueOf(const TProperty& property) {
    return property.Data();
}

std::string_view NameOf(const TemplateDocument& doc, const TProperty& property) {
    return doc.NameOf(property);
}

std::string_view TypeOf(const TemplateDocument& doc, const TProperty& property) {
    return doc.TypeNameOf(property);
}

std::string_view ReadNameAt(const TemplateDocument& doc, std::uint16_t index) {
    return doc.ReadName(index);
}

std::uint16_t NameIndexOf(const TProperty& property) {
    return property.NameIndex();
}

std::uint16_t TypeIndexOf(const TProperty& property) {
    return property.TypeIndex();
}

std::int64_t ValueOffsetOf(const TProperty& property) {
    return property.Offset();
}

const StringList& StringsOf(const TemplateDocument& doc) {
    return doc.StringTable;
}

// The static string gives an index outside the table something lasting to refer to; returning a
// temporary by reference would dangle.
const std::string& StringAt(const TemplateDocument& doc, std::size_t index) {
    static const std::string none;
    return index < doc.StringTable.size() ? doc.StringTable[index] : none;
}

std::int64_t StringSectionOffset(const TemplateDocument& doc) {
    return doc.StringTableOffset;
}

// Any number other than 1 selects the second GUID, and SetHeaderGuid selects in the same way.
const std::string& HeaderGuidOf(const TemplateDocument& doc, int which) {
    return which == 1 ? doc.HeaderGuid1 : doc.HeaderGuid2;
}

int RunCount(const TemplateDocument& doc) {
    return static_cast<int>(doc.RawChunks.size());
}

// The fixed places are tested before the class runs, because ClassOfRun is only meaningful for a
// number between the header runs and the final run. A negative runIndex turns into a huge number
// and comes out as AfterStrings.
RunRef RunAt(const TemplateDocument& doc, int runIndex) {
    const auto index = static_cast<std::size_t>(runIndex);
    if (index == layout::AfterFixedFieldsRun) return {RunPlace::AfterFixedFields};
    if (index == layout::AfterGuid1Run) return {RunPlace::AfterGuid1};
    if (index == layout::AfterGuid2Run) return {RunPlace::AfterGuid2};
    const auto classCount = static_cast<std::size_t>(ClassCount(doc));
    if (index == layout::FinalRun(classCount)) return {RunPlace::BeforeStrings};
    if (index > layout::FinalRun(classCount)) return {RunPlace::AfterStrings};
    // Only class runs are left at this point, so a number that is not the class's lead-in has to
    // be its tail.
    const std::size_t classIndex = layout::ClassOfRun(index);
    return {index == layout::ClassLeadInRun(classIndex) ? RunPlace::ClassLeadIn
                                                        : RunPlace::ClassTail,
            static_cast<int>(classIndex)};
}

// A run the document does not have reads as empty, so comparing it with an empty run finds no
// difference.
ByteView RunBytes(const TemplateDocument& doc, int runIndex) {
    const auto index = static_cast<std::size_t>(runIndex);
    return index < doc.RawChunks.size() ? doc.RawChunks[index] : ByteView();
}

// Needs the document because the last two places come after all class runs, so their numbers
// depend on the class count.
int RunIndexOf(const TemplateDocument& doc, RunRef ref) {
    switch (ref.Place) {
    case RunPlace::AfterFixedFields:
        return AsInt(layout::AfterFixedFieldsRun);
    case RunPlace::AfterGuid1:
        return AsInt(layout::AfterGuid1Run);
    case RunPlace::AfterGuid2:
        return AsInt(layout::AfterGuid2Run);
    case RunPlace::ClassLeadIn:
        return AsInt(layout::ClassLeadInRun(ClassOf(ref)));
    case RunPlace::ClassTail:
        return AsInt(layout::ClassTailRun(ClassOf(ref)));
    case RunPlace::BeforeStrings:
        break;
    case RunPlace::AfterStrings:
        return AsInt(layout::TrailerRun(static_cast<std::size_t>(ClassCount(doc))));
    }
    // BeforeStrings breaks out of the switch to get here, which leaves a return on every path.
    return AsInt(layout::FinalRun(static_cast<std::size_t>(ClassCount(doc))));
}

std::string DescribeRun(RunRef ref) {
    switch (ref.Place) {
    case RunPlace::AfterFixedFields:
        return "the header bytes before GUID1";
    case RunPlace::AfterGuid1:
        return "the header bytes between GUID1 and GUID2";
    case RunPlace::AfterGuid2:
        return "the header bytes after GUID2";
    case RunPlace::ClassLeadIn:
        return "the lead-in of class " + Num(ref.ClassIndex);
    case RunPlace::ClassTail:
        return "the tail of class " + Num(ref.ClassIndex);
    case RunPlace::BeforeStrings:
        break;
    case RunPlace::AfterStrings:
        return "the bytes after the string section";
    }
    return "the bytes before the string section";
}

void ReplaceValueOf(TemplateDocument& doc, int classIndex, int row, ByteView bytes) {
    doc.ReplaceValue(classIndex, doc.ClassProperties.Item(classIndex, row), bytes);
}

// An index equal to the table's size appends, and a larger one is refused by at(). With 5 entries,
// index 5 adds a sixth while index 6 fails, so new entries have to be set in ascending order.
void SetStringEntry(TemplateDocument& doc, std::size_t index, std::string text) {
    if (index == doc.StringTable.size())
        doc.StringTable.push_back(std::move(text));
    else
        doc.StringTable.at(index) = std::move(text);
}

// Shrinking drops entries from the end. The indices held by classes, properties and values are not
// adjusted, so references to dropped entries have to be dealt with by the caller.
void ResizeStrings(TemplateDocument& doc, std::size_t count) {
    doc.StringTable.resize(count);
}

void SetHeaderGuid(TemplateDocument& doc, int which, std::string text) {
    (which == 1 ? doc.HeaderGuid1 : doc.HeaderGuid2) = std::move(text);
}

// The reverse of ClassBlockSlack, using the content size at the time of the call: slack 4 on 96
// bytes of content states 100. The sum has to fit in 32 bits.
void SetClassBlockSlack(TemplateDocument& doc, int classIndex, std::int64_t slack) {
    doc.ClassHeaders.at(static_cast<std::size_t>(classIndex)).BlockSize =
        static_cast<std::int32_t>(ClassContentSize(doc, classIndex) + slack);
}

// Counts are checked before the items they count, so the loops can use a's counts to index both
// documents. Property values are not looked at.
std::string StructureDifference(const TemplateDocument& a, const TemplateDocument& b) {
    if (ClassCount(a) != ClassCount(b))
        return "the number of classes differs (" + Num(ClassCount(a)) + " and " +
               Num(ClassCount(b)) + ")";
    for (int i = 0; i < ClassCount(a); ++i) {
        // Table indices are compared, not texts: an edited string entry alone is no difference of
        // structure, but the same name at another index is.
        if (ClassNameIndex(a, i) != ClassNameIndex(b, i))
            return "class " + Num(i) + " has another name";
        if (ClassLeadWord(a, i) != ClassLeadWord(b, i))
            return "class " + Num(i) + " has another lead word";
        if (PropertyCount(a, i) != PropertyCount(b, i))
            return "class " + Num(i) + " has another number of properties (" +
                   Num(PropertyCount(a, i)) + " and " + Num(PropertyCount(b, i)) + ")";
        // Equal record bytes hold equal name and type indices, so the rows need no visit.
        if (SameRecordsAsRead(a, i, b, i)) continue;
        for (int j = 0; j < PropertyCount(a, i); ++j) {
            const TProperty& p = PropertyOf(a, i, j);
            const TProperty& q = PropertyOf(b, i, j);
            if (NameIndexOf(p) != NameIndexOf(q))
                return "property " + Num(j) + " of class " + Num(i) + " has another name";
            if (TypeIndexOf(p) != TypeIndexOf(q))
                return "property " + Num(j) + " of class " + Num(i) + " has another type";
        }
    }
    if (RunCount(a) != RunCount(b)) return "the opaque data differs";
    // The class counts are equal by now, so run k is the same place in both documents and
    // describing it from a alone is enough.
    for (int k = 0; k < RunCount(a); ++k)
        if (RunBytes(a, k) != RunBytes(b, k))
            return "the opaque data differs in " + DescribeRun(RunAt(a, k));
    return {};
}

} // namespace brenvik
