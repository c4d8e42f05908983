/*
 * Checks the in-memory template document: how replacing a property's bytes carries the length
 * change into the class's block size and the string table offset, how the two-dimensional property
 * list resizes and reports bad indices, and how a property reads from a file buffer until it is
 * edited. The replacement tests start from one small document whose sizes can be worked out by
 * hand, and compare it with a second, untouched build of the same document. The list and property
 * tests build their own objects, so no state passes between tests.
 */
#include "document/document.h"
#include "document/errors.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

// The indices 0 and 1 mean something only against the string table set in ThreeClassDocument, so
// the order of that table and these two numbers must change together.
TProperty MakeProperty(Bytes data, std::int32_t offset) {
    return TProperty(0, 1, data, offset); // "Strength", "int"
}

// Three classes of two properties each, with block sizes and a string table offset that
// the test can follow.
TemplateDocument ThreeClassDocument() {
    TemplateDocument doc;
    doc.StringTable = {"Strength", "int"};
    // The rows must exist before the loop asks for them, because Row throws for an index at or
    // past the row count.
    doc.ClassProperties.SetRowCount(3);
    for (int i = 0; i < 3; ++i) {
        // Each property takes 14 bytes: 10 of record fields and 4 of value. The block size is
        // therefore 25 + 28 = 53 for each class, and the two offsets set below lie 14 apart.
        doc.ClassHeaders.push_back(TClassHeader{25 + 2 * 14, static_cast<std::uint16_t>(i), 1, -1});
        doc.ClassProperties.Row(i).push_back(MakeProperty(Bytes(4, 'a'), 100 * i + 10));
        doc.ClassProperties.Row(i).push_back(MakeProperty(Bytes(4, 'b'), 100 * i + 24));
    }
    // Comes to 204 + 3 * 65 = 399, the starting value for the expected offset changes.
    doc.StringTableOffset = 204 + 3 * (12 + 53);
    return doc;
}

// With 4 bytes held at the start, each expected change is newLength - 4, such as 7 - 4 = 3. It
// applies to the edited class and the string table offset, or to nothing when classIndex is -1.
struct ReplaceCase {
    const char* what;
    int classIndex;
    std::size_t newLength;
    // Expected change of each class's BlockSize and of StringTableOffset.
    std::int32_t blockDelta[3];
    std::int32_t offsetDelta;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.what;
}

class ReplaceValueCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceValueCases, CarriesTheChangeOfLengthIntoTheEnclosingSizes) {
    const ReplaceCase& c = GetParam();
    TemplateDocument doc = ThreeClassDocument();
    const TemplateDocument before = ThreeClassDocument();
    // For classIndex -1 the edit still needs a real property, so one is borrowed from row 2. Its
    // bytes must change while all the sizes stay, since the index passed says that no class
    // encloses it.
    const int row = c.classIndex < 0 ? 2 : c.classIndex;
    TProperty& property = doc.ClassProperties.Item(row, 0);

    doc.ReplaceValue(c.classIndex, property, Bytes(c.newLength, 'z'));

    EXPECT_EQ(property.Size(), static_cast<std::int32_t>(c.newLength));
    EXPECT_EQ(property.Data(), Bytes(c.newLength, 'z'));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.ClassHeaders[i].BlockSize, before.ClassHeaders[i].BlockSize + c.blockDelta[i])
            << "class " << i;
        // Stored property offsets are not moved by an edit, not even those of properties that
        // follow the one edited.
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(doc.ClassProperties.Item(i, j).Offset(),
                      before.ClassProperties.Item(i, j).Offset());
    }
    EXPECT_EQ(doc.StringTableOffset, before.StringTableOffset + c.offsetDelta);
    // The neighbour in the same row must keep its own bytes.
    EXPECT_EQ(doc.ClassProperties.Item(row, 1).Data(), Bytes(4, 'b'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceValueCases,
    ::testing::Values(ReplaceCase{"grow by three in class 2", 2, 7, {0, 0, 3}, 3},
                      ReplaceCase{"same length", 1, 4, {0, 0, 0}, 0},
                      ReplaceCase{"not a class property", -1, 9, {0, 0, 0}, 0},
                      ReplaceCase{"empty bytes", 0, 0, {-4, 0, 0}, -4},
                      ReplaceCase{"shrink in the middle class", 1, 1, {0, -3, 0}, -3}));

TEST(ReplaceValue, MeasuresTheChangeFromTheStoredSize) {
    TemplateDocument doc = ThreeClassDocument();
    TProperty& property = doc.ClassProperties.Item(1, 0);
    // Makes the two ways of measuring differ: from the size field the change is 6 - 6 = 0, while
    // from the held bytes it would be 6 - 4 = 2 and both checks on the sizes would fail.
    property.SetSize(6); // the size field says 6 although 4 bytes are held
    const auto block = doc.ClassHeaders[1].BlockSize;
    const auto offset = doc.StringTableOffset;

    doc.ReplaceValue(1, property, Bytes(6, 'q'));

    EXPECT_EQ(doc.ClassHeaders[1].BlockSize, block);
    EXPECT_EQ(doc.StringTableOffset, offset);
    EXPECT_EQ(property.Size(), 6);
}

TEST(ReplaceValue, EditsThatRestoreTheLengthsRestoreTheSizes) {
    TemplateDocument doc = ThreeClassDocument();
    const TemplateDocument before = ThreeClassDocument();
    // The edits are interleaved so that a wrong change in one class cannot hide behind another.
    // Class 0 goes 53, 89, 86, 50, 53, class 2 goes 53, 49, 53, and the string table offset goes
    // 399, 435, 431, 428, 392, 396, 399.
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 0), Bytes(40, 'x'));
    doc.ReplaceValue(2, doc.ClassProperties.Item(2, 1), Bytes());
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 1), Bytes(1, 'y'));
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 0), Bytes(4, 'x'));
    doc.ReplaceValue(2, doc.ClassProperties.Item(2, 1), Bytes(4, 'w'));
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 1), Bytes(4, 'y'));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc.ClassHeaders[i].BlockSize, before.ClassHeaders[i].BlockSize);
    EXPECT_EQ(doc.StringTableOffset, before.StringTableOffset);
}

