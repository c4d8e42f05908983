// tple find: where a text appears in templates, with the class and property around it.

#include "tool.h"

#include "compare/template_search.h"
#include "document/errors.h"
#include "document/text.h"
#include "values/value_display.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brenvik::cli {

namespace {

constexpr int ExitNoMatch = 1;
constexpr int ExitTrouble = 2; // as grep: some file could not be searched

struct FindOptions {
    std::string pattern;
    std::vector<std::string> paths;
    bool classes = false, properties = false, types = false, values = false;
    bool ignoreCase = false, matchCase = false, wholeWord = false;
    bool json = false, count = false, recursive = false;
};

void WriteMatchedFields(Output& out, unsigned fields) {
    static constexpr std::pair<unsigned, const char*> Names[] = {{ClassNameField, "class"},
                                                                 {PropertyNameField, "property"},
                                                                 {TypeNameField, "type"},
                                                                 {ValueTextField, "value"}};
    out << "\"matched\": [";
    bool first = true;
    for (const auto& [field, name] : Names) {
        if ((fields & field) == 0) continue;
        out << (first ? "\"" : ", \"") << name << '"';
        first = false;
    }
    out << ']';
}

// One line per hit, the properties of a class visited once for all its hits.
void PrintHits(Tool& tool, const std::string& shownPath, const std::string& jsonPath,
               const LoadedTemplate& file, const ValueContext& context,
               const std::vector<SearchHit>& hits, bool json) {
    const TemplateDocument& doc = file.Doc;
    Output& out = tool.out;
    auto classText = [&](const SearchHit& hit) {
        return doc.ReadName(doc.ClassHeaders[static_cast<std::size_t>(hit.ClassIndex)].NameIndex);
    };
    auto printLine = [&](const SearchHit& hit, const TProperty* property) {
        if (json) {
            out << "{\"file\": " << jsonPath << ", \"class\": ";
            WriteJsonString(out, Cp1252ToUtf8(classText(hit)));
            out << ", \"classIndex\": " << hit.ClassIndex;
            if (property == nullptr) {
                out << ", \"row\": null, \"property\": null, \"type\": null, \"value\": null, ";
            } else {
                const std::string_view typeName = doc.TypeNameOf(*property);
                out << ", \"row\": " << hit.Row << ", \"property\": ";
                WriteJsonString(out, Cp1252ToUtf8(doc.NameOf(*property)));
                out << ", \"type\": ";
                WriteJsonString(out, Cp1252ToUtf8(typeName));
                out << ", \"value\": ";
                WriteJsonString(out,
                                Cp1252ToUtf8(FormatValue(typeName, property->Data(), context)));
                out << ", ";
            }
            WriteMatchedFields(out, hit.Fields);
            out << "}\n";
            return;
        }
        out << shownPath << '\t' << EscapeText(classText(hit)) << '\t' << hit.ClassIndex << '\t';
        if (property != nullptr) {
            const std::string_view typeName = doc.TypeNameOf(*property);
            out << EscapeText(doc.NameOf(*property)) << '\t' << EscapeText(typeName) << '\t'
                << EscapeText(FormatValue(typeName, property->Data(), context));
        } else {
            out << "\t\t";
        }
        out << '\n';
    };
    std::size_t next = 0;
    while (next < hits.size()) {
        const int classIndex = hits[next].ClassIndex;
        if (hits[next].Row < 0) printLine(hits[next++], nullptr);
        if (next >= hits.size() || hits[next].ClassIndex != classIndex) continue;
        int row = 0;
        doc.ClassProperties.ForEachInRow(classIndex, [&](const TProperty& property) {
            if (next < hits.size() && hits[next].ClassIndex == classIndex && hits[next].Row == row)
                printLine(hits[next++], &property);
            ++row;
        });
    }
}

// Searches one file; false when it could not be searched (the reason is on standard error).
bool FindInFile(Tool& tool, const FindOptions& options, const SearchQuery& query,
                const std::string& path, bool& matched) {
    try {
        const LoadedTemplate file = LoadTemplate(path);
        const ValueContext context = ContextFor(tool.settings, file.Doc);
        TemplateSearch search(file.Doc, query, context);
        const std::vector<SearchHit> hits = search.SearchAll();
        matched = matched || !hits.empty();
        const std::string shownPath = EscapeUtf8(path);
        // The path is the user's own bytes, not necessarily UTF-8: the library replaces what
        // is not.
        const std::string jsonPath =
            options.json ? nlohmann::json(path).dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace)
                         : std::string();
        if (options.count) {
            if (options.json)
                tool.out << "{\"file\": " << jsonPath << ", \"count\": " << hits.size() << "}\n";
            else
                tool.out << shownPath << '\t' << hits.size() << '\n';
        } else {
            PrintHits(tool, shownPath, jsonPath, file, context, hits, options.json);
        }
        if (!file.Complete()) {
            // What was read has been searched; the rest could not be.
            Message(EscapeUtf8(path) + ": the read " + file.StopText());
            return false;
        }
        return true;
    } catch (const StandardOutputError&) {
        throw;
    } catch (const std::exception& error) {
        Message(ShownMessage(error));
        return false;
    }
}

