/*
 * Checks class templates, text files that describe the properties of a new element, from the
 * file's name to the finished properties. A template is a list of lines: one the properties do not
 * use, the property count, then a name, a type and hex data for each property. The tests follow
 * that path: the type name gives the file path, the file gives the lines, and the lines give
 * properties whose names and types are indices into a string table. Several tests check that a
 * refused template leaves the table and the elements as they were.
 */
#include "values/class_template.h"

#include "document/errors.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brenvik {
namespace {

using fixtures::Hex;
using fixtures::ReadFile;
using fixtures::TempDir;
using fixtures::WriteFile;

TEST(StripFileNameCharsTest, RemovesExactlyTheTenCharacters) {
    EXPECT_EQ(StripFileNameChars("a\\b/c:d*e.f?g\"h<i>j|k"), "abcdefghijk");
    EXPECT_EQ(StripFileNameChars("\\/:*.?\"<>|"), "");
    // Spaces, other punctuation and a byte outside ASCII all stay; only the ten characters are
    // taken out.
    const std::string kept = " _-+=,;'!@#$%^&()[]{}~`\xE9";
    EXPECT_EQ(StripFileNameChars(kept), kept);
}

struct PathCase {
    std::string typeName;
    std::string fileName;
};

// The class part is what follows the 16 characters of "bTObjArray<class", less its last character.
// "bTObjArray<class gCFoo>" leaves " gCFoo" and so "_ gCFoo.txt". With nothing left after the
// prefix, the name is the underscore alone.
TEST(ClassTemplatePathTest, FileNameIsUnderscoreAndStrippedClassPart) {
    const PathCase cases[] = {
        {"bTObjArray<class gCFoo>", "_ gCFoo.txt"}, // the space after the underscore stays
        {"bTObjArray<class gC.Foo:Bar>", "_ gCFooBar.txt"},
        {"bTObjArray<class gC<Inner>>", "_ gCInner.txt"},
        {"bTObjArray<class ../../up/x>", "_ upx.txt"}, // never leaves the classes folder
        {"bTObjArray<classgCFoo>", "_gCFoo.txt"},
        {"bTObjArray<class gCFoo", "_ gCFo.txt"}, // the last character is dropped, whatever it is
        {"bTObjArray<class>", "_.txt"},
        {"bTObjArray<class", "_.txt"},
    };
    const std::filesystem::path data = "/opt/brenvik/data";
    for (const PathCase& c : cases)
        EXPECT_EQ(ClassTemplatePath(data, c.typeName), data / "classes" / c.fileName) << c.typeName;
}

TEST(ClassTemplateFileTest, WritesEveryLineWithCrLfAndCreatesTheFolder) {
    TempDir dir;
    const auto path = dir / "data" / "classes" / "_ gCFoo.txt";
    // The last line is empty and still gets its CR LF. Without it, a property with no data would
    // lose its third line when the file is read back.
    WriteClassTemplate(path, {"11223344", "1", "Count", "int", "05000000", ""});
    EXPECT_EQ(ReadFile(path), "11223344\r\n1\r\nCount\r\nint\r\n05000000\r\n\r\n");
}

TEST(ClassTemplateFileTest, ReadGivesTheLinesBack) {
    TempDir dir;
    const auto path = dir / "_ gCFoo.txt";
    const StringList lines = {"11223344", "2", "A", "int", "", "", "bool", "01"};
    WriteClassTemplate(path, lines);
    EXPECT_EQ(ReadClassTemplate(path), lines);
    // A lone LF and a lone CR each end a line, and text after the last line end counts as a line
    // too.
    WriteFile(path, "AABBCCDD\n0\rx"); // other line ends, no final one
    EXPECT_EQ(ReadClassTemplate(path), (StringList{"AABBCCDD", "0", "x"}));
}

// A missing file is an ordinary result, nullopt, and not an error; the next test covers files that
// exist but cannot be used.
TEST(ClassTemplateFileTest, MissingFileIsNoTemplate) {
    TempDir dir;
    EXPECT_EQ(ReadClassTemplate(dir / "classes" / "_ none.txt"), std::nullopt);
}

TEST(ClassTemplateFileTest, FileErrorsNameThePath) {
    TempDir dir;
    // A folder where the file should be cannot be read.
    std::filesystem::create_directories(dir / "classes" / "_ gCDir.txt");
    // FAIL returns from the test instead of throwing, so the catch below sees only what the call
    // threw. An exception of another type would escape and fail the test as well.
    try {
        (void)ReadClassTemplate(dir / "classes" / "_ gCDir.txt");
        FAIL() << "reading a folder succeeded";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find("_ gCDir.txt"), std::string::npos) << error.what();
    }
    // A file where the classes folder should be: it cannot be created.
    WriteFile(dir / "blocked", "x");
    try {
        WriteClassTemplate(dir / "blocked" / "classes" / "_ gCFoo.txt", {"1", "0"});
        FAIL() << "writing below a file succeeded";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find("blocked"), std::string::npos) << error.what();
    }
}

