// Properties of the stable listing over every template the generator makes: it tells apart
// any two files that differ in more than the fields a save rewrites, and it comes out in file
// order however many workers list it.

#include "listing/stable_listing.h"
#include "test_documents.h"

#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "template_generator.h"
#include "values/type_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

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

std::string Listing(const TempDir& dir, const Bytes& bytes) {
    const auto path = dir / "listed.tple";
    WriteFile(path, bytes);
    std::string text;
    WriteStableListingOfFile(path.string(), NoDataSettings(),
                             [&](std::string_view piece) { text += piece; });
    return text;
}

bool ReadsCompletely(const TempDir& dir, const Bytes& bytes) {
    WriteFile(dir / "b.tple", bytes);
    TemplateDocument doc;
    try {
        return ReadTemplate(doc, (dir / "b.tple").string()).Outcome == ReadOutcome::Completed;
    } catch (const Error&) {
        return false; // damaged: counts, sizes or indices that cannot be right
    }
}

bool InFixedField(const std::vector<FileSpan>& fixed, std::int64_t at) {
    return std::any_of(fixed.begin(), fixed.end(),
                       [&](const FileSpan& span) { return at >= span.Begin && at < span.End; });
}

// Where the object array values that decode lie in the file.
std::vector<FileSpan> ArrayValues(const TemplateDocument& doc) {
    std::vector<FileSpan> spans;
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
        for (const TProperty& property : doc.ClassProperties.Row(i))
            if (IsObjectArrayType(doc.TypeNameOf(property)) &&
                TryDecodeObjectArrayView(property.Data()))
                spans.push_back({property.Offset(), property.Offset() + property.Size()});
    return spans;
}

// The value of the object array property whose bytes hold offset at, or nullopt.
std::optional<Bytes> ArrayValueAt(const Bytes& file, const std::vector<FileSpan>& arrays,
                                  std::int64_t at) {
    for (const FileSpan& span : arrays)
        if (at >= span.Begin && at < span.End)
            return file.substr(static_cast<std::size_t>(span.Begin),
                               static_cast<std::size_t>(span.End - span.Begin));
    return std::nullopt;
}

// Half the bytes changed lie inside object array values, where most changes leave an array
// that still decodes and is listed element by element.
TEST(StableListing, DiffersWheneverAByteOutsideTheFixedFieldsDoes) {
    TempDir dir;
    int stillReading = 0, cases = 0, insideArrays = 0;
    for (std::uint64_t seed = FirstSeed; seed < FirstSeed + Seeds; ++seed) {
        Rng rng(seed ^ 0xC0FFEE);
        const Bytes a = BuildTemplate(bench::UnusualSmallTemplate(seed));
        const TemplateDocument docA = ReadBytes(dir, a);
        const std::vector<FileSpan> fixed = FixedFields(docA);
        const std::vector<FileSpan> arrays = ArrayValues(docA);
        const std::string listingA = Listing(dir, a);

        for (int k = 0; k < 4; ++k) {
            std::int64_t at;
            if (k % 2 == 1 && !arrays.empty()) {
                const FileSpan& span = arrays[rng.Below(static_cast<std::uint32_t>(arrays.size()))];
                at = span.Begin + rng.Below(static_cast<std::uint32_t>(span.End - span.Begin));
            } else {
                do
                    at = rng.Below(static_cast<std::uint32_t>(a.size()));
                while (InFixedField(fixed, at));
            }
            Bytes b = a;
            b[static_cast<std::size_t>(at)] ^= static_cast<char>(1 + rng.Below(255));
            if (const auto value = ArrayValueAt(b, arrays, at))
                insideArrays += TryDecodeObjectArrayView(*value).has_value();
            stillReading += ReadsCompletely(dir, b);
            ++cases;
            ASSERT_NE(Listing(dir, b), listingA)
                << "seed " << seed << ", byte " << at << " changed, listing alike";
        }
        // The fields a save rewrites are left out, so changing them changes nothing.
        const FileSpan& span = fixed[rng.Below(static_cast<std::uint32_t>(fixed.size()))];
        Bytes b = a;
        b[static_cast<std::size_t>(span.Begin)] ^= static_cast<char>(1 + rng.Below(255));
        ASSERT_EQ(Listing(dir, b), listingA)
            << "seed " << seed << ", fixed field at " << span.Begin;
    }
    // Most single-byte changes leave a file that reads: the property is not carried by notes.
    EXPECT_GT(stillReading, cases / 2);
    // ... and many leave an array that is still listed by its elements.
    EXPECT_GT(insideArrays, cases / 6);
}

// A large template is listed a stretch of classes at a time by two workers: the stretches
// must come out whole and in file order.
TEST(StableListing, ALargeTemplateComesOutInFileOrder) {
    constexpr int Classes = 70, PerClass = 2000; // more than two stretches
    TemplateLayout layout;
    for (int c = 0; c < Classes; ++c) {
        ClassLayout cls;
        cls.name = "C";
        cls.name += std::to_string(c % 7);
        for (int p = 0; p < PerClass; ++p)
            cls.properties.push_back({.name = "P", .type = "int", .value = I32(c * PerClass + p)});
        layout.classes.push_back(std::move(cls));
    }
    TempDir dir;
    std::vector<std::string> lines;
    {
        const std::string text = Listing(dir, BuildTemplate(layout));
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
    }
    std::size_t at = 0;
    while (at < lines.size() && !lines[at].starts_with("classes: "))
        ++at;
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at++], "classes: " + std::to_string(Classes));
    for (int c = 0; c < Classes; ++c) {
        std::string name = "C";
        name += std::to_string(c % 7);
        name += '#';
        name += std::to_string(c / 7 + 1);
        ASSERT_LT(at, lines.size());
        ASSERT_TRUE(lines[at++].starts_with(name + ": lead word 1")) << "class " << c;
        for (int p = 0; p < PerClass; ++p) {
            // The second and later P of a class carry their number.
            std::string property = "P";
            if (p > 0) property += '#' + std::to_string(p + 1);
            ASSERT_EQ(lines[at++],
                      name + " / " + property + ": int = " + std::to_string(c * PerClass + p));
        }
    }
    EXPECT_EQ(lines[at], "after the classes: 0 bytes");
}

} // namespace
} // namespace brenvik::testing
