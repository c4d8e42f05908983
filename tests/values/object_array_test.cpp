/*
 * Exercises the binary form of object arrays and the editing built on it. DecodeObjectArray turns
 * a value into rows of properties, the headers read and the template lines of element 0;
 * EncodeObjectArray builds the bytes again from these parts. OpenObjectArray decodes first and
 * then reads or writes the class template file, and the resulting edit is changed by clearing,
 * adding and committing texts. The document's property keeps its old bytes until StoreObjectArray
 * encodes the edit into it and moves the sizes that depend on its length. Expected bytes come from
 * layouts passed to BuildObjectArray, so a change of format has to be made there too.
 */
#include "values/object_array.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "object_array_builder.h"
#include "template_builder.h"
#include "values/class_template.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brenvik {
namespace {

using fixtures::BuildObjectArray;
using fixtures::Element;
using fixtures::ElementLayout;
using fixtures::ElementProperty;
using fixtures::ElementPropertyLayout;
using fixtures::Hex;
using fixtures::ObjectArrayLayout;
using fixtures::ReadFile;
using fixtures::TempDir;
using fixtures::WriteFile;

constexpr const char* FooArray = "bTObjArray<class gCFoo>";

// Strings 0..4: the class and the names and types its elements use.
const StringList Table = {"gCFoo", "Count", "int", "Label", "bCString"};

// Takes 14 bytes in the array: 10 bytes of fields and the 4-byte value. The indexes 1 and 2 are
// "Count" and "int" in Table.
ElementPropertyLayout CountProperty(std::int32_t n) {
    return ElementProperty(1, 2, fixtures::I32(n));
}
// Takes 12 bytes, as its value is a 16-bit number. The commit tests rely on the type "bCString"
// being one whose text is ignored.
ElementPropertyLayout LabelProperty(std::uint16_t index) {
    return ElementProperty(3, 4, fixtures::U16(index));
}

// Two elements: (Count 5, Label 3) and (Count 7), each with its own header.
ObjectArrayLayout TwoElements() {
    ObjectArrayLayout layout;
    // The two headers differ in every byte and the property counts differ too, so a mix-up between
    // the elements shows in the results.
    layout.elements = {
        Element(Hex("01 02 11 22 33 44 03 04"), {CountProperty(5), LabelProperty(3)}),
        Element(Hex("05 06 55 66 77 88 07 08"), {CountProperty(7)}),
    };
    return layout;
}

TEST(DecodeObjectArrayTest, ReadsHeadersPropertiesAndPositions) {
    const DecodedObjectArray decoded = DecodeObjectArray(BuildObjectArray(TwoElements()), Table);
    EXPECT_EQ(decoded.ActiveFlag, 1);
    ASSERT_EQ(decoded.HeadersRead.size(), 2u);
    EXPECT_EQ(decoded.HeadersRead[0].Raw, Hex("01 02 11 22 33 44 03 04"));
    // The ClassId is the middle four bytes of the eight-byte header, with a 16-bit word on either
    // side.
    EXPECT_EQ(decoded.HeadersRead[1].ClassId(), Hex("55 66 77 88"));
    ASSERT_EQ(decoded.ArrayElements.RowCount(), 2);
    ASSERT_EQ(decoded.ArrayElements.Row(0).size(), 2u);
    ASSERT_EQ(decoded.ArrayElements.Row(1).size(), 1u);

    const TProperty& count = decoded.ArrayElements.Item(0, 0);
    EXPECT_EQ(count.Name(Table), "Count");
    EXPECT_EQ(count.TypeName(Table), "int");
    EXPECT_EQ(count.Data(), Hex("05 00 00 00"));
    EXPECT_EQ(count.Size(), 4);
    // Offsets count from 1: the parts before the value take 1 + 4 + 8 + 4 + 10 = 27 bytes, so its
    // first byte is number 28, or 0x1C. The second element's first value is number 68 by the same
    // count.
    EXPECT_EQ(count.Offset(), 0x1C); // flag, count, header, property count, 10 field bytes
    const TProperty& label = decoded.ArrayElements.Item(0, 1);
    EXPECT_EQ(label.Name(Table), "Label");
    EXPECT_EQ(label.Offset(), 0x1C + 4 + 10);
    // Second element: after the label value (2 bytes), the trailer and the next header.
    EXPECT_EQ(decoded.ArrayElements.Item(1, 0).Offset(), 0x1C + 4 + 10 + 2 + 2 + 8 + 4 + 10);
}

TEST(DecodeObjectArrayTest, TemplateLinesComeFromElementZero) {
    const DecodedObjectArray decoded = DecodeObjectArray(BuildObjectArray(TwoElements()), Table);
    EXPECT_EQ(decoded.TemplateLines, (StringList{"11223344", "2", "Count", "int", "05000000",
                                                 "Label", "bCString", "0300"}));
    // Without an element 0 there are no lines at all, not even a ClassId or a count of 0.
    ObjectArrayLayout empty;
    EXPECT_TRUE(DecodeObjectArray(BuildObjectArray(empty), Table).TemplateLines.empty());
}

TEST(DecodeObjectArrayTest, IndexBeyondTheTableGivesAnEmptyNameAndIsKept) {
    ObjectArrayLayout layout;
    // Table ends at index 4, so 40 names nothing. The index has to survive decoding, or the
    // rebuilt bytes would differ.
    layout.elements = {
        Element(Hex("C9 00 01 00 00 00 C9 00"), {ElementProperty(40, 2, fixtures::I32(1))})};
    const DecodedObjectArray decoded = DecodeObjectArray(BuildObjectArray(layout), Table);
    const TProperty& property = decoded.ArrayElements.Item(0, 0);
    EXPECT_TRUE(property.Name(Table).empty());
    EXPECT_EQ(property.NameIndex(), 40);
    const Bytes rebuilt = EncodeObjectArray(decoded.ActiveFlag, decoded.ArrayElements,
                                            decoded.HeadersRead, decoded.TemplateLines);
    EXPECT_EQ(rebuilt, BuildObjectArray(layout));
}

// The bytes of "read" are decoded and encoded again, and the result must equal the bytes of
// "expected".
struct RebuildCase {
    const char* name;
    ObjectArrayLayout read;
    ObjectArrayLayout expected;
};

TEST(EncodeObjectArrayTest, RebuildWritesFixedWordsAndDropsTrailingBytes) {
    std::vector<RebuildCase> cases;
    cases.push_back({"unchanged", TwoElements(), TwoElements()});
    {
        RebuildCase c{"skipped words and trailers rewritten", TwoElements(), TwoElements()};
        // The decoder skips these words and the trailer, and the encoder writes its fixed values,
        // so odd ones in the input are not carried over.
        c.read.elements[0].properties[0].word = 0xFFFF;
        c.read.elements[0].properties[1].word = 0;
        c.read.elements[1].trailer = 0x1234;
        cases.push_back(c);
    }
    {
        RebuildCase c{"bytes after the last trailer dropped", TwoElements(), TwoElements()};
        c.read.trailing = Hex("DE AD BE EF");
        cases.push_back(c);
    }
    {
        RebuildCase c{"flag kept", TwoElements(), TwoElements()};
        // The flag is no fixed value: it is set in both layouts because it has to come through
        // unchanged.
        c.read.activeFlag = c.expected.activeFlag = 0x7F;
        cases.push_back(c);
    }
    {
        ObjectArrayLayout none;
        // With an element count of 0 the array ends after its five bytes of flag and count, so
        // these two bytes are dropped as well.
        none.trailing = Hex("01 02");
        cases.push_back({"no elements", none, ObjectArrayLayout{}});
    }
    for (const RebuildCase& c : cases) {
        const DecodedObjectArray decoded = DecodeObjectArray(BuildObjectArray(c.read), Table);
        const Bytes rebuilt = EncodeObjectArray(decoded.ActiveFlag, decoded.ArrayElements,
                                                decoded.HeadersRead, decoded.TemplateLines);
        // Compared as hex so that a failure prints readable text.
        EXPECT_EQ(HexEncode(rebuilt), HexEncode(BuildObjectArray(c.expected))) << c.name;
    }
}

TEST(EncodeObjectArrayTest, SizesFollowTheDataNotTheSizeField) {
    DecodedObjectArray decoded = DecodeObjectArray(BuildObjectArray(TwoElements()), Table);
    TProperty& count = decoded.ArrayElements.Item(1, 0);
    // The data is now six bytes long while the size is set to 4. The encoder must write 6, or a
    // reader would take the last two bytes for the trailer.
    count.SetData(Hex("01 02 03 04 05 06"));
    count.SetSize(4); // the size field still says 4
    ObjectArrayLayout expected = TwoElements();
    expected.elements[1].properties[0].value = Hex("01 02 03 04 05 06");
    EXPECT_EQ(EncodeObjectArray(decoded.ActiveFlag, decoded.ArrayElements, decoded.HeadersRead,
                                decoded.TemplateLines),
              BuildObjectArray(expected));
}

TEST(EncodeObjectArrayTest, HeadersOfElementsBeyondThoseRead) {
    const std::vector<ElementHeader> two = {{Hex("01 02 11 22 33 44 03 04")},
                                            {Hex("05 06 55 66 77 88 07 08")}};
    const StringList lines = {"AABBCCDD", "0"};
    TList2D three;
    // The rows have no properties, so an element here is 14 bytes: header, a property count of 0
    // and the trailer C9 00.
    three.SetRowCount(3);
    // Element i takes header i, then the last header read repeats.
    Bytes expected = Hex("01 03 00 00 00");
    for (const char* header :
         {"01 02 11 22 33 44 03 04", "05 06 55 66 77 88 07 08", "05 06 55 66 77 88 07 08"})
        expected += Hex(header) + Hex("00 00 00 00 C9 00");
    EXPECT_EQ(HexEncode(EncodeObjectArray(1, three, two, lines)), HexEncode(expected));

    // With no header read, every element gets 201, the ClassId of line 1, 201.
    TList2D one;
    one.SetRowCount(2);
    // 201 is C9 00 as a 16-bit little-endian word, so the header made here is C9 00, AA BB CC DD,
    // C9 00.
    EXPECT_EQ(HexEncode(EncodeObjectArray(1, one, {}, lines)),
              HexEncode(Hex("01 02 00 00 00") + Hex("C9 00 AA BB CC DD C9 00 00 00 00 00 C9 00") +
                        Hex("C9 00 AA BB CC DD C9 00 00 00 00 00 C9 00")));
}

TEST(EncodeObjectArrayTest, HeaderFromABadLineOneIsRefused) {
    TList2D one;
    one.SetRowCount(1);
    for (const char* line : {"AABBCC", "AABBCCDDEE", "AABBCCGG", ""})
        EXPECT_THROW((void)EncodeObjectArray(1, one, {}, {line, "0"}), Refusal) << line;
    EXPECT_THROW((void)EncodeObjectArray(1, one, {}, {}), Refusal);
}

struct DamagedCase {
    const char* name;
    Bytes value;
    std::string message;
};

TEST(DecodeObjectArrayTest, DamagedValuesAreRefusedNamingElementAndField) {
    const Bytes good = BuildObjectArray(TwoElements());
    // Builds a value with a chosen element count, independent of the bytes that follow it.
    auto withCount = [](std::uint32_t count, Bytes rest) {
        return Hex("01") + fixtures::U32(count) + rest;
    };
    ObjectArrayLayout bigProperties = TwoElements();
    // This field replaces the written count while the properties stay as they are. 2^31 is one
    // more than a signed 32-bit integer holds, so it must be refused before it is used as a count.
    bigProperties.elements[1].propertyCountField = 0x80000000u;
    ObjectArrayLayout manyProperties = TwoElements();
    // Three properties need at least 30 bytes for their fields, but 16 are left: one property of
    // 14 and the trailer of 2.
    manyProperties.elements[1].propertyCountField = 3;
    ObjectArrayLayout longSize = TwoElements();
    // Six bytes follow the fields, the 4-byte value and the trailer, so 7 is the smallest size
    // that runs past the end.
    longSize.elements[1].properties[0].sizeField = 7;
    ObjectArrayLayout hugeSize = TwoElements();
    hugeSize.elements[0].properties[1].sizeField = 0xFFFFFFFFu;
    // Element 2 with a second, empty property whose fields are cut: the property count
    // still fits the bytes left, the second property's fields do not.
    ObjectArrayLayout twoProperties = TwoElements();
    // After the count there are 14 + 10 + 2 = 26 bytes, and cutting three leaves 23. That is room
    // for two sets of 10 field bytes, but the first property uses 14, so the second finds 9.
    twoProperties.elements[1].properties.push_back(ElementProperty(1, 2, Bytes()));
    const Bytes fieldsCut = BuildObjectArray(twoProperties);
    // Element 1 takes 40 bytes after the flag and count.
    constexpr std::size_t element2 = 5 + 40;

    const std::string prefix = "Damaged object array: ";
    // Elements and properties are numbered from 1 in the messages. Element 2 starts at byte 45, so
    // cutting at 45 + 4 splits its header and at 45 + 8 + 2 its property count.
    const DamagedCase cases[] = {
        {"no count", Hex("01 02 00 00"), "the element count runs past the end of the value"},
        {"count of 2^31", withCount(0x80000000u, Bytes(100, '\0')),
         "the element count 2147483648 is too large"},
        {"count beyond the bytes", withCount(0x7FFFFFFF, Bytes(13, '\0')),
         "the element count 2147483647 needs more bytes than the value holds"},
        {"a header cut", good.substr(0, element2 + 4), "element 2, the header runs past the end"},
        {"a count cut", good.substr(0, element2 + 8 + 2),
         "element 2, the property count runs past the end"},
        {"property count of 2^31", BuildObjectArray(bigProperties),
         "element 2, the property count 2147483648 is too large"},
        {"property count beyond the bytes", BuildObjectArray(manyProperties),
         "element 2, the property count 3 needs more bytes than the value holds"},
        {"size beyond the bytes", BuildObjectArray(longSize),
         "element 2, property 1 runs past the end of the value"},
        {"size of 2^32-1", BuildObjectArray(hugeSize),
         "element 1, property 2, the size 4294967295 is too large"},
        {"fields cut", fieldsCut.substr(0, fieldsCut.size() - 3),
         "element 2, property 2 runs past the end of the value"},
        {"trailer cut", good.substr(0, good.size() - 1),
         "element 2, the trailer runs past the end of the value"},
    };
    for (const DamagedCase& c : cases) {
        try {
            (void)DecodeObjectArray(c.value, Table);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Refusal& refusal) {
            const std::string text = refusal.what();
            // rfind from position 0 tests whether the text starts with the expected message; what
            // follows it is not compared.
            EXPECT_EQ(text.rfind(prefix + c.message, 0), 0u) << c.name << ": " << text;
        }
    }
}

TEST(ElementRowsTest, RowsMapToPropertiesOverAllElements) {
    TList2D elements;
    // Row 1 gets no columns, so the elements have 2, 0 and 3 properties and make five grid rows.
    elements.SetRowCount(3);
    elements.SetColCount(0, 2);
    elements.SetColCount(2, 3);
    struct RowCase {
        int row;
        std::optional<std::pair<int, int>> expected;
    };
    // Row 2 skips the empty element and lands on the first property of element 2. Row 5 is one
    // past the end, and -1 must also give no result.
    const RowCase cases[] = {{0, {{0, 0}}}, {1, {{0, 1}}},     {2, {{2, 0}}},
                             {4, {{2, 2}}}, {5, std::nullopt}, {-1, std::nullopt}};
    for (const RowCase& c : cases) {
        const auto ref = ElementPropertyAtRow(elements, c.row);
        ASSERT_EQ(ref.has_value(), c.expected.has_value()) << "row " << c.row;
        if (ref) {
            EXPECT_EQ(ref->Element, c.expected->first) << "row " << c.row;
            EXPECT_EQ(ref->Property, c.expected->second) << "row " << c.row;
        }
    }
    const std::vector<ElementPropertyRef> rows = ElementPropertyRows(elements);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].Element, 2);
    EXPECT_EQ(rows[2].Property, 0);
    // The element number in the prefix starts at 0, unlike in the messages for damaged values.
    EXPECT_EQ(ElementKeyPrefix(2, "Count"), "(2)Count");
    EXPECT_EQ(ElementKeyPrefix(10, ""), "(10)");
}

