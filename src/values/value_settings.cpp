/*
 * Builds a context that points at doc's own string table, so doc must outlive it; EnumLists stays
 * null.
 */
#include "values/value_settings.h"

namespace brenvik {

ValueContext ContextFor(const ValueSettings& settings, const TemplateDocument& doc) {
    ValueContext context;
    context.StringTable = &doc.StringTable;
    context.DataFolders = settings.DataFolders;
    context.DecimalSeparator = settings.DecimalSeparator;
    return context;
}

} // namespace brenvik
