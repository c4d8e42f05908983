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
#include "document/template_file.h"
#include "fuzz_support.h"
#include "merge_versions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace brenvik;
using fuzzing::ReadComplete;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const fuzzing::MergeTemplate& original = fuzzing::MergeTemplateOf(data[0]);
    const auto policy = static_cast<ConflictPolicy>(data[1] % 3);
    const std::array<Bytes, 3> versions = fuzzing::MergeVersions(original, data, size);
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