// The array editor's work on a real data folder.
class ObjectArrayEditTest : public ::testing::Test {
protected:
    // The paths below are built from dir, so it has to come first. The data folder itself is not
    // created here, and opening an array must cope with that.
    TempDir dir;
    std::filesystem::path data = dir / "data";
    std::filesystem::path templatePath = data / "classes" / "_ gCFoo.txt";
};

TEST_F(ObjectArrayEditTest, OpeningWritesTheTemplateFromElementZeroWhenMissing) {
    const ObjectArrayEdit edit =
        OpenObjectArray(FooArray, BuildObjectArray(TwoElements()), Table, data);
    EXPECT_TRUE(edit.TemplateWritten);
    EXPECT_TRUE(edit.CanAddOrClear);
    EXPECT_EQ(edit.TemplatePath, templatePath);
    // Written with CR LF after each line, the last one included.
    EXPECT_EQ(ReadFile(templatePath),
              "11223344\r\n2\r\nCount\r\nint\r\n05000000\r\nLabel\r\nbCString\r\n0300\r\n");
}

TEST_F(ObjectArrayEditTest, OpeningReadsAnExistingTemplateAndWritesNothing) {
    // Differs from the value in ClassId and properties, and has LF ends with no final one. The
    // file must win over element 0 and must not be rewritten in the written form.
    const std::string content = "AABBCCDD\n1\nOther\nbool\n01";
    std::filesystem::create_directories(templatePath.parent_path());
    WriteFile(templatePath, content);
    const ObjectArrayEdit edit =
        OpenObjectArray(FooArray, BuildObjectArray(TwoElements()), Table, data);
    EXPECT_FALSE(edit.TemplateWritten);
    EXPECT_EQ(edit.TemplateLines, (StringList{"AABBCCDD", "1", "Other", "bool", "01"}));
    EXPECT_EQ(ReadFile(templatePath), content);
}

