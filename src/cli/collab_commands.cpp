// tple diff, merge, export and import: working on templates together.

#include "tool.h"

#include "diff_output.h"

#include "compare/edits_file.h"
#include "compare/template_diff.h"
#include "compare/template_merge.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/template_file.h"
#include "json/json_export.h"

#include <CLI/CLI.hpp>

#include "platform/files.h"

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace brenvik::cli {

namespace {

// diff follows cmp: a file that cannot be read is trouble (2), not a difference (1).
constexpr int ExitTrouble = 2;

// Filled in by the command line parser and read by RunDiff afterwards. The parser refuses json and
// edits together, so at most one of them is set.
struct DiffOptions {
    std::string oldPath, newPath;
    bool json = false, edits = false;
};

// Only the loading is inside the try: a file that cannot be loaded gives status 2 here, while an
// Error thrown later, such as by MakeEdits, goes on to the caller.
int RunDiff(Tool& tool, const DiffOptions& options) {
    std::vector<LoadedTemplate> files;
    try {
        files = LoadCompleteTemplates({options.oldPath, options.newPath});
    } catch (const Error& error) {
        Message(ShownMessage(error));
        return ExitTrouble;
    }
    // These point into files, so the vector must not grow or shrink while they are in use.
    const LoadedTemplate* oldFile = &files[0];
    const LoadedTemplate* newFile = &files[1];
    // Success here means that the edits were written, so the status is 0 even when the two
    // templates differ.
    if (options.edits) {
        // MakeEdits finishes before anything is inserted into the stream, so when it throws, no
        // part of an edits file has gone out.
        tool.out << MakeEdits(oldFile->Doc, newFile->Doc, tool.settings);
        return ExitOk;
    }
    const TemplateDiff diff = DiffTemplates(oldFile->Doc, newFile->Doc);
    if (options.json)
        WriteDiffJson(tool.out, diff, oldFile->Doc, newFile->Doc, tool.settings);
    else
        WriteDiffText(tool.out, diff, oldFile->Doc, newFile->Doc, tool.settings);
    // ExitRefused doubles as the "different" status 1 that the help text promises.
    return diff.Same() ? ExitOk : ExitRefused;
}

// output may name the same file as oursPath, as it does in the git merge driver. ours and theirs
// exclude each other on the command line; with neither set, a conflict stops the merge.
struct MergeOptions {
    std::string basePath, oursPath, theirsPath, output;
    std::string shownPath; // --path: the name the messages give the file
    bool ours = false, theirs = false;
};

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty search text is found at every position, so the loop would never end.
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The three versions, read side by side. With --path, git's temporary names never show: a
// file that cannot be read is named "PATH (base)", "(ours)" or "(theirs)".
std::vector<LoadedTemplate> LoadMergeInputs(const MergeOptions& options) {
    // Without --path the files go by the names given on the command line, so their errors need no
    // rewording.
    if (options.shownPath.empty())
        return LoadCompleteTemplates({options.basePath, options.oursPath, options.theirsPath});
    // The order base, ours, theirs is the one RunMerge indexes the result by. The list is declared
    // before the futures, so it is destroyed after them, and the tasks can refer to its strings.
    const std::vector<std::pair<std::string, const char*>> sides = {
        {options.basePath, "base"}, {options.oursPath, "ours"}, {options.theirsPath, "theirs"}};
    // launch::async starts the reads at once; the default policy could put them off until get and
    // run them one after the other. The lambda's path refers to the string in sides, not to a
    // copy.
    std::vector<std::future<LoadedTemplate>> reads;
    for (const auto& side : sides)
        reads.push_back(std::async(std::launch::async,
                                   [&path = side.first] { return LoadCompleteTemplate(path); }));
    std::vector<LoadedTemplate> files;
    for (auto& read : reads)
        read.wait();
    // Results are taken in the order of sides, so when several files fail, the error shown is the
    // first in that order and not the first in time.
    for (std::size_t i = 0; i < reads.size(); ++i) {
        try {
            // get throws again, on this thread, what the task threw.
            files.push_back(reads[i].get());
        } catch (const Error& error) {
            // With --path shop.tple, a failure of the second file is labelled "shop.tple (ours)".
            const std::string label = EscapePath(options.shownPath) + " (" + sides[i].second + ")";
            // A FileError names the temporary file in front already: its message alone.
            const auto* aboutFile = dynamic_cast<const FileError*>(&error);
            std::string text = aboutFile ? aboutFile->WithoutSubject() : MessageText(error);
            // The temporary name may still stand inside the message, where it is searched for in
            // its escaped form and gives way to the label.
            ReplaceAll(text, EscapeUtf8(sides[i].first), label);
            // The label already stands in front, so RunMerge prints this message without adding
            // the file's name again.
            throw Refusal(label + ": " + text, MessageEncoding::Utf8);
        }
    }
    return files;
}

// An empty or missing base: git gives an empty one when both sides added the file.
bool BaseIsAbsent(const std::string& path) {
    // The overloads that take an error code are used, so a path that cannot be examined does not
    // throw here. It counts as present, and the loading that follows reports the trouble.
    std::error_code error;
    const std::filesystem::path file = platform::PathFromUtf8(path);
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    // Only a regular file can count as empty; a pipe is left for the loading to read. The error is
    // looked at after file_size has set it, since && goes from left to right.
    return std::filesystem::is_regular_file(status) &&
           std::filesystem::file_size(file, error) == 0 && !error;
}

// Checks the base, loads, merges in memory and writes last, so every return with ExitRefused
// leaves the output untouched. With --path, errors in loading and merging are shown here with that
// name; without it they go to the caller unchanged.
int RunMerge(Tool& tool, const MergeOptions& options) {
    // Every message names the file: the --path given, else nothing (as it always was).
    const std::string name =
        options.shownPath.empty() ? std::string() : EscapePath(options.shownPath) + ": ";
    // Asked before anything is loaded, so that a missing base gets this explanation instead of an
    // error about opening a file.
    if (BaseIsAbsent(options.basePath)) {
        if (!options.shownPath.empty())
            Message(name + "both sides added this template; there is no common base to merge from");
        else
            Message(EscapePath(options.basePath) +
                    ": the base is empty or missing; there is no common base to merge from");
        Message(name + "nothing was written");
        return ExitRefused;
    }
    std::vector<LoadedTemplate> files;
    try {
        files = LoadMergeInputs(options);
    } catch (const Error& error) {
        // A bare throw keeps the error's own type for the caller, which a newly made exception
        // would lose.
        if (options.shownPath.empty()) throw;
        // No name in front: LoadMergeInputs has put the path and the side there already. The
        // errors of the merge itself, further down, do need it.
        Message(MessageText(error));
        Message(name + "nothing was written");
        return ExitRefused;
    }
    // Not const, unlike the other two: MergeTemplates puts the result into the base's document,
    // which is then written out. After the merge it no longer holds the common ancestor.
    LoadedTemplate& base = files[0];
    const LoadedTemplate& ours = files[1];
    const LoadedTemplate& theirs = files[2];
    // The order of the two tests does not matter, because the parser refuses --ours together with
    // --theirs.
    const MergePreference preference = options.ours     ? MergePreference::Ours
                                       : options.theirs ? MergePreference::Theirs
                                                        : MergePreference::None;
    MergeReport report;
    try {
        report = MergeTemplates(base.Doc, ours.Doc, theirs.Doc, preference, tool.settings);
    } catch (const Error& error) {
        if (options.shownPath.empty()) throw;
        Message(name + MessageText(error));
        Message(name + "nothing was written");
        return ExitRefused;
    }
    const std::string count = std::to_string(report.Conflicts.size());
    // Conflicts alone do not stop the merge. When a preference has settled them, the report still
    // lists them, and they are shown after the writing.
    if (!report.Conflicts.empty() && !report.Resolved) {
        for (const std::string& conflict : report.Conflicts)
            Message(name + "conflict: " + conflict);
        // One conflict gives "1 conflict; nothing was written", three give "3 conflicts; nothing
        // was written".
        Message(name + count + (report.Conflicts.size() == 1 ? " conflict" : " conflicts") +
                "; nothing was written");
        return ExitRefused;
    }
    // The first step that touches the output. If it throws, the messages about settled conflicts
    // below are not shown, so they never speak of a merge that was not written.
    WriteTemplateTo(tool, base.Doc, options.output);
    if (report.Resolved) {
        // Conflicts are settled only under one of the two flags, so without --ours the side taken
        // was theirs.
        const char* side = options.ours ? "ours" : "theirs";
        for (const std::string& conflict : report.Conflicts)
            Message(name + "conflict, took " + side + ": " + conflict);
    }
    return ExitOk;
}

// output: nothing given is standard output, like "-".
int RunExport(Tool& tool, const std::string& path, const std::optional<std::string>& output) {
    const std::string target = output.value_or("-");
    // Comes before the loading, so an output that is turned down costs no reading of the template.
    CheckOutput(target, path, "the template");
    // Loaded before WriteOutputFile is called, so a template that cannot be read completely throws
    // while the output is still untouched.
    const LoadedTemplate file = LoadCompleteTemplate(path);
    // The export passes its text on piece by piece through write, so it is not gathered into one
    // string here.
    WriteOutputFile(tool, target, [&](const std::function<void(ByteView)>& write) {
        ExportTemplate(file.Doc, tool.settings, write);
    });
    return ExitOk;
}

// The JSON text of path (or standard input for "-"), read in blocks as the import asks.
class JsonFile {
public:
    // Opens the input at once, so a file that cannot be opened throws before RunImport turns to
    // the output. path_ is set before the body runs, which lets the error use Name().
    explicit JsonFile(const std::string& path) : path_(path) {
        std::error_code error;
        file_ = path == "-" ? platform::DuplicateStandardInput(error)
                            : platform::OpenForReading(platform::PathFromUtf8(path), true, error);
        if (error)
            throw IoError(path == "-" ? "Cannot read file" : "Cannot open file", Name(),
                          error.message());
    }

    // Returns the number of bytes put into buffer, which may be fewer than capacity; a failed read
    // throws and is not reported as a count.
    std::size_t Read(char* buffer, std::size_t capacity) {
        // A pipe left non-blocking by whoever made it is waited for.
        std::error_code error;
        const std::size_t n = platform::ReadSome(file_, buffer, capacity, error);
        if (error) throw IoError("Cannot read file", Name(), error.message());
        return n;
    }
    // The name for messages. Only the exact path "-" means standard input; a file of that name can
    // still be given as "./-".
    [[nodiscard]] std::string Name() const { return path_ == "-" ? "standard input" : path_; }
    // A regular file never keeps its reader waiting long, as a pipe may: it is read ahead.
    [[nodiscard]] SourceWaits Waits() const {
        // StatusOf runs before error is looked at. A file whose status cannot be had counts as one
        // that may wait, the cautious answer, and so is not read ahead.
        std::error_code error;
        return platform::StatusOf(file_, error).Kind == platform::FileKind::Regular && !error
                   ? SourceWaits::Never
                   : SourceWaits::Maybe;
    }

private:
    // Kept after opening because Name() needs it for errors that come up during later reads.
    std::string path_;
    platform::File file_;
};

// The input is opened before the output is begun, and json lives until WriteOutputFile has
// returned, as the callbacks inside use it by reference.
int RunImport(Tool& tool, const std::string& path, const std::string& output) {
    CheckOutput(output, path, "the JSON input");
    JsonFile json(path);
    // The import hands over its first bytes only once the whole text was checked, so a
    // refused import leaves the output as it was.
    WriteOutputFile(tool, output, [&](const std::function<void(ByteView)>& write) {
        AboutFile(json.Name(), [&] {
            ImportTemplate(
                [&](char* buffer, std::size_t capacity) { return json.Read(buffer, capacity); }, "",
                tool.settings, write, json.Waits());
        });
    });
    return ExitOk;
}

} // namespace

// Registers the four commands without running them. Each block makes an options object, lets the
// parser write into its fields, and stores in tool.commands, under the subcommand, the function to
// run. Those functions hold tool by reference, so it must outlive them.
void AddCollaborationCommands(CLI::App& app, Tool& tool) {
    {
        // Shared because the parser keeps references to these fields and fills them only after
        // this function has returned; the stored lambda's copy of the pointer keeps them alive
        // until then.
        auto options = std::make_shared<DiffOptions>();
        CLI::App* diff = app.add_subcommand("diff", "Show what differs between two templates");
        // The exit statuses promised at the end are those RunDiff returns, so a change to either
        // must be made in both.
        diff->footer(
            "Lists, one line each: changed header references (GUID1, GUID2), string entries "
            "changed, added or removed (by index), classes added, removed, renamed or with "
            "another lead word, properties changed, added or removed (class index and name, "
            "property row and name, type, old and new display text as the grid shows them, or "
            "both in the hex form <...> where the two texts are alike but the bytes differ), "
            "and opaque data that differs (where), the bytes after the string section among it. "
            "Two object arrays of one type are compared element by element (paired by position), "
            "one line for each element property that differs, by its path (class 0 \"Shop\", "
            "Stock[1].Price (float): 0.75 -> 2.5), and for each element added, removed or "
            "replaced by another of other properties (Stock[2] added (3 properties)); arrays "
            "that do not decode, or whose active flags or bytes after the elements differ, are "
            "one line that says so. "
            "The three fixed fields (the header word, the property words and the section "
            "byte) are not compared. Classes and properties are paired by "
            "name along the longest common sequence, so one inserted class shows as one "
            "insertion. Where a class moved, its index shows as OLD->NEW.\n"
            "--json writes the same as one JSON document: {\"same\", \"guids\", \"strings\", "
            "\"classes\", \"properties\", \"opaque\"}; a changed pair of object arrays also "
            "holds \"elements\": [{\"path\", \"change\" (changed, added, removed, replaced), "
            "and \"type\", \"old\" and \"new\" ({\"hex\", \"text\"}) for a value, \"properties\" "
            "for an element added or removed, \"oldProperties\" and \"newProperties\" for one "
            "replaced}].\n"
            "--edits writes an edits file for tple apply that turns OLD into NEW (see tple "
            "apply --help) that also applies to other copies of OLD with strings and classes "
            "of their own: strings go by their text (added, changed with the old text, "
            "removed from the end), references point at their string's text, and classes of a "
            "name OLD has more than once are named with their layout. Object arrays go element "
            "by element: a line per changed element property (its path, such as "
            "Stock[1].Price, its type, the element counts on the way, old and new value, "
            "strings by their text) and per element added or removed; an array whose elements "
            "cannot be paired (one replaced by an element of another class or shape) or that "
            "does not decode goes whole, as other values do. It is checked against OLD and NEW "
            "before it is written. "
            "When the "
            "two differ in structure (classes or properties added, removed, renamed or "
            "retyped, opaque data changed), it writes nothing and exits with status 1.\n"
            "Exit status: 0 the same (--edits: written), 1 different (--edits: refused), 2 a "
            "file cannot be read or wrong usage.");
        // The flag's handle is kept because --edits names it as the option it cannot be combined
        // with.
        auto* json = diff->add_flag("--json", options->json, "Write one JSON document");
        diff->add_flag("--edits", options->edits,
                       "Write an edits file for tple apply instead of the listing")
            ->excludes(json);
        // The empty type name keeps the parser's own type label out of the help, where OLD and NEW
        // say enough.
        diff->add_option("OLD", options->oldPath, "The template before")->required()->type_name("");
        diff->add_option("NEW", options->newPath, "The template after")->required()->type_name("");
        // options is captured by value, which copies the pointer and not the fields, so the lambda
        // sees what the parser filled in later.
        tool.commands[diff] = [&tool, options] { return RunDiff(tool, *options); };
    }
    {
        auto options = std::make_shared<MergeOptions>();
        CLI::App* merge = app.add_subcommand(
            "merge", "Merge two templates changed from a common base, three-way");
        // The git driver line depends on the order in which the positional arguments are added
        // below: %O is BASE, %A is OURS and %B is THEIRS. The output is %A again, since git takes
        // the merged file from there.
        merge->footer(
            "Merges header references, string entries and property values: a value changed on "
            "one side only takes that side's value; changed on both sides alike is no conflict; "
            "changed two ways is a conflict. Object arrays changed on both sides merge element "
            "by element (paired by position) while neither side changed the number of elements: "
            "changes to different elements or properties merge, one element property changed "
            "two ways is a conflict named by its path (class 0 \"Shop\", Stock[1].Price). An "
            "array whose element count one side changed is taken from that side where the "
            "other left the array alone, and is a conflict otherwise. The base's string entries "
            "merge by index; strings appended on both sides are all appended (one entry for a "
            "text both appended), every reference, in values and inside arrays, keeping its own "
            "text; an entry removed on one side that the merge still uses is a conflict. A side "
            "that "
            "differs from BASE in structure (classes or properties added or removed, opaque "
            "data changed) is refused. On conflicts every one is listed (class, property, base, "
            "ours and theirs display texts), nothing is written and the exit status is 1, "
            "unless --ours or --theirs settles them toward one side: the conflicting value, "
            "element or array is taken from that side, nothing else of it, so the other side's "
            "references keep their texts (a string removed on the side taken stays where "
            "something else still uses it). A clean merge writes OUT "
            "safely and exits with 0.\n"
            "--path names the file in every message (\"PATH: conflict: ...\") instead of the "
            "names of the three inputs, which git makes up. An empty or missing BASE (git "
            "gives an empty one when both branches added the file) is refused with exit "
            "status 1; nothing is written.\n"
            "As a git merge driver:\n"
            "  git config merge.tple.driver \"tple merge %O %A %B -o %A --path %P\"\n"
            "  echo '*.tple merge=tple' >> .gitattributes");
        // Positional arguments are filled in the order they are added, so moving these three calls
        // would silently exchange the versions.
        merge->add_option("BASE", options->basePath, "The common ancestor")
            ->required()
            ->type_name("");
        merge->add_option("OURS", options->oursPath, "Our version")->required()->type_name("");
        merge->add_option("THEIRS", options->theirsPath, "Their version")
            ->required()
            ->type_name("");
        // The check runs while the command line is parsed, so an empty OUT is turned down before a
        // template is read.
        merge
            ->add_option("-o,--output", options->output,
                         "Where the merge goes (may be OURS; replaced safely), or - for standard "
                         "output")
            ->required()
            ->type_name("OUT")
            ->check(NonEmptyPath());
        // Not required. RunMerge takes an empty text as not given, so --path "" behaves as if the
        // option were left out.
        merge
            ->add_option("--path", options->shownPath, "The file's name in the messages (git's %P)")
            ->type_name("PATH");
        // Excluding one flag from the other makes giving both a usage error, so RunMerge never has
        // to choose between them.
        auto* ours = merge->add_flag("--ours", options->ours, "Settle conflicts toward OURS");
        merge->add_flag("--theirs", options->theirs, "Settle conflicts toward THEIRS")
            ->excludes(ours);
        tool.commands[merge] = [&tool, options] { return RunMerge(tool, *options); };
    }
    {
        // first is the template and second the output. The optional starts without a value, which
        // tells an output that was left out from one that was given.
        auto paths = std::make_shared<std::pair<std::string, std::optional<std::string>>>();
        // The variable cannot be called export, which is a C++ keyword.
        CLI::App* exportCommand =
            app.add_subcommand("export", "Write everything a template holds as JSON, losslessly");
        exportCommand->footer(
            "In file order: {\"tpleExport\": 2, \"headerWord\", \"afterFixedFields\", "
            "\"guid1\", \"afterGuid1\", \"guid2\", \"afterGuid2\", \"classes\": [{\"name\", "
            "\"nameIndex\", \"leadWord\", \"leadIn\", \"properties\": [{\"name\", \"type\", "
            "\"nameIndex\", \"typeIndex\", \"word\", \"hex\", \"text\", \"sum\"}], \"tail\", and "
            "\"blockSize\" with \"contentSize\" where a class's block size is not the length of "
            "its content}], \"beforeStrings\", \"sectionByte\", \"strings\", \"trailing\"}. "
            "An object array is written as its elements: in place of \"hex\", \"text\" and "
            "\"sum\" it has \"activeFlag\", \"elements\": [{\"header\", \"properties\": [...], "
            "\"trailer\"}] and \"afterElements\" (the bytes after the last element), each "
            "element's properties with the fields of a class's and arrays among them written the "
            "same way, to 64 levels; a value the array layout does not account for exactly stays "
            "hex. Opaque runs and values are hex; texts are UTF-8; numbers take a full stop "
            "whatever the locale. tple import of an unedited export gives back the very bytes of "
            "FILE. A file that does not read completely is refused.");
        exportCommand->add_option("FILE", paths->first, "Template file")->required()->type_name("");
        // Unlike in merge and import, the output is not required: left out, RunExport sends the
        // JSON to standard output.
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
        // Both are plain strings here, because the JSON and the output must both be given and "-"
        // has to be written out.
        auto paths = std::make_shared<std::pair<std::string, std::string>>();
        CLI::App* import =
            app.add_subcommand("import", "Make a template from the JSON of tple export");
        import->footer(
            "The JSON may be edited: a changed \"text\" of an int, float, long, bool or enum "
            "value is entered as tple set enters it (a bool is true or false; a full stop, "
            "whatever the locale), a changed \"hex\" is taken as the new bytes (\"sum\" tells "
            "which of the two changed); when both changed and disagree, the import is refused. "
            "The properties of an object array's elements take the same edits, elements may be "
            "added or removed, and the array is laid out again with every byte not edited as "
            "read (or give the array by its \"hex\" instead). "
            "Strings are taken by index and must be Windows-1252 text. \"name\" and \"type\" "
            "are shown for reading: change \"nameIndex\" or \"typeIndex\" instead. They must "
            "be what a reader shows: the string of the index, or \"\" for a property's index "
            "past the string table, which is kept (such a property has no type and takes no "
            "typed text); a class's name index must name a string. A key that is no field of "
            "its object, or that appears twice in it, is refused. Sizes and the string-section "
            "offset follow the values; a block size kept from the file moves by as much as its "
            "class's content. Every error names the JSON path "
            "($.classes[2].properties[0].text: ...) or the line and column of a syntax error, "
            "and nothing is written then; a byte-order mark or a listing of tple dump --json is "
            "named as such. Exports of version 1, which wrote arrays as hex, are taken too. The "
            "JSON is read as it streams in; JSON - reads standard input.");
        import->add_option("JSON", paths->first, "Export to read, or - for standard input")
            ->required()
            ->type_name("");
        import
            ->add_option("-o,--output", paths->second,
                         "The template to write (safely), or - for standard output")
            ->required()
            ->type_name("OUT.tple")
            ->check(NonEmptyPath());
        // The paths are read when the command runs and not here, where they are still empty.
        tool.commands[import] = [&tool, paths] {
            return RunImport(tool, paths->first, paths->second);
        };
    }
}

} // namespace brenvik::cli
