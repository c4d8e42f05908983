#pragma once
// What the export and the import of the JSON form agree on.

#include "document/template_file.h"

#include <cstdint>
#include <string_view>

namespace brenvik::json_form {

inline constexpr int ExportVersion = 1;
// The lengths the reader takes for the header runs (by run index).
inline constexpr std::int64_t HeaderRunLengths[] = {layout::Run0Size, layout::Run1Size,
                                                    layout::Run2Size};

// The fingerprint "sum" is made of: one for the hex written, one for the text.
inline std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace brenvik::json_form