TEST_F(ObjectArrayEditTest, NoElementsAndNoTemplateDisableAddAndClear) {
    // Flag 1 and an element count of 0: with no template file either, nothing says what a new
    // element would look like.
    const ObjectArrayEdit edit = OpenObjectArray(FooArray, Hex("01 00 00 00 00"), Table, data);
    EXPECT_FALSE(edit.CanAddOrClear);
    EXPECT_TRUE(edit.TemplateLines.empty());
    EXPECT_FALSE(std::filesystem::exists(data / "classes"));
    // Encoding still works with no template lines, because a header is made just when there is an
    // element to write.
    EXPECT_EQ(EncodeObjectArray(edit.ActiveFlag, edit.ArrayElements, edit.HeadersRead,
                                edit.TemplateLines),
              Hex("01 00 00 00 00"));
}

TEST_F(ObjectArrayEditTest, DamagedValueIsRefusedBeforeAnyFileIsWritten) {
    const Bytes value = BuildObjectArray(TwoElements());
    // Losing the last byte cuts the final trailer, so the fault shows up at the very end of
    // decoding. No template may have been written from element 0 by then.
    EXPECT_THROW((void)OpenObjectArray(FooArray, value.substr(0, value.size() - 1), Table, data),
                 Refusal);
    EXPECT_FALSE(std::filesystem::exists(templatePath));
}

