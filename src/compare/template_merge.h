#pragma once
// Three-way merge of templates that keep their structure: header references, string
// entries and property values, object arrays element by element.

#include "document/document.h"
#include "values/value_settings.h"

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
// settled toward preference when it names a side. An object array both sides changed is
// merged per element property while neither changed its element count (else it is a
// conflict). The base's string entries merge by index; strings appended on either side are
// all appended (one entry for a text both appended) and every reference keeps its own text;
// an entry removed on one side that the merge still uses is a conflict. Throws a Refusal when
// either side differs from base in structure. With unsettled conflicts base is left partly
// merged: do not write it.
[[nodiscard]] MergeReport MergeTemplates(TemplateDocument& base, const TemplateDocument& ours,
                                         const TemplateDocument& theirs, MergePreference preference,
                                         const ValueSettings& settings);

} // namespace brenvik
