// Merges three versions of one generated template, each changed by the fuzz input. Merging
// must never crash; a merge that is clean (or settled toward a side) must write a file that
// reads back completely. The stable listing of every version must not crash either.
//
// Input: byte 0 picks the template (of fuzzing::MergeTemplateCount), byte 1 the preference
// (none, ours, theirs); then edits of four bytes each: the version (base, ours, theirs, by
// the value modulo 3), a 16-bit little-endian offset (modulo the file's size) and the byte
// written there.

#include "listing/stable_listing.h"
#include "compare/template_merge.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_inputs.h"
#include "fuzz_support.h"
#include "template_builder.h"
#include "template_generator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brenvik;

const Bytes& TemplateBytes(std::uint8_t pick) {
    static const std::vector<Bytes> templates = [] {
        std::vector<Bytes> made;
        for (int i = 0; i < fuzzing::MergeTemplateCount; ++i)
            made.push_back(fixtures::BuildTemplate(
                bench::SmallTemplate(fuzzing::MergeTemplateSeed + static_cast<unsigned>(i))));
        return made;
    }();
    return templates[pick % templates.size()];
}

// The document of a file's bytes when they read completely and could be written back.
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
    const Bytes& original = TemplateBytes(data[0]);
    const auto preference = static_cast<MergePreference>(data[1] % 3);
    std::array<Bytes, 3> versions = {original, original, original};
    for (std::size_t at = 2; at + 4 <= size; at += 4) {
        Bytes& version = versions[data[at] % 3];
        const std::size_t offset = (data[at + 1] | (data[at + 2] << 8)) % version.size();
        version[offset] = static_cast<char>(data[at + 3]);
    }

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