TEST_F(ObjectArrayEditTest, TemplateThatCannotBeWrittenEndsTheOpening) {
    std::filesystem::create_directories(data);
    // A plain file named "classes" prevents the folder from being created. The error reaches the
    // caller, who then gets no edit at all.
    WriteFile(data / "classes", "a file in the way");
    EXPECT_THROW((void)OpenObjectArray(FooArray, BuildObjectArray(TwoElements()), Table, data),
                 IoError);
}

TEST_F(ObjectArrayEditTest, ClearThenAddGivesNewElementsTheHeadersRead) {
    // A copy, because adding an element may append names and types to the table.
    StringList table = Table;
    ObjectArrayEdit edit = OpenObjectArray(FooArray, BuildObjectArray(TwoElements()), table, data);
    // Clearing removes the rows but keeps the headers read and the template lines, which the new
    // elements below depend on.
    ClearElements(edit);
    EXPECT_EQ(edit.ArrayElements.RowCount(), 0);
    EXPECT_TRUE(edit.CanAddOrClear);
    // The call returns the index of the new element.
    for (int expected = 0; expected < 3; ++expected)
        EXPECT_EQ(AddTemplateElement(edit, table), expected);
    EXPECT_EQ(table, Table); // every name and type was found

    ObjectArrayLayout expected;
    // The third element repeats the last header, as there are three elements for two headers.
    const char* headers[] = {"01 02 11 22 33 44 03 04", "05 06 55 66 77 88 07 08",
                             "05 06 55 66 77 88 07 08"};
    for (const char* header : headers)
        expected.elements.push_back(Element(Hex(header), {CountProperty(5), LabelProperty(3)}));
    EXPECT_EQ(HexEncode(EncodeObjectArray(edit.ActiveFlag, edit.ArrayElements, edit.HeadersRead,
                                          edit.TemplateLines)),
              HexEncode(BuildObjectArray(expected)));
    // An added property was never read from a value, so it has no position and its offset is 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(edit.ArrayElements.Item(i, 0).Offset(), 0);
}

