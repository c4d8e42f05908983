// The synthetic templates the benchmarks and the fuzz seeds rest on must be what they claim:
// well-formed files of the stated size and content, the same for the same seed.

#include "document/codecs.h"
#include "document/template_file.h"
#include "fuzz_inputs.h"
#include "template_generator.h"
#include "values/type_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace brenvik;
namespace fx = brenvik::fixtures;
namespace fs = std::filesystem;

// Recounts classes, properties and strings from the file as read back, so the reported figures are
// checked against the reader and not against the generator's own bookkeeping.
TEST(TemplateGenerator, LargeTemplateReadsCompletelyWithTheCountsItReports) {
    fx::TempDir dir;
    const auto path = dir / "large.tple";
    const auto stats = bench::WriteLargeTemplate(path, 400'000, 3);

    EXPECT_EQ(stats.Bytes, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_GE(stats.Bytes, 400'000);
    EXPECT_LT(stats.Bytes, 500'000); // overshoots by at most one class
    TemplateDocument doc;
    // Fatal on failure, since counts from a partly read document would mean nothing.
    ASSERT_EQ(ReadTemplate(doc, path.string()).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(doc.ClassProperties.RowCount(), stats.Classes);
    std::int64_t properties = 0;
    std::set<std::string> types;
    // One pass gathers both the property total and the distinct type names; the set then shows
    // whether any type of the mix is missing.
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
        for (const auto& p : doc.ClassProperties.Row(i)) {
            ++properties;
            types.insert(std::string(doc.TypeNameOf(p)));
        }
    EXPECT_EQ(properties, stats.Properties);
    EXPECT_EQ(static_cast<std::int64_t>(doc.StringTable.size()), stats.Strings);
    // Every type of the mix occurs in a file of this size.
    for (const auto& type : bench::SyntheticTypeNames())
        EXPECT_TRUE(types.count(type)) << type;
}

// Goes further than a completed read: anything the reader accepts but the writer would put
// differently shows up as a byte difference.
TEST(TemplateGenerator, LargeTemplateIsConsistentSoWritingItBackGivesTheSameBytes) {
    fx::TempDir dir;
    const auto path = dir / "large.tple";
    bench::WriteLargeTemplate(path, 150'000, 4);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, path.string()).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(WriteTemplateToBytes(doc), fx::ReadFile(path));
}

// Files a and b share size and seed, while c differs in the seed alone. The second comparison
// catches a generator that ignores its seed, which the first would let pass.
TEST(TemplateGenerator, SameSeedGivesTheSameFileAndAnotherSeedAnother) {
    fx::TempDir dir;
    bench::WriteLargeTemplate(dir / "a.tple", 50'000, 9);
    bench::WriteLargeTemplate(dir / "b.tple", 50'000, 9);
    bench::WriteLargeTemplate(dir / "c.tple", 50'000, 10);
    EXPECT_EQ(fx::ReadFile(dir / "a.tple"), fx::ReadFile(dir / "b.tple"));
    EXPECT_NE(fx::ReadFile(dir / "a.tple"), fx::ReadFile(dir / "c.tple"));
}

// Reads every file in the folder, so one bad file among the 25 fails the test and is named by its
// path.
TEST(TemplateGenerator, SmallTemplatesAreNumberedAndEachReadsCompletely) {
    fx::TempDir dir;
    bench::WriteSmallTemplates(dir / "many", 25, 1);
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir / "many")) {
        ++count;
        TemplateDocument doc;
        EXPECT_EQ(ReadTemplate(doc, entry.path().string()).Outcome, ReadOutcome::Completed)
            << entry.path();
        // A completed read does not imply any content: the "no_classes" seed below completes as
        // well.
        EXPECT_GE(doc.ClassProperties.RowCount(), 1);
    }
    EXPECT_EQ(count, 25);
    // Numbering starts at 0, so the last of 25 files carries 24, padded to five digits.
    EXPECT_TRUE(fs::exists(dir / "many" / "sample_00024.tple"));
}

// Puts all the properties into a single class, the case of one very long row. The class count must
// be confirmed before row 0 is accessed.
TEST(TemplateGenerator, WideClassHoldsTheAskedNumberOfProperties) {
    fx::TempDir dir;
    fx::WriteFile(dir / "wide.tple", fx::BuildTemplate(bench::WideClassTemplate(10'000, 1)));
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, (dir / "wide.tple").string()).Outcome, ReadOutcome::Completed);
    ASSERT_EQ(doc.ClassProperties.RowCount(), 1);
    EXPECT_EQ(doc.ClassProperties.Row(0).size(), 10'000u);
}

// Walks the array layout by hand, using only the integer readers, so the generated bytes are
// checked independently of any array decoder.
TEST(TemplateGenerator, ObjectArrayValuesDecodeAsTheEditorExpects) {
    bench::Rng rng(11);
    for (const auto& type : bench::SyntheticTypeNames()) {
        if (!IsObjectArrayType(type)) continue;
        const Bytes value = bench::SyntheticValue(type, rng, 11);
        // The flag byte and the 4-byte count must be there before either is read.
        ASSERT_GE(value.size(), 5u);
        EXPECT_EQ(value[0], '\1') << "active";
        // count, then per element an 8-byte header, a property count, properties, trailer
        std::size_t p = 5;
        const auto elements = ReadU32(ByteView(value).substr(1));
        for (std::uint32_t e = 0; e < elements; ++e) {
            p += 8;
            const auto properties = ReadU32(ByteView(value).substr(p));
            p += 4;
            // A property has 10 bytes of fixed fields and then its data; the data length is the 4
            // bytes at offset 6. With 4 bytes of data the step is 14.
            for (std::uint32_t j = 0; j < properties; ++j)
                p += 10 + ReadU32(ByteView(value).substr(p + 6));
            // Each element must close with this word. A wrong length earlier in the element would
            // move p and most likely fail here.
            EXPECT_EQ(ReadU16(ByteView(value).substr(p)), 201);
            p += 2;
        }
        // The walk must end exactly at the last byte, with nothing left over and nothing overrun.
        EXPECT_EQ(p, value.size()) << type;
    }
}

// Each target needs a folder holding at least one seed. Beyond that, only the template seeds are
// opened, to confirm that they read to the outcome their role requires.
TEST(TemplateGenerator, FuzzSeedsExistForEveryTargetAndWellFormedTemplatesRead) {
    fx::TempDir dir;
    bench::WriteFuzzSeeds(dir.path());
    for (const char* target : {"read_template", "object_array", "codecs", "parse_value",
                               "format_value", "text_lines", "apply_lines"})
        EXPECT_FALSE(fs::is_empty(dir / target)) << target;
    // A file without classes and one with odd fields still count as well-formed, so both must
    // complete.
    for (const char* seed : {"small_0", "small_3", "no_classes", "odd_fields", "with_array"}) {
        TemplateDocument doc;
        EXPECT_EQ(ReadTemplate(doc, (dir / "read_template" / seed).string()).Outcome,
                  ReadOutcome::Completed)
            << seed;
    }
    TemplateDocument applied;
    EXPECT_EQ(ReadTemplate(applied, (dir / "apply_template.tple").string()).Outcome,
              ReadOutcome::Completed);
    // This seed must stay malformed: it has to end in Stopped, or the seeds would no longer cover
    // that outcome through it.
    TemplateDocument stopped;
    EXPECT_EQ(ReadTemplate(stopped, (dir / "read_template" / "bad_end_marker").string()).Outcome,
              ReadOutcome::Stopped);
}

} // namespace
