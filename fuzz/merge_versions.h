#pragma once
// What the two merge targets share: the generated templates they start from, with where their
// object array values lie, the three versions an input's four-byte edits make of one, and the
// reading of a version that counts only when it reads completely and could be written back.

#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_inputs.h"
#include "template_builder.h"
#include "template_generator.h"
#include "values/type_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brenvik::fuzzing {

struct MergeTemplate {
    Bytes File;
    std::vector<std::size_t> InArrays; // the offsets of the object array values' bytes
};

inline const MergeTemplate& MergeTemplateOf(std::uint8_t pick) {
    static const std::vector<MergeTemplate> templates = [] {
        std::vector<MergeTemplate> made;
        for (int i = 0; i < MergeTemplateCount; ++i) {
            MergeTemplate t{fixtures::BuildTemplate(
                                bench::SmallTemplate(MergeTemplateSeed + static_cast<unsigned>(i))),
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

// The three versions the edits from data[2] on make of original: four bytes each, the
// version (by the value modulo 3; with MergeInsideArraysBit the offset counts within the
// object array values), a 16-bit little-endian offset and the byte written there.
inline std::array<Bytes, 3> MergeVersions(const MergeTemplate& original, const std::uint8_t* data,
                                          std::size_t size) {
    std::array<Bytes, 3> versions = {original.File, original.File, original.File};
    for (std::size_t at = 2; at + 4 <= size; at += 4) {
        const std::uint8_t which = data[at] & ~MergeInsideArraysBit;
        Bytes& version = versions[which % 3];
        const std::size_t number = data[at + 1] | (data[at + 2] << 8);
        const bool inArrays = (data[at] & MergeInsideArraysBit) != 0 && !original.InArrays.empty();
        const std::size_t offset = inArrays ? original.InArrays[number % original.InArrays.size()]
                                            : number % version.size();
        version[offset] = static_cast<char>(data[at + 3]);
    }
    return versions;
}

// The document of a file's bytes when they read completely and could be written back.
inline std::optional<TemplateDocument> ReadComplete(ByteView file) {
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

} // namespace brenvik::fuzzing