TEST_F(ObjectArrayEditTest, AddToAnEmptyValueMakesHeadersFromTheTemplate) {
    std::filesystem::create_directories(templatePath.parent_path());
    WriteFile(templatePath, "AABBCCDD\r\n1\r\nFresh\r\nNewType\r\n0102\r\n");
    StringList table = Table;
    ObjectArrayEdit edit = OpenObjectArray(FooArray, Hex("01 00 00 00 00"), table, data);
    EXPECT_TRUE(edit.CanAddOrClear);
    (void)AddTemplateElement(edit, table);
    (void)AddTemplateElement(edit, table);
    // The first call appends the two strings as indexes 5 and 6; the second finds them there.
    EXPECT_EQ(table.size(), Table.size() + 2); // "Fresh" and "NewType" appended once
    ObjectArrayLayout expected;
    const ElementPropertyLayout fresh = ElementProperty(5, 6, Hex("01 02"));
    expected.elements = {Element(Hex("C9 00 AA BB CC DD C9 00"), {fresh}),
                         Element(Hex("C9 00 AA BB CC DD C9 00"), {fresh})};
    EXPECT_EQ(EncodeObjectArray(edit.ActiveFlag, edit.ArrayElements, edit.HeadersRead,
                                edit.TemplateLines),
              BuildObjectArray(expected));
}