TEST(ReplaceValue, UnknownClassIndexChangesNothing) {
    TemplateDocument doc = ThreeClassDocument();
    TProperty& property = doc.ClassProperties.Item(0, 0);
    // Index 3 is the first one past the three classes. The error has to come before the property
    // is touched, or the document would be left with new bytes and old sizes.
    EXPECT_THROW(doc.ReplaceValue(3, property, Bytes(9, 'n')), ListIndexError);
    EXPECT_EQ(property.Data(), Bytes(4, 'a'));
    EXPECT_EQ(property.Size(), 4);
    EXPECT_EQ(doc.StringTableOffset, ThreeClassDocument().StringTableOffset);
}

TEST(TList2D, ShrinkingRowsReleasesThemAndGrowingGivesEmptyRows) {
    TList2D list;
    list.SetRowCount(3);
    for (int i = 0; i < 3; ++i) {
        list.SetColCount(i, 2);
        list.Item(i, 1).SetData("filled");
    }
    list.SetRowCount(1);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Item(0, 1).Data(), "filled");
    // Rows 1 and 2 held two properties each before the shrink, so any content kept from then would
    // show here.
    list.SetRowCount(3);
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_TRUE(list.Row(1).empty());
    EXPECT_TRUE(list.Row(2).empty());
    list.SetRowCount(3);
    EXPECT_EQ(list.RowCount(), 3);
}

TEST(TList2D, GrowingARowGivesFreshProperties) {
    TList2D list;
    list.SetRowCount(1);
    list.SetColCount(0, 2);
    const StringList names = {"a", "b", "c", "d", "e", "Old", "int"};
    // This reference is not to be used after the shrink to one column, which removes its property;
    // the checks below fetch the items again.
    TProperty& used = list.Item(0, 1);
    used = TProperty(5, 6, "data", 99);
    list.SetColCount(0, 1);
    EXPECT_EQ(list.Row(0).size(), 1u);
    list.SetColCount(0, 3);
    ASSERT_EQ(list.Row(0).size(), 3u);
    for (int j = 1; j < 3; ++j) {
        const TProperty& p = list.Item(0, j);
        EXPECT_EQ(p.Name(names), names[0]); // index 0, not the old 5 and 6
        EXPECT_EQ(p.TypeName(names), names[0]);
        EXPECT_TRUE(p.Data().empty());
        EXPECT_EQ(p.Size(), 0);
        EXPECT_EQ(p.Offset(), 0);
        EXPECT_EQ(p.NameIndex(), 0);
        EXPECT_EQ(p.TypeIndex(), 0);
    }
}

TEST(TList2D, PropertyStaysInPlaceWhileOtherRowsChange) {
    TList2D list;
    list.SetRowCount(1);
    list.SetColCount(0, 4);
    // Callers hold a reference to a property across other calls, so its address must survive the
    // growth and shrinking of the row list around it.
    TProperty* kept = &list.Item(0, 2);
    list.SetRowCount(1000);
    list.SetColCount(500, 7);
    list.SetRowCount(600);
    EXPECT_EQ(kept, &list.Item(0, 2));
}

struct IndexCase {
    const char* what;
    int row;
    int column; // -1: ask for the row only
    // The index that the error names: the row if the row is missing, otherwise the column.
    long long reported;
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.what;
}

class TList2DIndexCases : public ::testing::TestWithParam<IndexCase> {};

TEST_P(TList2DIndexCases, OutsideIndexIsAListIndexError) {
    TList2D list;
    list.SetRowCount(2);
    list.SetColCount(0, 3);
    const IndexCase& c = GetParam();
    // A plain try block is used because both the message and the index carried by the error are
    // checked.
    try {
        if (c.column < 0)
            (void)list.Row(c.row);
        else
            (void)list.Item(c.row, c.column);
        FAIL() << "no error for " << c.what;
    } catch (const ListIndexError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "List index out of bounds (" + std::to_string(c.reported) + ")");
        EXPECT_EQ(e.index(), c.reported);
    }
}

