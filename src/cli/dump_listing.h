#pragma once
// The classes of tple dump, in its two forms, formatted a stretch of classes at a time on
// every core and handed on in order.

#include "listing/listing_stretches.h"
#include "document/document.h"
#include "values/value_context.h"

#include <functional>
#include <string_view>

namespace brenvik::cli {

enum class DumpForm { Text, Json };

// Classes [first, last) of doc as tple dump lists them, to sink in order: in the text form a
// line "[index] name" per class and a line per property (its grid key, a tab, its display
// text); in the JSON form the elements of "classes", each after its separator (none before
// the class first). context gives the data folders and the decimal separator; its enum
// list cache, if any, is not used (each thread reads the lists once for itself).
void WriteDumpClasses(const TemplateDocument& doc, const ValueContext& context, DumpForm form,
                      int first, int last, const std::function<void(std::string_view)>& sink,
                      const ListingPlan& plan = {});

} // namespace brenvik::cli