TEST_F(ObjectArrayEditTest, AddRefusals) {
    StringList table = Table;
    // A template of one line is an unknown class.
    std::filesystem::create_directories(templatePath.parent_path());
    // Opening accepts this template; the refusal comes when an element is added, since a property
    // count is missing.
    WriteFile(templatePath, "AABBCCDD");
    ObjectArrayEdit edit = OpenObjectArray(FooArray, Hex("01 00 00 00 00"), table, data);
    try {
        (void)AddTemplateElement(edit, table);
        ADD_FAILURE() << "accepted";
    } catch (const Refusal& refusal) {
        EXPECT_STREQ(refusal.what(), "Unknown class!");
    }
    // A header would have to be made from a bad line 1: refused before anything is added.
    WriteFile(templatePath, "AABB\r\n1\r\nFresh\r\nint\r\n00\r\n");
    // Opened again because the template file is read at opening; the old edit still holds the
    // single line.
    edit = OpenObjectArray(FooArray, Hex("01 00 00 00 00"), table, data);
    EXPECT_THROW((void)AddTemplateElement(edit, table), Refusal);
    // The header has to be checked before the properties are added: otherwise "Fresh" would stay
    // in the table of a refused edit.
    EXPECT_EQ(edit.ArrayElements.RowCount(), 0);
    EXPECT_EQ(table, Table);
}

// A document with one class whose properties are an int and the array.
TemplateDocument DocumentWithArray(const Bytes& arrayValue) {
    TemplateDocument doc;
    doc.StringTable = Table;
    // Lands at index 5, right after Table, and the property below refers to it as its type.
    doc.StringTable.push_back(FooArray);
    doc.ClassHeaders.resize(2);
    doc.ClassHeaders[0].BlockSize = 500;
    doc.ClassHeaders[1].BlockSize = 700;
    doc.StringTableOffset = 9000;
    // Row 0 stays empty and row 1 holds the array, so the array belongs to class 1 and a size
    // change applied to class 0 would show.
    doc.ClassProperties.SetRowCount(2);
    doc.ClassProperties.SetColCount(1, 1);
    doc.ClassProperties.Item(1, 0) =
        TProperty(0, static_cast<std::uint16_t>(doc.StringTable.size() - 1), arrayValue);
    return doc;
}

TEST_F(ObjectArrayEditTest, CommitAndStoreKeepTheSizesConsistent) {
    const Bytes value = BuildObjectArray(TwoElements());
    // A class index of -1 updates the property alone, without moving the class's block size or the
    // string table offset.
    struct StoreCase {
        int classIndex;
        std::int32_t blockDelta;
    };
    // Count 5 becomes "-1", the label text is ignored, count 7 becomes "$10000": no change
    // of length, then Add grows the value by one element (8 + 4 + 14 + 12 + 2 bytes).
    for (const StoreCase c : {StoreCase{1, 40}, StoreCase{-1, 0}}) {
        // Each case starts from a new document, but the data folder is shared: the first pass
        // writes the template and the second reads it.
        TemplateDocument doc = DocumentWithArray(value);
        TProperty& array = doc.ClassProperties.Item(1, 0);
        ObjectArrayEdit edit =
            OpenObjectArray(doc.TypeNameOf(array), array.Data(), doc.StringTable, data);
        // One text for each grid row over both elements. "$10000" is hexadecimal, 65536 in
        // decimal.
        CommitElementTexts(doc, edit, {"-1", "ignored", "$10000"}, '.');
        (void)AddTemplateElement(edit, doc.StringTable);
        StoreObjectArray(doc, c.classIndex, array, edit);

        ObjectArrayLayout expected = TwoElements();
        expected.elements[0].properties[0] = CountProperty(-1);
        expected.elements[1].properties[0] = CountProperty(0x10000);
        // The new element has Count 5 and not -1, because the template was taken from element 0 at
        // opening, before the texts were committed.
        expected.elements.push_back(
            Element(Hex("05 06 55 66 77 88 07 08"), {CountProperty(5), LabelProperty(3)}));
        EXPECT_EQ(array.Data(), BuildObjectArray(expected)) << c.classIndex;
        EXPECT_EQ(array.Size(), static_cast<std::int32_t>(value.size()) + 40) << c.classIndex;
        EXPECT_EQ(doc.ClassHeaders[0].BlockSize, 500) << c.classIndex;
        EXPECT_EQ(doc.ClassHeaders[1].BlockSize, 700 + c.blockDelta) << c.classIndex;
        EXPECT_EQ(doc.StringTableOffset, 9000 + c.blockDelta) << c.classIndex;
    }
}

