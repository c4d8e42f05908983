// tple diff, merge, export and import: working on templates together.

#include "tool.h"

#include "diff_output.h"

#include "compare/edits_file.h"
#include "compare/json_export.h"
#include "compare/template_diff.h"
#include "compare/template_merge.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/template_file.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace brenvik::cli {

namespace {

// diff follows cmp: a file that cannot be read is trouble (2), not a difference (1).
constexpr int ExitTrouble = 2;

struct DiffOptions {
    std::string oldPath, newPath;
    bool json = false, edits = false;
};

int RunDiff(Tool& tool, const DiffOptions& options) {
    std::vector<LoadedTemplate> files;
    try {
        files = LoadCompleteTemplates({options.oldPath, options.newPath});
    } catch (const Error& error) {
        Message(ShownMessage(error));
        return ExitTrouble;
    }
    const LoadedTemplate* oldFile = &files[0];
    const LoadedTemplate* newFile = &files[1];
    if (options.edits) {
        tool.out << MakeEdits(oldFile->Doc, newFile->Doc, tool.settings);
        return ExitOk;
    }
    const TemplateDiff diff = DiffTemplates(oldFile->Doc, newFile->Doc);
    if (options.json)
        WriteDiffJson(tool.out, diff, oldFile->Doc, newFile->Doc, tool.settings);
    else
        WriteDiffText(tool.out, diff, oldFile->Doc, newFile->Doc, tool.settings);
    return diff.Same() ? ExitOk : ExitRefused;
}

struct MergeOptions {
    std::string basePath, oursPath, theirsPath, output;
    bool ours = false, theirs = false;
};

int RunMerge(Tool& tool, const MergeOptions& options) {
    std::vector<LoadedTemplate> files =
        LoadCompleteTemplates({options.basePath, options.oursPath, options.theirsPath});
    LoadedTemplate& base = files[0];
    const LoadedTemplate& ours = files[1];
    const LoadedTemplate& theirs = files[2];
    const MergePreference preference = options.ours     ? MergePreference::Ours
                                       : options.theirs ? MergePreference::Theirs
                                                        : MergePreference::None;
    const MergeReport report =
        MergeTemplates(base.Doc, ours.Doc, theirs.Doc, preference, tool.settings);
    const std::string count = std::to_string(report.Conflicts.size());
    if (!report.Conflicts.empty() && !report.Resolved) {
        for (const std::string& conflict : report.Conflicts)
            Message("conflict: " + conflict);
        Message(count + (report.Conflicts.size() == 1 ? " conflict" : " conflicts") +
                "; nothing was written");
        return ExitRefused;
    }
    WriteTemplateTo(tool, base.Doc, options.output);
    if (report.Resolved) {
        const char* side = options.ours ? "ours" : "theirs";
        for (const std::string& conflict : report.Conflicts)
            Message(std::string("conflict, took ") + side + ": " + conflict);
    }
    return ExitOk;
}

// output: nothing given is standard output, like "-".
int RunExport(Tool& tool, const std::string& path, const std::optional<std::string>& output) {
    const std::string target = output.value_or("-");
    CheckOutput(target, path, "the template");
    const LoadedTemplate file = LoadCompleteTemplate(path);
    WriteOutputFile(tool, target, [&](const std::function<void(ByteView)>& write) {
        ExportTemplate(file.Doc, tool.settings, write);
    });
    return ExitOk;
}

int RunImport(Tool& tool, const std::string& path, const std::string& output) {
    CheckOutput(output, path, "the JSON input");
    const Bytes json = ReadInput(path);
    const Bytes bytes = AboutFile(path == "-" ? "standard input" : path,
                                  [&] { return ImportTemplate(json, tool.settings); });
    WriteOutputFile(tool, output,
                    [&](const std::function<void(ByteView)>& write) { write(bytes); });
    return ExitOk;
}

} // namespace

