#include "compare/edits_file.h"
#include "compare_fixtures.h"

#include "document/errors.h"
#include "document/template_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

TemplateLayout Before() {
    TemplateLayout layout = HeroLayout();
    layout.strings = StringTableOf(layout);
    layout.strings.push_back("Shield");
    return layout;
}

// What MakeEdits writes, applied to the first document, gives the second's very bytes.
TEST(EditsFiles, MakeEditsTurnsTheFirstDocumentIntoTheSecond) {
    TemplateLayout after = Before();
    after.classes[0].properties[0].value = I32(-5);    // int: as text
    after.classes[0].properties[1].value = F32(0.25f); // float: as text
    after.classes[0].properties[2].value = U16(2);     // string reference: hex
    after.classes[0].properties[3].value = U8(2);      // bool 02: hex (no text gives it)
    after.classes[0].properties[5].value = Hex("FF");  // no text of its own: hex
    after.strings[0] = "Tab\there";
    after.strings.push_back("New");
    after.guid2[0] = 7;
    const TemplateDocument oldDoc = ReadLayout(Before());
    const TemplateDocument newDoc = ReadLayout(after);
    ValueSettings settings = NoDataSettings();
    settings.DecimalSeparator = ','; // the "@" lines keep the full stop whatever the settings

    const std::string edits = MakeEdits(oldDoc, newDoc, settings);

    EXPECT_THAT(edits, HasSubstr("@text\tHero\tCount\tint\t-5\n"));
    EXPECT_THAT(edits, HasSubstr("@text\tHero\tSpeed\tfloat\t0.25\n"));
    EXPECT_THAT(edits, HasSubstr("@hex\tHero\tTitle\tbCString\t0200\n"));
    EXPECT_THAT(edits, HasSubstr("@hex\tHero\tAlive\tbool\t02\n"));
    EXPECT_THAT(edits, HasSubstr("@string\t0\tTab\\there\n"));
    TemplateDocument applied = oldDoc;
    const EditsResult result = ApplyEdits(applied, edits, settings);
    EXPECT_TRUE(result.Failures.empty()) << result.Failures.front();
    EXPECT_EQ(result.Lines, 8);
    EXPECT_EQ(WriteTemplateToBytes(applied), WriteTemplateToBytes(newDoc));
}

TEST(EditsFiles, DocumentsOfAnotherStructureGiveNoEdits) {
    TemplateLayout after = Before();
    after.classes.pop_back();
    try {
        (void)MakeEdits(ReadLayout(Before()), ReadLayout(after), NoDataSettings());
        FAIL() << "edits made";
    } catch (const Refusal& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("the number of classes differs (2 and 1)"));
    }
}

// Every line is tried; one that fails leaves the document as it was.
TEST(EditsFiles, ABatchWithAFailingLineChangesNothingAndNamesEveryFailure) {
    const TemplateDocument before = ReadLayout(Before());
    TemplateDocument doc = before;
    const std::string edits = "# a comment\n"
                              "Hero\tCount\t50\n"
                              "\n"
                              "Hero\tCount\tfifty\n"
                              "@hex\tNobody\t0\t\t00\n"
                              "@string\t0\tAxe\n";

    const EditsResult result = ApplyEdits(doc, edits, NoDataSettings());

    EXPECT_EQ(result.Lines, 4);
    EXPECT_EQ(result.Failures,
              (std::vector<std::string>{
                  "line 4: 'fifty' is not a valid integer value",
                  "line 5: No class \"Nobody\": give an index from 0 to 1 or a class name"}));
    EXPECT_EQ(WriteTemplateToBytes(doc), WriteTemplateToBytes(before));
}

TEST(EditsFiles, AddressesByIndexNameOrTheNthOfAName) {
    TemplateLayout layout = Before();
    layout.classes.push_back(layout.classes[1]); // a second Villain
    TemplateDocument doc = ReadLayout(layout);
    const std::string edits = "@text\tVillain#2\tHealth\tint\t1\n"
                              "@text\t0\t0\t\t2\n"
                              "@text\tvillain\t0\tint\t3\n";

    const EditsResult result = ApplyEdits(doc, edits, NoDataSettings());

    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    EXPECT_EQ(doc.ClassProperties.Item(2, 0).Data(), I32(1));
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Data(), I32(2));
    EXPECT_EQ(doc.ClassProperties.Item(1, 0).Data(), I32(3));
}

} // namespace
} // namespace brenvik::testing