TEST_F(ObjectArrayEditTest, RefusedTextStopsTheCommitAndTheValueStays) {
    const Bytes value = BuildObjectArray(TwoElements());
    TemplateDocument doc = DocumentWithArray(value);
    TProperty& array = doc.ClassProperties.Item(1, 0);
    ObjectArrayEdit edit =
        OpenObjectArray(doc.TypeNameOf(array), array.Data(), doc.StringTable, data);
    try {
        // Texts are committed row by row, so the first row is already changed when "x" is refused
        // in the third. The caller has to drop the edit or commit again; there is no rollback.
        CommitElementTexts(doc, edit, {"12", "", "x"}, '.');
        ADD_FAILURE() << "accepted";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    }
    EXPECT_EQ(edit.ArrayElements.Item(0, 0).Data(), Hex("0C 00 00 00")); // rows before it
    EXPECT_EQ(edit.ArrayElements.Item(1, 0).Data(), Hex("07 00 00 00"));
    // The document is unchanged because it is written by StoreObjectArray, which was not reached.
    EXPECT_EQ(array.Data(), value);
    EXPECT_EQ(doc.StringTableOffset, 9000);
}

TEST_F(ObjectArrayEditTest, RowsNotEditedKeepTheirBytes) {
    // A 2-byte int would become 4 bytes if its display text were committed.
    ObjectArrayLayout layout;
    layout.elements = {Element(Hex("01 02 11 22 33 44 03 04"),
                               {ElementProperty(1, 2, Hex("07 00")), CountProperty(5)})};
    const Bytes value = BuildObjectArray(layout);
    TemplateDocument doc = DocumentWithArray(value);
    TProperty& array = doc.ClassProperties.Item(1, 0);
    ObjectArrayEdit edit =
        OpenObjectArray(doc.TypeNameOf(array), array.Data(), doc.StringTable, data);
    // nullopt marks a row that was not edited, which is different from an empty text.
    CommitElementTexts(doc, edit, {std::nullopt, "9"}, '.');
    EXPECT_EQ(edit.ArrayElements.Item(0, 0).Data(), Hex("07 00"));
    EXPECT_EQ(edit.ArrayElements.Item(0, 1).Data(), Hex("09 00 00 00"));
    // An edited row is encoded as the type says, whatever its old length.
    EXPECT_TRUE(CommitElementText(doc, edit, 0, "7", '.'));
    EXPECT_EQ(edit.ArrayElements.Item(0, 0).Data(), Hex("07 00 00 00"));
    // There are two rows, 0 and 1, so row 2 does not exist and the call returns false.
    EXPECT_FALSE(CommitElementText(doc, edit, 2, "7", '.'));
}

