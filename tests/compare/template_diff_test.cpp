/*
 * Checks the alignment of two sequences and the template comparison that reports differences by
 * meaning instead of by position. Align runs the alignment on strings of letters, first on fixed
 * pairs with known answers, then on random ones measured against a plain longest common
 * subsequence. The remaining tests build layouts, read them as documents and look at the lists of
 * the resulting diff, where a class may have one index before and another after.
 */
#include "compare/template_diff.h"
#include "test_documents.h"

#include <gtest/gtest.h>

#include <random>

namespace brenvik::testing {
namespace {

using namespace fixtures;

// Sequences of letters; two items are the same when their letters are.
Alignment Align(const std::string& a, const std::string& b) {
    // The alignment sees no items, just two lengths and a callback that compares by index. The
    // callback takes the index into a first and the index into b second.
    return AlignSequences(
        static_cast<int>(a.size()), static_cast<int>(b.size()), [&](int i, int j) {
            return a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(j)];
        });
}

// Each expected pair holds an index into a and one into b; -1 stands for an item without a partner
// on that side.
struct AlignCase {
    const char* what;
    std::string a, b;
    Alignment expected;
};
void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.what << ": " << c.a << " / " << c.b;
}

class Alignments : public ::testing::TestWithParam<AlignCase> {};
TEST_P(Alignments, PairCommonItemsAndItemsReplacedInPlace) {
    EXPECT_EQ(Align(GetParam().a, GetParam().b), GetParam().expected);
}
// Items left between two common ones are paired in order, and what remains has no partner: for
// "axyb" and "apqrb", x goes with p, y with q, and r is added as {-1, 3}. In "ab" and "ba" one
// letter can be kept in order, here the b, so the a is removed and added again.
INSTANTIATE_TEST_SUITE_P(
    Cases, Alignments,
    ::testing::Values(AlignCase{"same", "abc", "abc", {{0, 0}, {1, 1}, {2, 2}}},
                      AlignCase{"replaced in place", "abc", "axc", {{0, 0}, {1, 1}, {2, 2}}},
                      AlignCase{"inserted", "abc", "abxc", {{0, 0}, {1, 1}, {-1, 2}, {2, 3}}},
                      AlignCase{"removed", "abc", "ac", {{0, 0}, {1, -1}, {2, 1}}},
                      AlignCase{"all added", "", "ab", {{-1, 0}, {-1, 1}}},
                      AlignCase{"all removed", "ab", "", {{0, -1}, {1, -1}}},
                      AlignCase{"swapped", "ab", "ba", {{0, -1}, {1, 0}, {-1, 1}}},
                      AlignCase{"more replaced than inserted",
                                "axyb",
                                "apqrb",
                                {{0, 0}, {1, 1}, {2, 2}, {-1, 3}, {3, 4}}}));

// Longest common subsequence of a and b, the plain way.
std::size_t LcsLength(const std::string& a, const std::string& b) {
    // at[i][j] is the length for the rest of a from i and the rest of b from j. The extra row and
    // column stay 0 and stand for an empty rest.
    std::vector<std::vector<std::size_t>> at(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Runs backwards because each cell reads its neighbours at i + 1 and j + 1. The test comes
    // before the decrement, so index 0 is reached and an empty string skips the loop without
    // wrapping the unsigned index.
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            at[i][j] = a[i] == b[j] ? at[i + 1][j + 1] + 1 : std::max(at[i + 1][j], at[i][j + 1]);
    return at[0][0];
}

TEST(AlignSequences, TakesEveryItemOnceInOrderAndPairsALongestCommonSubsequence) {
    // The fixed seed gives the same sequences on each run, so a failure can be repeated.
    std::mt19937 rng(29);
    for (int round = 0; round < 2000; ++round) {
        auto sequence = [&] {
            // Lengths from 0 to 11 over three letters: empty sequences occur, and repeated letters
            // leave many alignments to choose from.
            std::string s(rng() % 12, 'a');
            for (char& c : s)
                c = static_cast<char>('a' + rng() % 3);
            return s;
        };
        const std::string a = sequence(), b = sequence();
        const Alignment alignment = Align(a, b);
        int nextA = 0, nextB = 0;
        std::size_t common = 0;
        for (const auto& [i, j] : alignment) {
            ASSERT_TRUE(i >= 0 || j >= 0);
            if (i >= 0) {
                // The counter moves on just when a has an item in the pair, so a skipped, repeated
                // or reordered index fails here.
                ASSERT_EQ(i, nextA++) << a << " / " << b;
            }
            if (j >= 0) {
                ASSERT_EQ(j, nextB++) << a << " / " << b;
            }
            // Items replaced in place are paired too, but differ, so they do not count as common.
            if (i >= 0 && j >= 0 &&
                a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(j)])
                ++common;
        }
        // Catches items missing at the end, which the checks inside the loop cannot see.
        ASSERT_EQ(nextA, static_cast<int>(a.size()));
        ASSERT_EQ(nextB, static_cast<int>(b.size()));
        // Pairs in rising order form a common subsequence, so common cannot exceed the longest
        // length; reaching it means being equal to it.
        ASSERT_GE(common, LcsLength(a, b)) << a << " / " << b;
    }
}

