// Merges three mods of one generated template, each mutated by the fuzz input, against the
// original under a policy. Merging must never crash; a merge whose conflicts are all settled
// must write a file that reads back completely; where one mod alone changed anything, the merge
// is that mod byte for byte; and merging in the reverse load order settles alike whether any
// conflict is left.
//
// Input: byte 0 picks the template (of fuzzing::MergeTemplateCount), byte 1 the policy (stop,
// first, last); then edits of four bytes each, as the merge target reads them: the mod (by the
// value modulo 3; with fuzzing::MergeInsideArraysBit the offset counts within the template's
// object array values), a 16-bit little-endian offset and the byte written there.

#include "compare/mod_merge.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_inputs.h"
#include "fuzz_support.h"
#include "template_builder.h"
#include "template_generator.h"
#include "values/type_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brenvik;

struct Template {
    Bytes File;
    std::vector<std::size_t> InArrays; // the offsets of the object array values' bytes
};

const Template& TemplateOf(std::uint8_t pick) {
    static const std::vector<Template> templates = [] {
        std::vector<Template> made;
        for (int i = 0; i < fuzzing::MergeTemplateCount; ++i) {
            Template t{fixtures::BuildTemplate(bench::SmallTemplate(fuzzing::MergeTemplateSeed +
                                                                    static_cast<unsigned>(i))),
                       {}};
            TemplateDocument doc;
            (void)ReadTemplate(doc, TemplateImage::OfBytes(t.File));
            for (int c = 0; c < doc.ClassProperties.RowCount(); ++c)
                for (const TProperty& property : doc.ClassProperties.Row(c))
                    if (IsObjectArrayType(doc.TypeNameOf(property)))
                        for (std::int64_t k = 0; k < property.Size(); ++k)
                            t.InArrays.push_back(static_cast<std::size_t>(property.Offset() + k));
            made.push_back(std::move(t));
        }
        return made;
    }();
    return templates[pick % templates.size()];
}

std::optional<TemplateDocument> ReadComplete(ByteView file) {
    TemplateDocument doc;
    try {
        if (ReadTemplate(doc, TemplateImage::OfBytes(file)).Outcome != ReadOutcome::Completed)
            return {};
    } catch (const Error&) {
        return {};
    }
    if (!UnwritableReason(doc).empty()) return {};
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Template& original = TemplateOf(data[0]);
    const auto policy = static_cast<ConflictPolicy>(data[1] % 3);
    std::array<Bytes, 3> versions = {original.File, original.File, original.File};
    for (std::size_t at = 2; at + 4 <= size; at += 4) {
        const std::uint8_t which = data[at] & ~fuzzing::MergeInsideArraysBit;
        Bytes& version = versions[which % 3];
        const std::size_t number = data[at + 1] | (data[at + 2] << 8);
        const bool inArrays =
            (data[at] & fuzzing::MergeInsideArraysBit) != 0 && !original.InArrays.empty();
        const std::size_t offset = inArrays ? original.InArrays[number % original.InArrays.size()]
                                            : number % version.size();
        version[offset] = static_cast<char>(data[at + 3]);
    }
    std::array<std::optional<TemplateDocument>, 3> mods;
    for (std::size_t m = 0; m < 3; ++m)
        mods[m] = ReadComplete(versions[m]);
    if (!mods[0] || !mods[1] || !mods[2]) return 0;

    const ValueSettings settings; // no data folder: enum values show as numbers
    const auto merge = [&](const std::array<std::size_t, 3>& order)
        -> std::optional<std::pair<ModMergeReport, Bytes>> {
        std::vector<ModInput> inputs;
        for (std::size_t m : order)
            inputs.push_back({&*mods[m], "mod" + std::to_string(m)});
        auto result = ReadComplete(original.File);
        FUZZ_CHECK(result.has_value(), "the original does not read");
        try {
            ModMergeReport report = MergeMods(*result, inputs, policy, settings);
            return std::pair{std::move(report), WriteTemplateToBytes(*result)};
        } catch (const Refusal&) {
            return std::nullopt; // a string past the last index a reference can name
        }
    };
    const auto forward = merge({0, 1, 2});
    const auto backward = merge({2, 1, 0});
    if (!forward || !backward) return 0;
    const auto& [report, merged] = *forward;
    FUZZ_CHECK(report.Settled() == backward->first.Settled() || policy == ConflictPolicy::Stop,
               "a policy settles every conflict in one load order but not in the other");
    if (!report.Settled()) return 0;
    if (report.From.size() == 1 && report.Conflicts.empty())
        FUZZ_CHECK(merged == WriteTemplateToBytes(*mods[report.From[0]]),
                   "merging one changed mod does not give that mod");
    TemplateDocument readBack;
    ReadResult result;
    try {
        result = ReadTemplate(readBack, TemplateImage::OfBytes(merged));
    } catch (const Error& error) {
        FUZZ_CHECK(false, std::string("the merge does not read back: ") + error.what());
    }
    FUZZ_CHECK(result.Outcome == ReadOutcome::Completed,
               "the merge does not read back: " + result.Message);
    return 0;
}