TEST_F(ObjectArrayEditTest, NestedArrayEditLeavesTheOuterEditAlone) {
    // The outer element holds an inner array of one element with one int.
    constexpr const char* BarArray = "bTObjArray<class gCBar>";
    StringList table = Table;
    table.push_back(BarArray); // index 5
    ObjectArrayLayout inner;
    inner.elements = {Element(Hex("C9 00 0A 0B 0C 0D C9 00"), {CountProperty(1)})};
    ObjectArrayLayout outer;
    // The second property takes its name from index 3 and its type from index 5, the inner array,
    // whose whole encoding is its value.
    outer.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"),
                              {CountProperty(9), ElementProperty(3, 5, BuildObjectArray(inner))})};
    TemplateDocument doc = DocumentWithArray(BuildObjectArray(outer));
    // Index 5 is now BarArray, where DocumentWithArray had put FooArray. The outer array is
    // therefore opened with its type name given directly and not looked up in the document.
    doc.StringTable = table;
    TProperty& array = doc.ClassProperties.Item(1, 0);

    ObjectArrayEdit outerEdit = OpenObjectArray(FooArray, array.Data(), table, data);
    const StringList outerLines = outerEdit.TemplateLines;
    // A reference into the outer edit: storing the inner edit changes this property in place, and
    // the document sees it once the outer edit is stored.
    TProperty& nested = outerEdit.ArrayElements.Item(0, 1);
    ObjectArrayEdit innerEdit = OpenObjectArray(nested.TypeName(table), nested.Data(), table, data);
    (void)AddTemplateElement(innerEdit, doc.StringTable);
    // The nested property belongs to an element and not to a class, so there is no block size to
    // move yet.
    StoreObjectArray(doc, -1, nested, innerEdit);

    EXPECT_EQ(outerEdit.TemplateLines, outerLines);
    EXPECT_EQ(outerEdit.ArrayElements.RowCount(), 1);
    EXPECT_EQ(outerEdit.ArrayElements.Row(0).size(), 2u);
    // The added element equals the first one: the template came from it and the only header is
    // repeated.
    inner.elements.push_back(inner.elements[0]);
    EXPECT_EQ(nested.Data(), BuildObjectArray(inner));
    EXPECT_EQ(nested.Size(), static_cast<std::int32_t>(BuildObjectArray(inner).size()));
    EXPECT_EQ(doc.StringTableOffset, 9000); // class index -1 moves nothing else
    EXPECT_TRUE(std::filesystem::exists(data / "classes" / "_ gCBar.txt"));

    // The growth reaches the document here: 8 for the header, 4 for the count, 14 for the property
    // and 2 for the trailer make 28 bytes.
    StoreObjectArray(doc, 1, array, outerEdit);
    outer.elements[0].properties[1].value = BuildObjectArray(inner);
    EXPECT_EQ(array.Data(), BuildObjectArray(outer));
    EXPECT_EQ(doc.ClassHeaders[1].BlockSize, 700 + 28);
}

fixtures::PropertyLayout Property(std::string name, std::string type, Bytes value) {
    fixtures::PropertyLayout property;
    property.name = std::move(name);
    property.type = std::move(type);
    property.value = std::move(value);
    return property;
}

TEST_F(ObjectArrayEditTest, EditedArraySurvivesSaveAndReopen) {
    fixtures::TemplateLayout layout;
    layout.strings = Table;
    fixtures::ClassLayout foo;
    foo.name = "gCFoo";
    // The array lies between two other properties, so a wrong length would shift "After" when the
    // file is read again.
    foo.properties = {Property("Speed", "int", fixtures::I32(3)),
                      Property("Items", FooArray, BuildObjectArray(TwoElements())),
                      Property("After", "int", fixtures::I32(4))};
    layout.classes = {foo};
    const auto path = dir / "sample.tple";
    WriteFile(path, fixtures::BuildTemplate(layout));

    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, path.string()).Outcome, ReadOutcome::Completed);
    TProperty& array = doc.ClassProperties.Item(0, 1);
    ObjectArrayEdit edit =
        OpenObjectArray(doc.TypeNameOf(array), array.Data(), doc.StringTable, data);
    // The value shrinks this time: two elements of 40 and 28 bytes are replaced by one of 40, so
    // the sizes in the document must go down by 28.
    ClearElements(edit);
    (void)AddTemplateElement(edit, doc.StringTable);
    // The new element has two rows. 77 replaces the template's 5, and the label row ignores its
    // text.
    CommitElementTexts(doc, edit, {"77", "ignored"}, '.');
    // Must come before WriteTemplate, as the edit is separate from the document until it is
    // stored.
    StoreObjectArray(doc, 0, array, edit);
    WriteTemplate(doc, path.string());

    TemplateDocument reread;
    ASSERT_EQ(ReadTemplate(reread, path.string()).Outcome, ReadOutcome::Completed);
    ASSERT_EQ(reread.ClassProperties.Row(0).size(), 3u);
    const DecodedObjectArray decoded =
        DecodeObjectArray(reread.ClassProperties.Item(0, 1).Data(), reread.StringTable);
    ASSERT_EQ(decoded.ArrayElements.RowCount(), 1);
    EXPECT_EQ(decoded.HeadersRead[0].Raw, Hex("01 02 11 22 33 44 03 04"));
    EXPECT_EQ(decoded.ArrayElements.Item(0, 0).Data(), fixtures::I32(77));
    EXPECT_EQ(reread.ClassProperties.Item(0, 2).Data(), fixtures::I32(4));
    // The offset adjusted by StoreObjectArray must agree with the one read back from the saved
    // file.
    EXPECT_EQ(reread.StringTableOffset, doc.StringTableOffset);
}

} // namespace
} // namespace brenvik