TEST(DiffTemplates, FindsEachDifferenceByMeaning) {
    TemplateLayout before = HeroLayout();
    before.strings = StringTableOf(before);
    // Put in the table before the copy is made, so that the added class brings no new string and
    // the diff of the strings shows entry 0 alone.
    before.strings.push_back("Wizard");
    TemplateLayout after = before;
    // Inserted before the other changes: Hero moves from class 0 to 1 and Villain from 1 to 2, and
    // the indexes used below count on that.
    after.classes.insert(after.classes.begin(), ClassLayout{.name = "Wizard"});
    after.classes[2].properties[0].value = I32(5); // Villain's Health, now class 2
    after.classes[1].properties[3].value = U8(2);  // Hero's Alive
    after.strings[0] = "Axe";
    after.guid1[0] = 1;
    after.classes[2].tail = "t";

    const TemplateDiff diff = DiffTemplates(ReadLayout(before), ReadLayout(after));

    EXPECT_FALSE(diff.Same());
    EXPECT_EQ(diff.Guids, std::vector<int>{1});
    EXPECT_EQ(diff.Strings, std::vector<std::size_t>{0});
    // Just the inserted class is listed. Hero and Villain moved, but are still paired with their
    // old selves.
    ASSERT_EQ(diff.Classes.size(), 1u);
    EXPECT_EQ(diff.Classes[0].OldIndex, -1);
    EXPECT_EQ(diff.Classes[0].NewIndex, 0);
    ASSERT_EQ(diff.Properties.size(), 2u);
    EXPECT_EQ(diff.Properties[0].OldClass, 0);
    EXPECT_EQ(diff.Properties[0].NewClass, 1);
    EXPECT_EQ(diff.Properties[0].OldRow, 3);
    EXPECT_EQ(diff.Properties[0].NewRow, 3);
    EXPECT_EQ(diff.Properties[1].OldClass, 1);
    EXPECT_EQ(diff.Properties[1].NewClass, 2);
    EXPECT_EQ(diff.Properties[1].OldRow, 0);
    // The runs of the added class are not listed as differences of their own; the one entry is the
    // changed tail, run 6 before and run 8 after.
    ASSERT_EQ(diff.Runs.size(), 1u);
    EXPECT_EQ(diff.Runs[0].OldRun, 3 + 2 * 1 + 1); // the tail of Villain, class 1 before
    EXPECT_EQ(diff.Runs[0].NewRun, 3 + 2 * 2 + 1); // and class 2 after
}

TEST(DiffTemplates, FilesOfTheSameBytesAreTheSame) {
    const TemplateDocument a = ReadLayout(HeroLayout());
    const TemplateDocument b = ReadLayout(HeroLayout());
    EXPECT_TRUE(DiffTemplates(a, b).Same());
}

} // namespace
} // namespace brenvik::testing
