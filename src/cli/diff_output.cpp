// tple diff's listing and JSON, built on the comparison of the shared library.

#include "diff_output.h"

#include "values/listing_text.h"
#include "compare/template_access.h"
#include "values/value_change.h"
#include "document/codecs.h"
#include "values/value_display.h"

#include <nlohmann/json.hpp>

namespace brenvik::cli {

namespace {

using Json = nlohmann::json;

std::string Quoted(std::string_view bytes) {
    return '"' + EscapeText(bytes) + '"';
}

std::string ClassLabel(int oldIndex, int newIndex, const std::string& name) {
    std::string label = "class ";
    if (oldIndex >= 0 && newIndex >= 0 && oldIndex != newIndex)
        label += std::to_string(oldIndex) + "->" + std::to_string(newIndex);
    else
        label += std::to_string(newIndex >= 0 ? newIndex : oldIndex);
    return label + ' ' + Quoted(name);
}

std::string RowLabel(int oldRow, int newRow, std::string_view name) {
    std::string label = "property ";
    if (oldRow >= 0 && newRow >= 0 && oldRow != newRow)
        label += std::to_string(oldRow) + "->" + std::to_string(newRow);
    else
        label += std::to_string(newRow >= 0 ? newRow : oldRow);
    return label + ' ' + Quoted(name);
}

std::string DisplayText(const TemplateDocument& doc, const TProperty& property,
                        const ValueContext& context) {
    return EscapeText(FormatValue(TypeOf(doc, property), ValueOf(property), context));
}

ValueChangeText Change(const TemplateDocument& oldDoc, const TProperty& x,
                       const ValueContext& oldContext, const TemplateDocument& newDoc,
                       const TProperty& y, const ValueContext& newContext) {
    return DescribeValueChange(TypeOf(oldDoc, x), ValueOf(x), oldContext, TypeOf(newDoc, y),
                               ValueOf(y), newContext);
}

std::string RunLabel(const TemplateDocument& doc, int run) {
    const RunRef ref = RunAt(doc, run);
    if (ref.ClassIndex < 0) return DescribeRun(ref);
    return DescribeRun(ref) + " (" + Quoted(ClassNameOf(doc, ref.ClassIndex)) + ")";
}

} // namespace

void WriteDiffText(Output& out, const TemplateDiff& diff, const TemplateDocument& oldDoc,
                   const TemplateDocument& newDoc, const Settings& settings) {
    const ValueContext oldContext = ContextFor(settings, oldDoc);
    const ValueContext newContext = ContextFor(settings, newDoc);
    for (int which : diff.Guids)
        out << "GUID" << which << ": " << EscapeText(HeaderGuidOf(oldDoc, which)) << " -> "
            << EscapeText(HeaderGuidOf(newDoc, which)) << '\n';
    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    for (std::size_t k : diff.Strings) {
        out << "string " << k;
        if (k >= oldStrings.size())
            out << " added: " << Quoted(newStrings[k]);
        else if (k >= newStrings.size())
            out << " removed: " << Quoted(oldStrings[k]);
        else
            out << ": " << Quoted(oldStrings[k]) << " -> " << Quoted(newStrings[k]);
        out << '\n';
    }
    for (const TemplateDiff::Class& c : diff.Classes) {
        if (c.OldIndex < 0) {
            out << ClassLabel(-1, c.NewIndex, ClassNameOf(newDoc, c.NewIndex)) << " added ("
                << PropertyCount(newDoc, c.NewIndex) << " properties)\n";
        } else if (c.NewIndex < 0) {
            out << ClassLabel(c.OldIndex, -1, ClassNameOf(oldDoc, c.OldIndex)) << " removed ("
                << PropertyCount(oldDoc, c.OldIndex) << " properties)\n";
        } else {
            out << ClassLabel(c.OldIndex, c.NewIndex, ClassNameOf(oldDoc, c.OldIndex));
            if (ClassNameOf(oldDoc, c.OldIndex) != ClassNameOf(newDoc, c.NewIndex))
                out << " renamed " << Quoted(ClassNameOf(newDoc, c.NewIndex));
            if (ClassLeadWord(oldDoc, c.OldIndex) != ClassLeadWord(newDoc, c.NewIndex))
                out << " lead word " << ClassLeadWord(oldDoc, c.OldIndex) << " -> "
                    << ClassLeadWord(newDoc, c.NewIndex);
            out << '\n';
        }
    }
    for (const TemplateDiff::Property& p : diff.Properties) {
        const std::string className =
            p.NewClass >= 0 ? ClassNameOf(newDoc, p.NewClass) : ClassNameOf(oldDoc, p.OldClass);
        out << ClassLabel(p.OldClass, p.NewClass, className) << ", ";
        if (p.OldRow < 0) {
            const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
            out << RowLabel(-1, p.NewRow, NameOf(newDoc, y)) << " ("
                << EscapeText(TypeOf(newDoc, y))
                << ") added: " << DisplayText(newDoc, y, newContext) << '\n';
            continue;
        }
        const TProperty& x = PropertyOf(oldDoc, p.OldClass, p.OldRow);
        if (p.NewRow < 0) {
            out << RowLabel(p.OldRow, -1, NameOf(oldDoc, x)) << " ("
                << EscapeText(TypeOf(oldDoc, x))
                << ") removed: " << DisplayText(oldDoc, x, oldContext) << '\n';
            continue;
        }
        const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
        out << RowLabel(p.OldRow, p.NewRow, NameOf(oldDoc, x));
        if (NameOf(oldDoc, x) != NameOf(newDoc, y)) out << " renamed " << Quoted(NameOf(newDoc, y));
        if (TypeOf(oldDoc, x) != TypeOf(newDoc, y))
            out << " (" << EscapeText(TypeOf(oldDoc, x)) << " -> " << EscapeText(TypeOf(newDoc, y))
                << ")";
        else
            out << " (" << EscapeText(TypeOf(oldDoc, x)) << ")";
        const ValueChangeText change = Change(oldDoc, x, oldContext, newDoc, y, newContext);
        out << ": " << EscapeText(change.Old) << " -> " << EscapeText(change.New) << '\n';
    }
    for (const TemplateDiff::Run& r : diff.Runs)
        out << "opaque data differs: " << RunLabel(oldDoc, r.OldRun) << '\n';
}

namespace {

Json TextJson(std::string_view bytes) {
    return Json(Cp1252ToUtf8(bytes));
}

// text: the display text, or the hex form where the change would not show in it.
Json PropertyJson(const TemplateDocument& doc, const TProperty& property, std::string_view text) {
    return Json{{"name", TextJson(NameOf(doc, property))},
                {"type", TextJson(TypeOf(doc, property))},
                {"hex", HexEncode(ValueOf(property))},
                {"text", TextJson(text)}};
}

Json PropertyJson(const TemplateDocument& doc, const TProperty& property,
                  const ValueContext& context) {
    return PropertyJson(doc, property,
                        FormatValue(TypeOf(doc, property), ValueOf(property), context));
}

Json IndexJson(int index) {
    return index < 0 ? Json(nullptr) : Json(index);
}

} // namespace

void WriteDiffJson(Output& out, const TemplateDiff& diff, const TemplateDocument& oldDoc,
                   const TemplateDocument& newDoc, const Settings& settings) {
    const ValueContext oldContext = ContextFor(settings, oldDoc);
    const ValueContext newContext = ContextFor(settings, newDoc);
    Json document{{"same", diff.Same()}};
    Json& guids = document["guids"] = Json::array();
    for (int which : diff.Guids)
        guids.push_back({{"guid", which},
                         {"old", TextJson(HeaderGuidOf(oldDoc, which))},
                         {"new", TextJson(HeaderGuidOf(newDoc, which))}});
    Json& strings = document["strings"] = Json::array();
    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    for (std::size_t k : diff.Strings) {
        const bool inOld = k < oldStrings.size(), inNew = k < newStrings.size();
        strings.push_back({{"index", k},
                           {"change", !inOld   ? "added"
                                      : !inNew ? "removed"
                                               : "changed"},
                           {"old", inOld ? TextJson(oldStrings[k]) : Json(nullptr)},
                           {"new", inNew ? TextJson(newStrings[k]) : Json(nullptr)}});
    }
    Json& classes = document["classes"] = Json::array();
    for (const TemplateDiff::Class& c : diff.Classes) {
        Json entry{{"oldIndex", IndexJson(c.OldIndex)}, {"newIndex", IndexJson(c.NewIndex)}};
        entry["change"] = c.OldIndex < 0 ? "added" : c.NewIndex < 0 ? "removed" : "changed";
        entry["oldName"] =
            c.OldIndex < 0 ? Json(nullptr) : TextJson(ClassNameOf(oldDoc, c.OldIndex));
        entry["newName"] =
            c.NewIndex < 0 ? Json(nullptr) : TextJson(ClassNameOf(newDoc, c.NewIndex));
        entry["oldLeadWord"] =
            c.OldIndex < 0 ? Json(nullptr) : Json(ClassLeadWord(oldDoc, c.OldIndex));
        entry["newLeadWord"] =
            c.NewIndex < 0 ? Json(nullptr) : Json(ClassLeadWord(newDoc, c.NewIndex));
        classes.push_back(std::move(entry));
    }
    Json& properties = document["properties"] = Json::array();
    for (const TemplateDiff::Property& p : diff.Properties) {
        Json entry{{"oldClass", IndexJson(p.OldClass)},
                   {"newClass", IndexJson(p.NewClass)},
                   {"class", TextJson(p.NewClass >= 0 ? ClassNameOf(newDoc, p.NewClass)
                                                      : ClassNameOf(oldDoc, p.OldClass))},
                   {"oldRow", IndexJson(p.OldRow)},
                   {"newRow", IndexJson(p.NewRow)}};
        entry["change"] = p.OldRow < 0 ? "added" : p.NewRow < 0 ? "removed" : "changed";
        if (p.OldRow >= 0 && p.NewRow >= 0) {
            const TProperty& x = PropertyOf(oldDoc, p.OldClass, p.OldRow);
            const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
            const ValueChangeText change = Change(oldDoc, x, oldContext, newDoc, y, newContext);
            entry["old"] = PropertyJson(oldDoc, x, change.Old);
            entry["new"] = PropertyJson(newDoc, y, change.New);
        } else {
            entry["old"] =
                p.OldRow < 0
                    ? Json(nullptr)
                    : PropertyJson(oldDoc, PropertyOf(oldDoc, p.OldClass, p.OldRow), oldContext);
            entry["new"] =
                p.NewRow < 0
                    ? Json(nullptr)
                    : PropertyJson(newDoc, PropertyOf(newDoc, p.NewClass, p.NewRow), newContext);
        }
        properties.push_back(std::move(entry));
    }
    Json& runs = document["opaque"] = Json::array();
    for (const TemplateDiff::Run& r : diff.Runs)
        runs.push_back({{"where", RunLabel(oldDoc, r.OldRun)},
                        {"oldHex", HexEncode(RunBytes(oldDoc, r.OldRun))},
                        {"newHex", HexEncode(RunBytes(newDoc, r.NewRun))}});
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

} // namespace brenvik::cli
