/*
 * Checks two ways of looking at a template document: the numbering of its opaque runs, and the
 * comparison of its structure with that of another document. Both tests start from ThreeClasses,
 * which describes a file as a layout; ReadLayout turns that layout into the document under test.
 * The run test walks the indexes and goes from index to place, back to the index and on to the
 * bytes. The structure test changes one copy of the layout per case and expects the text of the
 * first difference, or an empty text.
 */
#include "compare/template_access.h"
#include "test_documents.h"

#include "document/codecs.h"
#include "document/template_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;

// Gives the runs bytes that tell them apart, so that an index leading to the wrong run shows up as
// wrong bytes. The lead-ins of the three classes start with 'a', 'b' and 'c', and their tails are
// "t", "uu" and "vvv". The lead-ins and run1 must not be empty, because their first byte is
// overwritten here.
TemplateLayout ThreeClasses() {
    TemplateLayout layout = HeroLayout();
    layout.run1[0] = 'g';
    layout.finalRun = "final";
    layout.trailing = "after";
    layout.classes.push_back({.name = "Empty"});
    for (std::size_t i = 0; i < layout.classes.size(); ++i) {
        layout.classes[i].leadIn[0] = static_cast<char>('a' + i);
        layout.classes[i].tail = std::string(i + 1, static_cast<char>('t' + i));
    }
    return layout;
}

TEST(Runs, EachIndexHasOnePlaceThatLeadsBackToIt) {
    const TemplateLayout layout = ThreeClasses();
    const TemplateDocument doc = ReadLayout(layout);
    // Three header runs, two for each of three classes and two around the strings make 11. This
    // has to be an ASSERT: the loop below uses each run index on the expected list, which has 11
    // entries.
    ASSERT_EQ(RunCount(doc), 3 + 2 * 3 + 2);
    const std::vector<std::pair<RunRef, Bytes>> expected = {
        {{RunPlace::AfterFixedFields}, layout.run0},
        {{RunPlace::AfterGuid1}, layout.run1},
        {{RunPlace::AfterGuid2}, layout.run2},
        {{RunPlace::ClassLeadIn, 0}, layout.classes[0].leadIn},
        {{RunPlace::ClassTail, 0}, layout.classes[0].tail},
        {{RunPlace::ClassLeadIn, 1}, layout.classes[1].leadIn},
        {{RunPlace::ClassTail, 1}, layout.classes[1].tail},
        {{RunPlace::ClassLeadIn, 2}, layout.classes[2].leadIn},
        {{RunPlace::ClassTail, 2}, layout.classes[2].tail},
        {{RunPlace::BeforeStrings}, layout.finalRun},
        {{RunPlace::AfterStrings}, layout.trailing},
    };
    for (int k = 0; k < RunCount(doc); ++k) {
        const RunRef ref = RunAt(doc, k);
        const auto& [place, bytes] = expected[static_cast<std::size_t>(k)];
        EXPECT_EQ(ref.Place, place.Place) << k;
        EXPECT_EQ(ref.ClassIndex, place.ClassIndex) << k;
        // The way back: a place found from index k must give k again. For class c the lead-in is
        // run 3 + 2c and the tail is the one after it.
        EXPECT_EQ(RunIndexOf(doc, ref), k);
        EXPECT_EQ(RunBytes(doc, k), bytes) << k;
    }
    EXPECT_EQ(DescribeRun(RunAt(doc, 1)), "the header bytes between GUID1 and GUID2");
    // Run 6 is 3 + 2 * 1 + 1, the tail of class 1.
    EXPECT_EQ(DescribeRun(RunAt(doc, 6)), "the tail of class 1");
    EXPECT_EQ(DescribeRun(RunAt(doc, 9)), "the bytes before the string section");
    EXPECT_EQ(DescribeRun(RunAt(doc, 10)), "the bytes after the string section");
}

struct StructureCase {
    const char* what;
    std::function<void(TemplateLayout&)> change;
    // Empty when the change leaves the structure the same.
    std::string difference;
};
// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its output.
void PrintTo(const StructureCase& c, std::ostream* os) {
    *os << c.what;
}

class StructureDifferences : public ::testing::TestWithParam<StructureCase> {};
TEST_P(StructureDifferences, NameTheFirstOne) {
    TemplateLayout base = ThreeClasses();
    base.strings = StringTableOf(base);
    // The cases that rename something use this text, so both tables hold it already and the new
    // name is the difference that counts.
    base.strings.push_back("Other");
    TemplateLayout changed = base;
    GetParam().change(changed);
    EXPECT_EQ(StructureDifference(ReadLayout(base), ReadLayout(changed)), GetParam().difference);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureDifferences,
    ::testing::Values(
        StructureCase{"values, strings and references are no structure",
                      [](TemplateLayout& t) {
                          t.classes[0].properties[0].value = I32(1);
                          t.strings[0] = "Axe";
                          t.guid2[3] = 9;
                      },
                      ""},
        StructureCase{"class count", [](TemplateLayout& t) { t.classes.pop_back(); },
                      "the number of classes differs (3 and 2)"},
        StructureCase{"class name", [](TemplateLayout& t) { t.classes[1].name = "Other"; },
                      "class 1 has another name"},
        StructureCase{"lead word", [](TemplateLayout& t) { t.classes[1].leadWord = 8; },
                      "class 1 has another lead word"},
        StructureCase{"property count",
                      [](TemplateLayout& t) { t.classes[0].properties.pop_back(); },
                      "class 0 has another number of properties (6 and 5)"},
        StructureCase{"property name",
                      [](TemplateLayout& t) { t.classes[0].properties[2].name = "Other"; },
                      "property 2 of class 0 has another name"},
        StructureCase{"property type",
                      [](TemplateLayout& t) { t.classes[0].properties[4].type = "int"; },
                      "property 4 of class 0 has another type"},
        StructureCase{"opaque run", [](TemplateLayout& t) { t.classes[2].tail.assign(1, 'x'); },
                      "the opaque data differs in the tail of class 2"}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a case name, so spaces become
        // underscores and commas go. Two descriptions that end up alike would clash.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::erase(name, ',');
        return name;
    });

} // namespace
} // namespace brenvik::testing
