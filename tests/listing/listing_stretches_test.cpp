// Listings made on several threads, a stretch of classes each, are the listing one thread
// makes: in order, whatever the stretches and the threads.

#include "json/json_export.h"
#include "listing/listing_stretches.h"
#include "listing/stable_listing.h"
#include "test_documents.h"

#include "document/errors.h"
#include "document/template_file.h"
#include "template_generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenvik::testing {
namespace {

using namespace fixtures;

// Classes C0, C1, ... with 0 to 6 properties each.
TemplateDocument ManyClasses(int count) {
    // Only the document returned by ReadLayout outlives this call; the layout is scaffolding.
    TemplateLayout layout;
    for (int i = 0; i < count; ++i) {
        ClassLayout cls;
        cls.name = 'C';
        cls.name += std::to_string(i);
        // Class 13 gets six properties holding 130 to 135, while classes 0, 7, 14 and so on get
        // none, so stretches also meet empty classes. As j stays below 10, no value occurs twice.
        for (int j = 0; j < i % 7; ++j)
            cls.properties.push_back({.name = "P", .type = "int", .value = I32(i * 10 + j)});
        layout.classes.push_back(cls);
    }
    return ReadLayout(layout);
}

// "index:properties;" for each class of [first, last).
void Describe(const TemplateDocument& doc, int first, int last, ListingText& out) {
    // Appends to out and never clears it. Each class's text depends on its own index and property
    // count alone, so describing [0, 20) and then [20, 60) gives the same text as [0, 60) in one
    // go; the tests below rest on this. Class 13 gives "13:6;".
    for (int i = first; i < last; ++i) {
        out += std::to_string(i);
        out += ':';
        out += std::to_string(doc.ClassProperties.ColCount(i));
        out += ';';
    }
}

std::string DescribedInOrder(const TemplateDocument& doc, int first, int last,
                             const ListingPlan& plan) {
    std::string text;
    // The sink appends to text without a lock, so this relies on pieces being handed over one at a
    // time. The formatters share nothing but the document, which they just read.
    ListStretchesInOrder(
        doc, first, last,
        [&](unsigned) -> StretchFormatter {
            return [&](int from, int to, ListingText& out) { Describe(doc, from, to, out); };
        },
        [&](std::string_view piece) { text += piece; }, plan);
    return text;
}

TEST(ListStretchesInOrder, GivesTheTextOfOneThreadWhateverTheStretchesAndThreads) {
    const TemplateDocument doc = ManyClasses(60);
    // The whole document, a range that starts and ends inside it, and an empty range, for which
    // Describe writes nothing and the expected text is empty.
    for (const auto& [first, last] : {std::pair{0, 60}, std::pair{7, 31}, std::pair{5, 5}}) {
        ListingText expected;
        Describe(doc, first, last, expected);
        // The stretch size counts properties, not classes. The 60 classes hold 174 properties
        // together, so 1000 is more than any of the ranges has.
        for (const unsigned threads : {1u, 2u, 3u, 8u})
            for (const std::int64_t perStretch : {1, 2, 5, 13, 1000}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, stretches of " +
                             std::to_string(perStretch));
                EXPECT_EQ(DescribedInOrder(doc, first, last, {threads, perStretch}),
                          expected.View());
            }
    }
}

// Memory stays bounded: no thread runs further ahead of the sink than two stretches a
// thread.
TEST(ListStretchesInOrder, FormatsAtMostTwoStretchesAThreadAheadOfTheSink) {
    const TemplateDocument doc = ManyClasses(300);
    constexpr unsigned Threads = 3;
    // Atomic because formatters on several threads raise it; written and furthest are touched by
    // the sink alone.
    std::atomic<int> started{0};
    int written = 0;
    int furthest = 0;
    ListStretchesInOrder(
        doc, 0, 300,
        [&](unsigned) -> StretchFormatter {
            return [&](int from, int to, ListingText& out) {
                // Counted before the work, so a stretch still being formatted is already ahead of
                // the sink.
                ++started;
                Describe(doc, from, to, out);
            };
        },
        [&](std::string_view) {
            // The piece in hand is started but not yet written, so the difference is at least 1
            // here. With three threads it may reach 6.
            furthest = std::max(furthest, started.load() - written);
            ++written;
        },
        {Threads, 1});
    // One piece for each class, those without properties included.
    EXPECT_EQ(written, 300);
    EXPECT_GE(furthest, 1);
    EXPECT_LE(furthest, static_cast<int>(2 * Threads));
}

