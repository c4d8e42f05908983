#pragma once
// What the shared work on documents needs from the program that runs it to show and enter
// values: the data folders (enum lists, class templates) and the user's decimal separator.

#include "document/document.h"
#include "values/data_folders.h"
#include "values/value_context.h"

namespace brenvik {

struct ValueSettings {
    DataSearchPath DataFolders;
    char DecimalSeparator = '.';
};

// The context that shows and enters doc's values under settings.
[[nodiscard]] ValueContext ContextFor(const ValueSettings& settings, const TemplateDocument& doc);

} // namespace brenvik
