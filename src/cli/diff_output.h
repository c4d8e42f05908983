#pragma once
// tple diff's output: the listing and the JSON document of a TemplateDiff.

#include "tool.h"

#include "compare/template_diff.h"

namespace brenvik::cli {

void WriteDiffText(Output& out, const TemplateDiff& diff, const TemplateDocument& oldDoc,
                   const TemplateDocument& newDoc, const Settings& settings);
void WriteDiffJson(Output& out, const TemplateDiff& diff, const TemplateDocument& oldDoc,
                   const TemplateDocument& newDoc, const Settings& settings);

} // namespace brenvik::cli
