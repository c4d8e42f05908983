// Merges three versions of one generated template, each changed by the fuzz input. Merging
// must never crash; a merge that is clean (or settled toward a side) must write a file that
// reads back completely, and where one side is the base unchanged, the merge is the other
// side byte for byte. The stable listing of every version must not crash either. The
// templates hold object arrays, nested ones too, and edits can be aimed inside them, so that
// both sides change the same arrays and the merge goes element by element.
//
// Input: byte 0 picks the template (of fuzzing::MergeTemplateCount), byte 1 the preference
// (none, ours, theirs); then edits of four bytes each: the version (base, ours, theirs, by
// the value modulo 3; with fuzzing::MergeInsideArraysBit the offset counts within the
// template's object array values), a 16-bit little-endian offset (modulo the file's size, or
// the arrays' bytes) and the byte written there.

#include "compare/template_merge.h"
#include "document/template_file.h"
#include "fuzz_support.h"
#include "listing/stable_listing.h"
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
    const auto preference = static_cast<MergePreference>(data[1] % 3);
    const std::array<Bytes, 3> versions = fuzzing::MergeVersions(original, data, size);

    const ValueSettings settings; // no data folder: enum values show as numbers
    const std::array<const char*, 3> names = {"base.tple", "ours.tple", "theirs.tple"};
    std::array<std::optional<TemplateDocument>, 3> docs;
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t listed = 0;
        WriteStableListing(versions[i], settings,
                           [&](std::string_view text) { listed += text.size(); });
        FUZZ_CHECK(listed > 0, std::string("empty listing of ") + names[i]);
        docs[i] = ReadComplete(versions[i]);
    }
    if (!docs[0] || !docs[1] || !docs[2]) return 0;

    MergeReport report;
    try {
        report = MergeTemplates(*docs[0], *docs[1], *docs[2], preference, settings);
    } catch (const Error&) {
        return 0; // a side that differs in structure is refused
    }
    if (!report.Conflicts.empty() && !report.Resolved) return 0;

    const Bytes merged = WriteTemplateToBytes(*docs[0]);
    // Merged onto an unchanged side, the other side comes out as it is.
    for (const auto& [unchanged, other] : {std::pair{1, 2}, std::pair{2, 1}})
        if (versions[unchanged] == versions[0] && report.Conflicts.empty())
            FUZZ_CHECK(merged == WriteTemplateToBytes(*docs[other]),
                       std::string("merging onto an unchanged ") + names[unchanged] +
                           " does not give " + names[other]);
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