// What a failed stretch made before it failed is listed, then the error goes on; nothing
// after it is listed.
TEST(ListStretchesInOrder, AFormattersErrorEndsTheListingAfterTheTextBeforeIt) {
    const TemplateDocument doc = ManyClasses(60);
    ListingText before;
    Describe(doc, 0, 40, before);
    for (const unsigned threads : {1u, 4u}) {
        std::string text;
        EXPECT_THROW(ListStretchesInOrder(
                         doc, 0, 60,
                         [&](unsigned) -> StretchFormatter {
                             return [&](int from, int to, ListingText& out) {
                                 // Class by class, so that when class 40 throws, the classes
                                 // before it in the same stretch are already in out.
                                 for (int i = from; i < to; ++i) {
                                     if (i == 40) throw Refusal("class 40 cannot be listed");
                                     Describe(doc, i, i + 1, out);
                                 }
                             };
                         },
                         [&](std::string_view piece) { text += piece; }, {threads, 9}),
                     Refusal);
        // Ends with "39:4;". With four threads, later stretches may already have been formatted,
        // but their text must not reach the sink.
        EXPECT_EQ(text, before.View()) << threads << " threads";
    }
}

TEST(ListStretchesInOrder, ASinksErrorStopsTheThreads) {
    const TemplateDocument doc = ManyClasses(300);
    // The lambdas hold references to locals of this test, so no worker may outlive the call.
    std::atomic<int> formatted{0};
    int pieces = 0;
    EXPECT_THROW(ListStretchesInOrder(
                     doc, 0, 300,
                     [&](unsigned) -> StretchFormatter {
                         return [&](int from, int to, ListingText& out) {
                             ++formatted;
                             Describe(doc, from, to, out);
                         };
                     },
                     [&](std::string_view) {
                         if (++pieces == 3) throw IoError("the reader went away");
                     },
                     {4, 1}),
                 IoError);
    // The sink is not called again once it has thrown.
    EXPECT_EQ(pieces, 3);
    // Three pieces handed over plus two stretches for each of four threads: at most 11 of the 300
    // classes are formatted.
    EXPECT_LE(formatted.load(), 3 + 2 * 4);
}

// The generator's templates, of every type and both shapes, listed and exported on one thread
// and on several with small stretches.
class GeneratedListing : public ::testing::TestWithParam<bench::LargeShape> {
protected:
    void SetUp() override {
        path_ = (dir_ / "generated.tple").string();
        bench::WriteLargeTemplate(path_, 600'000, 11, GetParam());
    }
    // GoogleTest builds a new fixture object for each test, so each one writes and reads its own
    // template.
    TempDir dir_;
    std::string path_;
};

TEST_P(GeneratedListing, TextconvOnSeveralThreadsIsTheListingOfOne) {
    auto listing = [&](const ListingPlan& plan) {
        std::string text;
        WriteStableListingOfFile(
            path_, NoDataSettings(), [&](std::string_view piece) { text += piece; }, plan);
        return text;
    };
    const std::string one = listing({1, 0});
    // Guards the comparisons below, which would also hold if every listing came out empty.
    EXPECT_NE(one.find("string 0: "), std::string::npos);
    for (const ListingPlan plan : {ListingPlan{3, 1}, ListingPlan{4, 97}, ListingPlan{}})
        EXPECT_EQ(listing(plan), one) << plan.Threads << " threads, " << plan.PropertiesPerStretch;
}

TEST_P(GeneratedListing, TheExportOnSeveralThreadsIsTheExportOfOne) {
    TemplateDocument doc;
    // Fatal on failure, since exports of a partly read document could still agree with each other.
    ASSERT_EQ(ReadTemplate(doc, path_).Outcome, ReadOutcome::Completed);
    auto exported = [&](const ListingPlan& plan) {
        std::string json;
        ExportTemplate(
            doc, NoDataSettings(), [&](std::string_view piece) { json += piece; }, plan);
        return json;
    };
    const std::string one = exported({1, 0});
    // Importing the one-thread export must give back the file byte for byte, so the text the other
    // plans are held to is itself checked.
    EXPECT_EQ(ImportTemplate(one, NoDataSettings()), ReadFile(path_));
    for (const ListingPlan plan : {ListingPlan{3, 1}, ListingPlan{4, 97}, ListingPlan{}})
        EXPECT_EQ(exported(plan), one) << plan.Threads << " threads, " << plan.PropertiesPerStretch;
}

// Runs both tests above once for each shape, four in all.
INSTANTIATE_TEST_SUITE_P(Shapes, GeneratedListing,
                         ::testing::Values(bench::LargeShape::Mix,
                                           bench::LargeShape::SmallProperties));

} // namespace
} // namespace brenvik::testing
