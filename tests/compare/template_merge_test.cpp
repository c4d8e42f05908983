#include "compare/template_merge.h"
#include "test_documents.h"

#include "document/errors.h"
#include "document/template_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

TEST(MergeTemplates, TakesEachSidesChangesAndSettlesConflictsTowardThePreferredSide) {
    TemplateLayout ours = HeroLayout(), theirs = HeroLayout();
    ours.classes[0].properties[0].value = I32(1);    // Count: ours only
    theirs.classes[1].properties[0].value = I32(2);  // Health: theirs only
    ours.classes[0].properties[1].value = F32(3.0f); // Speed: both, differently
    theirs.classes[0].properties[1].value = F32(4.0f);
    ours.guid1[0] = 9; // the same change on both sides
    theirs.guid1[0] = 9;
    const TemplateDocument oursDoc = ReadLayout(ours), theirsDoc = ReadLayout(theirs);

    TemplateDocument unsettled = ReadLayout(HeroLayout());
    const MergeReport report =
        MergeTemplates(unsettled, oursDoc, theirsDoc, MergePreference::None, NoDataSettings());
    EXPECT_FALSE(report.Resolved);
    EXPECT_EQ(report.Conflicts, std::vector<std::string>{"class 0 \"Hero\", property 1 \"Speed\" "
                                                         "(float): base 1.5, ours 3, theirs 4"});

    TemplateDocument merged = ReadLayout(HeroLayout());
    const MergeReport settled =
        MergeTemplates(merged, oursDoc, theirsDoc, MergePreference::Theirs, NoDataSettings());
    EXPECT_TRUE(settled.Resolved);
    TemplateLayout expected = HeroLayout();
    expected.classes[0].properties[0].value = I32(1);
    expected.classes[1].properties[0].value = I32(2);
    expected.classes[0].properties[1].value = F32(4.0f);
    expected.guid1[0] = 9;
    EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(expected));
}

TEST(MergeTemplates, ASideOfAnotherStructureIsRefused) {
    TemplateLayout theirs = HeroLayout();
    theirs.classes[1].leadWord = 8;
    TemplateDocument base = ReadLayout(HeroLayout());
    try {
        (void)MergeTemplates(base, ReadLayout(HeroLayout()), ReadLayout(theirs),
                             MergePreference::Ours, NoDataSettings());
        FAIL() << "merged";
    } catch (const Refusal& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("theirs differs from the base in structure (class 1 "
                                              "has another lead word)"));
    }
}

} // namespace
} // namespace brenvik::testing
