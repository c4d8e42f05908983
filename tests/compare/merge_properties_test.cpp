// A property that holds for every template the generator makes: merging a side onto an
// unchanged one gives that side byte for byte.

#include "compare/template_access.h"
#include "compare/template_merge.h"
#include "test_documents.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "template_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using bench::Rng;

constexpr std::uint64_t FirstSeed = 0x5EED0000;
constexpr int Seeds = 400;

TemplateDocument ReadBytes(const TempDir& dir, const Bytes& bytes) {
    const auto path = dir / "read.tple";
    WriteFile(path, bytes);
    TemplateDocument doc;
    const ReadResult result = ReadTemplate(doc, path.string());
    EXPECT_EQ(result.Outcome, ReadOutcome::Completed) << result.Message;
    return doc;
}

// A copy of doc with one to three changes: values (new ones of the same type, or a byte
// flipped), string entries, header references. Its structure stays that of doc.
Bytes Mutated(const TemplateDocument& original, Rng& rng) {
    TemplateDocument doc = original;
    const int changes = static_cast<int>(rng.Between(1, 3));
    for (int change = 0; change < changes; ++change) {
        switch (rng.Below(4)) {
        case 0:
        case 1: {
            const int c = static_cast<int>(rng.Below(static_cast<std::uint32_t>(ClassCount(doc))));
            const int rows = PropertyCount(doc, c);
            if (rows == 0) break;
            const int row = static_cast<int>(rng.Below(static_cast<std::uint32_t>(rows)));
            const TProperty& property = PropertyOf(doc, c, row);
            Bytes value(ValueOf(property));
            if (value.empty() || rng.Chance(50))
                value = bench::SyntheticValue(TypeOf(doc, property), rng,
                                              static_cast<std::uint16_t>(std::min<std::size_t>(
                                                  StringsOf(doc).size(), 65535)));
            else
                value[rng.Below(static_cast<std::uint32_t>(value.size()))] ^=
                    static_cast<char>(1 + rng.Below(255));
            ReplaceValueOf(doc, c, row, value);
            break;
        }
        case 2: {
            const std::size_t index = rng.Below(static_cast<std::uint32_t>(StringsOf(doc).size()));
            SetStringEntry(doc, index, StringAt(doc, index) + static_cast<char>(rng.Below(256)));
            break;
        }
        default:
            SetHeaderGuid(doc, static_cast<int>(1 + rng.Below(2)),
                          GuidRefToText(bench::RandomBytes(rng, GuidRefSize)));
        }
    }
    return WriteTemplateToBytes(doc);
}

TEST(MergeProperties, MergingOntoAnUnchangedSideGivesTheOtherSideByteForByte) {
    TempDir dir;
    int changed = 0;
    for (std::uint64_t seed = FirstSeed; seed < FirstSeed + Seeds; ++seed) {
        Rng rng(seed);
        const Bytes a = BuildTemplate(bench::SmallTemplate(seed));
        const TemplateDocument docA = ReadBytes(dir, a);
        const Bytes b = Mutated(docA, rng);
        const TemplateDocument docB = ReadBytes(dir, b);
        changed += a != b;
        for (const bool theirsChanged : {true, false}) {
            TemplateDocument base = ReadBytes(dir, a);
            const MergeReport report =
                MergeTemplates(base, theirsChanged ? docA : docB, theirsChanged ? docB : docA,
                               MergePreference::None, NoDataSettings());
            ASSERT_TRUE(report.Conflicts.empty()) << "seed " << seed;
            ASSERT_EQ(WriteTemplateToBytes(base), b)
                << "seed " << seed << (theirsChanged ? ": merge(A, A, B)" : ": merge(A, B, A)");
        }
    }
    EXPECT_GT(changed, Seeds * 9 / 10); // the mutations really change the files
}

} // namespace
} // namespace brenvik::testing