void AddCollaborationCommands(CLI::App& app, Tool& tool) {
    {
        auto options = std::make_shared<DiffOptions>();
        CLI::App* diff = app.add_subcommand("diff", "Show what differs between two templates");
        diff->footer(
            "Lists, one line each: changed header references (GUID1, GUID2), string entries "
            "changed, added or removed (by index), classes added, removed, renamed or with "
            "another lead word, properties changed, added or removed (class index and name, "
            "property row and name, type, old and new display text as the grid shows them, or "
            "both in the hex form <...> where the two texts are alike but the bytes differ), "
            "and opaque data that differs (where). The three fixed header fields and bytes "
            "after the string section are not compared. Classes and properties are paired by "
            "name along the longest common sequence, so one inserted class shows as one "
            "insertion. Where a class moved, its index shows as OLD->NEW.\n"
            "--json writes the same as one JSON document: {\"same\", \"guids\", \"strings\", "
            "\"classes\", \"properties\", \"opaque\"}.\n"
            "--edits writes an edits file for tple apply that turns OLD into NEW (see tple "
            "apply --help); it is checked by applying it to OLD before it is written. When the "
            "two differ in structure (classes or properties added, removed, renamed or "
            "retyped, opaque data changed), it writes nothing and exits with status 1.\n"
            "Exit status: 0 the same (--edits: written), 1 different (--edits: refused), 2 a "
            "file cannot be read or wrong usage.");
        auto* json = diff->add_flag("--json", options->json, "Write one JSON document");
        diff->add_flag("--edits", options->edits,
                       "Write an edits file for tple apply instead of the listing")
            ->excludes(json);
        diff->add_option("OLD", options->oldPath, "The template before")->required()->type_name("");
        diff->add_option("NEW", options->newPath, "The template after")->required()->type_name("");
        tool.commands[diff] = [&tool, options] { return RunDiff(tool, *options); };
    }
    {
        auto options = std::make_shared<MergeOptions>();
        CLI::App* merge = app.add_subcommand(
            "merge", "Merge two templates changed from a common base, three-way");
        merge->footer(
            "Merges header references, string entries (by index) and property values: a value "
            "changed on one side only takes that side's value; changed on both sides to the "
            "same bytes is no conflict; changed to different bytes is a conflict. A side that "
            "differs from BASE in structure (classes or properties added or removed, opaque "
            "data changed) is refused. On conflicts every one is listed (class, property, base, "
            "ours and theirs display texts), nothing is written and the exit status is 1, "
            "unless --ours or --theirs settles them toward one side. A clean merge writes OUT "
            "safely and exits with 0.\n"
            "As a git merge driver:\n"
            "  git config merge.tple.driver \"tple merge %O %A %B -o %A\"\n"
            "  echo '*.tple merge=tple' >> .gitattributes");
        merge->add_option("BASE", options->basePath, "The common ancestor")
            ->required()
            ->type_name("");
        merge->add_option("OURS", options->oursPath, "Our version")->required()->type_name("");
        merge->add_option("THEIRS", options->theirsPath, "Their version")
            ->required()
            ->type_name("");
        merge
            ->add_option("-o,--output", options->output,
                         "Where the merge goes (may be OURS; replaced safely), or - for standard "
                         "output")
            ->required()
            ->type_name("OUT")
            ->check(NonEmptyPath());
        auto* ours = merge->add_flag("--ours", options->ours, "Settle conflicts toward OURS");
        merge->add_flag("--theirs", options->theirs, "Settle conflicts toward THEIRS")
            ->excludes(ours);
        tool.commands[merge] = [&tool, options] { return RunMerge(tool, *options); };
    }
    {
        auto paths = std::make_shared<std::pair<std::string, std::optional<std::string>>>();
        CLI::App* exportCommand =
            app.add_subcommand("export", "Write everything a template holds as JSON, losslessly");
        exportCommand->footer(
            "In file order: {\"tpleExport\": 1, \"headerWord\", \"afterFixedFields\", "
            "\"guid1\", \"afterGuid1\", \"guid2\", \"afterGuid2\", \"classes\": [{\"name\", "
            "\"nameIndex\", \"leadWord\", \"leadIn\", \"properties\": [{\"name\", \"type\", "
            "\"nameIndex\", \"typeIndex\", \"word\", \"hex\", \"text\", \"sum\"}], \"tail\"}], "
            "\"beforeStrings\", \"sectionByte\", \"strings\", \"trailing\"}. Opaque runs and "
            "values are hex; texts are UTF-8. tple import of an unedited export gives back "
            "the very bytes of FILE. A file that does not read completely is refused.");
        exportCommand->add_option("FILE", paths->first, "Template file")->required()->type_name("");
        exportCommand
            ->add_option("-o,--output", paths->second,
                         "Write to OUT.json (safely) instead of standard output (- is standard "
                         "output)")
            ->type_name("OUT.json")
            ->check(NonEmptyPath());
        tool.commands[exportCommand] = [&tool, paths] {
            return RunExport(tool, paths->first, paths->second);
        };
    }
    {
        auto paths = std::make_shared<std::pair<std::string, std::string>>();
        CLI::App* import =
            app.add_subcommand("import", "Make a template from the JSON of tple export");
        import->footer(
            "The JSON may be edited: a changed \"text\" of an int, float, long, bool or enum "
            "value is entered as the grid would, a changed \"hex\" is taken as the new bytes "
            "(\"sum\" tells which of the two changed); when both changed and disagree, the "
            "import is refused. Strings are taken by index. Names and types are shown for "
            "reading: the indices are what counts. Sizes, block sizes and the string-section "
            "offset follow the values. Every error names its JSON path ($.classes[2]."
            "properties[0].text: ...); nothing is written then. JSON - reads standard input.");
        import->add_option("JSON", paths->first, "Export to read, or - for standard input")
            ->required()
            ->type_name("");
        import
            ->add_option("-o,--output", paths->second,
                         "The template to write (safely), or - for standard output")
            ->required()
            ->type_name("OUT.tple")
            ->check(NonEmptyPath());
        tool.commands[import] = [&tool, paths] {
            return RunImport(tool, paths->first, paths->second);
        };
    }
}

} // namespace brenvik::cli
