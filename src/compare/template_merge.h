#pragma once
// Three-way merge of templates that keep their structure: header references, string
// entries and property values.

#include "values/value_settings.h"
#include "document/document.h"

#include <string>
#include <vector>

namespace brenvik {

enum class MergePreference { None, Ours, Theirs };

struct MergeReport {
    // One line per conflict: where, and the base, ours and theirs display texts.
    std::vector<std::string> Conflicts;
    bool Resolved = false; // the conflicts were settled toward the preferred side
};

// Merges ours and theirs into base (base becomes the result). A change on one side only is
// taken; the same change on both sides is taken once; different changes are conflicts,
// settled toward preference when it names a side. Throws a Refusal when either side differs
// from base in structure. With unsettled conflicts base is left partly merged: do not write it.
[[nodiscard]] MergeReport MergeTemplates(TemplateDocument& base, const TemplateDocument& ours,
                                         const TemplateDocument& theirs, MergePreference preference,
                                         const ValueSettings& settings);

} // namespace brenvik