// Three properties take 2 + 3 * 3 = 11 lines. "Count" matches "COUNT" at index 1 and "int" is at
// 2; "Label", "bCString" and "Other" are appended as 3, 4 and 5, and the second "Label" finds 3
// again.
TEST(TemplatePropertiesTest, MadeFromLinesWithIndicesFoundOrAppended) {
    StringList table = {"gCFoo", "COUNT", "int"};
    const StringList lines = {"11223344", "3",    "Count", "int",   "2A000000", "Label",
                              "bCString", "0100", "Label", "Other", "f"};
    const TList2D::RowType properties = MakeTemplateProperties(lines, table);
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(table, (StringList{"gCFoo", "COUNT", "int", "Label", "bCString", "Other"}));

    struct Expected {
        std::string name, type;
        Bytes data;
        std::uint16_t nameIndex, typeIndex;
    };
    const Expected expected[] = {
        // Found with letter case ignored: the name is the table's spelling.
        {"COUNT", "int", Hex("2A 00 00 00"), 1, 2},
        {"Label", "bCString", Hex("01 00"), 3, 4},
        {"Label", "Other", Hex("0F"), 3, 5}, // a name appended once serves again
    };
    for (std::size_t j = 0; j < properties.size(); ++j) {
        const TProperty& p = properties[j];
        EXPECT_EQ(p.Name(table), expected[j].name) << j;
        EXPECT_EQ(p.TypeName(table), expected[j].type) << j;
        EXPECT_EQ(p.Data(), expected[j].data) << j;
        EXPECT_EQ(p.Size(), static_cast<std::int32_t>(expected[j].data.size())) << j;
        EXPECT_EQ(p.Offset(), 0) << j;
        EXPECT_EQ(p.NameIndex(), expected[j].nameIndex) << j;
        EXPECT_EQ(p.TypeIndex(), expected[j].typeIndex) << j;
    }
}

// AppendTemplateElement returns the new element's row, 0 and then 1. A count of zero still adds a
// row, one without properties, and puts nothing in the string table.
TEST(TemplatePropertiesTest, ZeroPropertiesMakeAnEmptyElement) {
    StringList table;
    TList2D elements;
    EXPECT_EQ(AppendTemplateElement(elements, {"11223344", "0"}, table), 0);
    EXPECT_EQ(AppendTemplateElement(elements, {"11223344", "0"}, table), 1);
    EXPECT_EQ(elements.RowCount(), 2);
    EXPECT_TRUE(elements.Row(1).empty());
    EXPECT_TRUE(table.empty());
}

struct BadTemplateCase {
    const char* name;
    StringList lines;
    const char* message; // a part of the error's text
};

TEST(TemplatePropertiesTest, BadTemplateLeavesNoHalfMadeElement) {
    // The count must be a plain number that is not negative, with no spaces. The needed lines are
    // 2 + 3 * count, so two properties need 8. The huge count does not fit in 32 bits, yet the
    // message must name it in full.
    const BadTemplateCase cases[] = {
        {"count not a number", {"11223344", "two", "A", "int", "00"}, "line 2 ('two')"},
        {"negative count", {"11223344", "-1"}, "line 2 ('-1')"},
        {"empty count", {"11223344", ""}, "line 2 ('')"},
        {"spaces around the count", {"11223344", " 1", "A", "int", "00"}, "line 2 (' 1')"},
        {"too few lines",
         {"11223344", "2", "NewName", "NewType", "00", "B", "int"},
         "2 properties need 8 lines, the template has 7"},
        {"a huge count", {"11223344", "99999999999"}, "99999999999 properties need"},
    };
    for (const BadTemplateCase& c : cases) {
        StringList table = {"int"};
        TList2D elements;
        // One element with two properties is there beforehand, so the checks at the end notice a
        // row that was added as well as one that was damaged.
        elements.SetRowCount(1);
        elements.SetColCount(0, 2);
        try {
            (void)AppendTemplateElement(elements, c.lines, table);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
        EXPECT_EQ(elements.RowCount(), 1) << c.name;
        EXPECT_EQ(elements.Row(0).size(), 2u) << c.name;
        // In the case with too few lines the first property is complete, yet "NewName" and
        // "NewType" must not be in the table: the lines are counted before any string is added.
        EXPECT_EQ(table, StringList{"int"}) << c.name;
    }
}

// Without a second line there is no count at all, and that is a Refusal with a fixed text. A count
// line that is present but empty is a ConversionError, as the cases above show.
TEST(TemplatePropertiesTest, FewerThanTwoLinesIsAnUnknownClass) {
    for (const StringList& lines : {StringList{}, StringList{"11223344"}}) {
        StringList table;
        TList2D elements;
        try {
            (void)AppendTemplateElement(elements, lines, table);
            ADD_FAILURE() << lines.size() << " lines accepted";
        } catch (const Refusal& refusal) {
            EXPECT_STREQ(refusal.what(), "Unknown class!");
        }
        EXPECT_EQ(elements.RowCount(), 0);
    }
}

// 65535 strings use the indices 0 to 65534, so two new ones would need 65535 and 65536, and the
// last does not fit in 16 bits. Both are refused together, although the first would fit. With one
// string fewer they get 65534 and 65535, the highest possible index.
TEST(TemplatePropertiesTest, RefusedWhenNewStringsWouldNeedIndicesBeyond16Bits) {
    StringList table(65535, "x");
    const StringList lines = {"11223344", "1", "NewName", "NewType", "00"};
    EXPECT_THROW((void)MakeTemplateProperties(lines, table), ConversionError);
    EXPECT_EQ(table.size(), 65535u);
    table.pop_back();
    const TList2D::RowType properties = MakeTemplateProperties(lines, table);
    EXPECT_EQ(properties[0].NameIndex(), 65534);
    EXPECT_EQ(properties[0].TypeIndex(), 65535);
}

} // namespace
} // namespace brenvik
