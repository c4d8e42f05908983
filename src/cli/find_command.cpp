// tple find: where a text appears in templates, with the class and property around it.

#include "tool.h"

#include "compare/template_search.h"
#include "document/errors.h"
#include "document/text.h"
#include "platform/files.h"
#include "values/value_display.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <concepts>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

// What one file's search prints, gathered while other files are searched beside it.
struct Text {
    std::string text;
    Text& operator<<(std::string_view piece) {
        text.append(piece);
        return *this;
    }
    Text& operator<<(char c) {
        text.push_back(c);
        return *this;
    }
    template <std::integral Number>
    requires(!std::same_as<Number, char>) Text& operator<<(Number number) {
        text += std::to_string(number);
        return *this;
    }
};

struct FileOutcome {
    Text out;
    std::vector<std::string> messages; // for standard error, in order
    bool matched = false;
    bool searched = true;
};

void WriteMatchedFields(Text& out, unsigned fields) {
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
void PrintHits(Text& out, const std::string& shownPath, const std::string& jsonPath,
               const LoadedTemplate& file, const ValueContext& context,
               const std::vector<SearchHit>& hits, bool json) {
    const TemplateDocument& doc = file.Doc;
    auto classText = [&](const SearchHit& hit) {
        return doc.ReadName(doc.ClassHeaders[static_cast<std::size_t>(hit.ClassIndex)].NameIndex);
    };
    auto printLine = [&](const SearchHit& hit, const TProperty* property) {
        if (json) {
            out << "{\"file\": " << jsonPath << ", \"class\": ";
            out << JsonString(Cp1252ToUtf8(classText(hit)));
            out << ", \"classIndex\": " << hit.ClassIndex;
            if (property == nullptr) {
                out << ", \"row\": null, \"property\": null, \"type\": null, \"value\": null, ";
            } else {
                const std::string_view typeName = doc.TypeNameOf(*property);
                out << ", \"row\": " << hit.Row << ", \"property\": ";
                out << JsonString(Cp1252ToUtf8(doc.NameOf(*property)));
                out << ", \"type\": ";
                out << JsonString(Cp1252ToUtf8(typeName));
                out << ", \"value\": ";
                out << JsonString(Cp1252ToUtf8(FormatValue(typeName, property->Data(), context)));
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

// Searches one file with up to threads threads. Whatever stops it is its outcome.
FileOutcome SearchFile(const Settings& settings, const FindOptions& options,
                       const SearchQuery& query, const std::string& path, unsigned threads) {
    FileOutcome outcome;
    try {
        const LoadedTemplate file = LoadTemplate(path);
        const ValueContext context = ContextFor(settings, file.Doc);
        TemplateSearch search(file.Doc, query, context);
        const std::vector<SearchHit> hits = search.SearchAll(threads);
        outcome.matched = !hits.empty();
        const std::string shownPath = EscapePath(path);
        const std::string jsonPath = options.json ? JsonString(path) : std::string();
        if (options.count) {
            if (options.json)
                outcome.out << "{\"file\": " << jsonPath << ", \"count\": " << hits.size() << "}\n";
            else
                outcome.out << shownPath << '\t' << hits.size() << '\n';
        } else {
            PrintHits(outcome.out, shownPath, jsonPath, file, context, hits, options.json);
        }
        if (!file.Complete()) {
            // What was read has been searched; the rest could not be.
            outcome.messages.push_back(shownPath + ": the read " + file.StopText());
            outcome.searched = false;
        }
    } catch (const std::exception& error) {
        outcome.messages.push_back(ShownMessage(error));
        outcome.searched = false;
    }
    return outcome;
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

    // The files to search, and the arguments that name none, in the order given.
    std::vector<Target> targets;
    for (const std::string& argument : options.paths) {
        std::error_code error;
        if (!options.recursive &&
            std::filesystem::is_directory(platform::PathFromUtf8(argument), error)) {
            targets.push_back({argument, "is a folder; -r searches the templates in it"});
            continue;
        }
        for (Target& target : CollectTargets({argument}))
            targets.push_back(std::move(target));
    }
    bool matched = false;
    bool trouble = false;
    auto report = [&](FileOutcome& outcome) {
        tool.out << outcome.out.text;
        if (!outcome.messages.empty()) tool.out.Flush(); // the lines before them first
        for (const std::string& message : outcome.messages)
            Message(message);
        matched = matched || outcome.matched;
        trouble = trouble || !outcome.searched;
    };
    auto search = [&](const Target& target, unsigned threads) {
        if (!target.error.empty()) {
            FileOutcome outcome;
            outcome.messages.push_back(EscapePath(target.path) + ": " + EscapeUtf8(target.error));
            outcome.searched = false;
            return outcome;
        }
        return SearchFile(tool.settings, options, query, target.path, threads);
    };
    if (targets.size() == 1) {
        // One file: its classes are shared out among the cores.
        FileOutcome outcome = search(targets.front(), 0);
        report(outcome);
    } else {
        // Many files: one per core at a time, printed in the order given.
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t window = 8 * cores;
        for (std::size_t first = 0; first < targets.size(); first += window) {
            const std::size_t count = std::min(window, targets.size() - first);
            std::vector<FileOutcome> outcomes(count);
            std::atomic<std::size_t> next{0};
            {
                std::vector<std::jthread> workers;
                for (std::size_t w = 0; w < std::min(cores, count); ++w)
                    workers.emplace_back([&] {
                        for (std::size_t i; (i = next++) < count;)
                            outcomes[i] = search(targets[first + i], 1);
                    });
            }
            for (FileOutcome& outcome : outcomes)
                report(outcome);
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
