// tple strings --usage and --unused.

#include "cli_fixtures.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Strings 0-3 given; the builder appends the names and types from 4 on: Hero 4, Greeting 5,
// bCString 6, Title 7, eCLocString 8, Script 9, eCScriptProxyScript 10, CharScript 11,
// Items 12, bTObjArray<class gCItem> 13, Broken 14.
TemplateLayout UsageLayout() {
    TemplateLayout layout;
    layout.strings = {"Hello", "Spare", "OnUse", "Inner"};
    ObjectArrayLayout items;
    // The element's property gives its name and type as string indexes: 3 is Inner and 6 is
    // bCString. The 6 holds only while four strings are given and Greeting remains the first
    // property.
    items.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"), {ElementProperty(3, 6, U16(0))})};
    ClassLayout hero{.name = "Hero"};
    hero.properties = {
        {.name = "Greeting", .type = "bCString", .value = U16(0)},
        {.name = "Title", .type = "eCLocString", .value = U16(0)},
        {.name = "Script", .type = "eCScriptProxyScript", .value = Hex("01 00 01 02 00")},
        // A zero first word holds a character: the index-like bytes after it refer to nothing.
        {.name = "CharScript", .type = "eCScriptProxyScript", .value = Hex("00 00 41 02 00")},
        {.name = "Items", .type = "bTObjArray<class gCItem>", .value = BuildObjectArray(items)},
        {.name = "Broken", .type = "bTObjArray<class gCItem>", .value = Hex("01 FF FF FF 7F")},
    };
    layout.classes = {hero};
    return layout;
}

TEST(StringUsage, CountsClassNamesPropertyNamesTypeNamesAndValuesPerString) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "usage.tple", UsageLayout());

    const RunResult run = RunTple({"strings", "--usage", path});

    ASSERT_EQ(run.status, 0) << run.err;
    // After the index come the uses as class name, property name, type name and value. Hello has
    // three values: Greeting, Title and the property inside Items. That nested property also
    // counts once for Inner as a name and makes the second use of bCString as a type.
    const std::vector<std::string> expected{
        "0\t0\t0\t0\t3\tHello",
        "1\t0\t0\t0\t0\tSpare",
        "2\t0\t0\t0\t1\tOnUse",
        "3\t0\t1\t0\t0\tInner",
        "4\t1\t0\t0\t0\tHero",
        "5\t0\t1\t0\t0\tGreeting",
        "6\t0\t0\t2\t0\tbCString",
        "7\t0\t1\t0\t0\tTitle",
        "8\t0\t0\t1\t0\teCLocString",
        "9\t0\t1\t0\t0\tScript",
        "10\t0\t0\t2\t0\teCScriptProxyScript",
        "11\t0\t1\t0\t0\tCharScript",
        "12\t0\t1\t0\t0\tItems",
        "13\t0\t0\t2\t0\tbTObjArray<class gCItem>",
        "14\t0\t1\t0\t0\tBroken",
    };
    EXPECT_EQ(Lines(run.out), expected);
    // Broken cannot be read as an array, yet its name and type are counted and the status stays 0.
    // The note tells that the counts may lack references from inside it.
    EXPECT_EQ(run.err, "1 damaged object array values could not be looked into\n");
}

TEST(StringUsage, UnusedListsOnlyTheStringsNothingRefersTo) {
    TempDir dir;
    TemplateLayout layout = UsageLayout();
    // Given strings come first, so this one takes index 4 and the built names move up by one.
    // Hello stays in use through Greeting and Title. The tab must appear as \t to keep the output
    // at one line per string.
    layout.strings.push_back("Tab\there");
    const std::string path = WriteTemplate(dir, "usage.tple", layout);

    const RunResult run = RunTple({"strings", "--unused", path});

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1\tSpare\n4\tTab\\there\n");
}

TEST(StringUsage, NeedsAFileThatReadsCompletely) {
    TempDir dir;
    TemplateLayout layout = UsageLayout();
    // A wrong end marker stops the read. References after that point would be missed and their
    // strings wrongly listed as unused, so the command refuses instead.
    layout.classes[0].endMarker = 5;
    const RunResult run = RunTple({"strings", "--usage", WriteTemplate(dir, "bad.tple", layout)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("class end marker"));
}

} // namespace
} // namespace brenvik::testing