int RunFind(Tool& tool, const FindOptions& options) {
    SearchQuery query;
    query.Text = TypedCp1252(options.pattern, "PATTERN");
    query.MatchCase = options.matchCase;
    query.WholeWord = options.wholeWord;
    unsigned fields = 0;
    if (options.classes) fields |= ClassNameField;
    if (options.properties) fields |= PropertyNameField;
    if (options.types) fields |= TypeNameField;
    if (options.values) fields |= ValueTextField;
    query.Fields = fields == 0 ? AllSearchFields : fields;

    bool matched = false;
    bool trouble = false;
    for (const std::string& argument : options.paths) {
        std::error_code error;
        if (!options.recursive && std::filesystem::is_directory(argument, error)) {
            Message(EscapeUtf8(argument) + ": is a folder; -r searches the templates in it");
            trouble = true;
            continue;
        }
        const std::vector<Target> targets = CollectTargets({argument});
        for (const Target& target : targets) {
            if (!target.error.empty()) {
                Message(EscapeUtf8(target.path) + ": " + EscapeUtf8(target.error));
                trouble = true;
                continue;
            }
            if (!FindInFile(tool, options, query, target.path, matched)) trouble = true;
        }
    }
    if (trouble) return ExitTrouble;
    return matched ? ExitOk : ExitNoMatch;
}

} // namespace

void AddFindCommand(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<FindOptions>();
    CLI::App* find =
        app.add_subcommand("find", "Find a text in class names, property names, types and values");
    find->footer(
        "Prints one line per match: the file, the class name, the class index, the property "
        "name, its type and its value text as the editor's grid shows it, separated by tabs. A "
        "class whose name matches has a line of its own with the last three fields empty. "
        "PATTERN matches as a part of a text, letter case ignored (Windows-1252 letters); "
        "without --classes, --properties, --types or --values it is looked for in all four. "
        "Control characters are escaped as in tple dump.\n"
        "JSON form, one object per line: {\"file\", \"class\", \"classIndex\", \"row\", "
        "\"property\", \"type\", \"value\", \"matched\"}, where \"matched\" lists which of "
        "\"class\", \"property\", \"type\", \"value\" matched (row, property, type and value are "
        "null for a class name); with --count {\"file\", \"count\"}.\n"
        "Exit status as grep's: 0 when something matched, 1 when nothing did, 2 when a file "
        "could not be searched (even if others matched): each such file is named on standard "
        "error and the search goes on with the others. A file whose read stopped at damage is "
        "searched as far as it was read and counts as not searched.");
    find->add_option("PATTERN", options->pattern, "The text to find")
        ->required()
        ->type_name("")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return text.empty() ? std::string("PATTERN is empty: give a text to find")
                                    : std::string();
            },
            ""));
    find->add_option("FILE", options->paths, "Template files (folders with -r)")
        ->required()
        ->type_name("");
    find->add_flag("--classes", options->classes, "Match class names");
    find->add_flag("--properties", options->properties, "Match property names");
    find->add_flag("--types", options->types, "Match type names");
    find->add_flag("--values", options->values, "Match value texts");
    auto* ignoreCase =
        find->add_flag("-i,--ignore-case", options->ignoreCase, "Ignore letter case (the default)");
    find->add_flag("--case", options->matchCase, "Letter case must match")->excludes(ignoreCase);
    find->add_flag("-w,--whole-word", options->wholeWord,
                   "Match only where no letter, digit or underscore continues the text on "
                   "either side (and, for a number, no sign or decimal part)");
    find->add_flag("--count", options->count, "Print the number of matches per file instead");
    find->add_flag("--json", options->json, "Write one JSON object per line");
    find->add_flag("-r,--recursive", options->recursive,
                   "Search folders for *.tple files, recursively");
    tool.commands[find] = [&tool, options] { return RunFind(tool, *options); };
}

} // namespace brenvik::cli