// Row 1 exists but was given no columns, so column 0 is the index reported there. For row 5,
// column 0, the row fails first and 5 is reported.
INSTANTIATE_TEST_SUITE_P(Cases, TList2DIndexCases,
                         ::testing::Values(IndexCase{"row past the end", 2, -1, 2},
                                           IndexCase{"negative row", -1, -1, -1},
                                           IndexCase{"column past the end", 0, 3, 3},
                                           IndexCase{"column of an empty row", 1, 0, 0},
                                           IndexCase{"item in a missing row", 5, 0, 5}));

TEST(StringTable, FindIgnoresCaseAndDuplicatesGetNewIndices) {
    TemplateDocument doc;
    doc.StringTable = {"Hero", "int", "float"};
    EXPECT_EQ(IndexOfText(doc.StringTable, "INT"), 1);
    doc.StringTable.push_back("int");
    EXPECT_EQ(doc.StringTable.size(), 4u);
    // With "int" at both 1 and 3, the search returns the first match.
    EXPECT_EQ(IndexOfText(doc.StringTable, "int"), 1);
    EXPECT_EQ(doc.StringOrEmpty(3), "int");
    EXPECT_EQ(doc.StringOrEmpty(4), "");
    // The largest 32-bit index must also give empty text and not wrap round to an entry.
    EXPECT_EQ(doc.StringOrEmpty(0xFFFFFFFF), "");
}

TEST(TProperty, MadeInMemoryItHoldsItsFieldsAndCopiesHoldTheirOwnBytes) {
    const StringList names = {"Hero", "Strength", "int"};
    TProperty a(1, 2, Bytes("\x01\x02\x03", 3), 77);
    EXPECT_EQ(a.Name(names), "Strength");
    EXPECT_EQ(a.TypeName(names), "int");
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(a.Offset(), 77);
    // The constructor is given no word, so 30 is the value a property made in memory starts with.
    EXPECT_EQ(a.Word(), 30);
    EXPECT_FALSE(a.AsRead());
    TProperty b = a;
    // Changing the copy must leave the original's three bytes alone, and the size follows the new
    // text, 12 characters.
    b.SetData("longer value");
    EXPECT_EQ(a.Data(), Bytes("\x01\x02\x03", 3));
    EXPECT_EQ(b.Data(), "longer value");
    EXPECT_EQ(b.Size(), 12);
    EXPECT_EQ(b.NameIndex(), 1);
    a = b;
    EXPECT_EQ(a.Data(), "longer value");
    TProperty moved = std::move(a);
    EXPECT_EQ(moved.Data(), "longer value");
    // An index outside the list names nothing.
    EXPECT_TRUE(TProperty(9, 9, "").Name(names).empty());
}

TEST(TProperty, AsReadItPointsIntoTheFileUntilAFieldChanges) {
    // name 1, type 2, word 30, size 4, value "abcd", then the next record's bytes
    const Bytes file = Bytes("\x01\x00\x02\x00\x1E\x00\x04\x00\x00\x00"
                             "abcd"
                             "next",
                             18);
    // The 10 is where the value starts; the fields are read from the ten bytes before it, low byte
    // first, so 1E 00 gives 30. The size of 4 ends the value before "next".
    TProperty p = TProperty::InFile(file.data(), 10);
    EXPECT_TRUE(p.AsRead());
    EXPECT_EQ(p.NameIndex(), 1);
    EXPECT_EQ(p.TypeIndex(), 2);
    EXPECT_EQ(p.Size(), 4);
    EXPECT_EQ(p.Data(), "abcd");
    EXPECT_EQ(p.Data().data(), file.data() + 10); // not a copy
    TProperty copy = p;
    EXPECT_EQ(copy.Data().data(), file.data() + 10);
    p.SetData(p.Data().substr(1)); // its own bytes, given back shorter
    EXPECT_FALSE(p.AsRead());
    EXPECT_EQ(p.Data(), "bcd");
    EXPECT_EQ(p.Size(), 3);
    EXPECT_EQ(p.NameIndex(), 1);
    // The offset still tells where the value stood in the file, although the bytes are now the
    // property's own.
    EXPECT_EQ(p.Offset(), 10);
    EXPECT_EQ(copy.Data(), "abcd");
    // Changing one field must carry the others over from the record, including the value.
    copy.SetTypeIndex(5);
    EXPECT_EQ(copy.TypeIndex(), 5);
    EXPECT_EQ(copy.Data(), "abcd");
    // Edits never write through to the buffer, which other properties may still point into.
    EXPECT_EQ(file.substr(0, 18), Bytes("\x01\x00\x02\x00\x1E\x00\x04\x00\x00\x00"
                                        "abcd"
                                        "next",
                                        18));
}

} // namespace
} // namespace brenvik
