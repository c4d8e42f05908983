// tple merge-mods: many mods of one template, or folders of mods, merged against the original.

#include "tool.h"

#include "compare/mod_folder_merge.h"
#include "compare/mod_merge.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/template_file.h"
#include "platform/files.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brenvik::cli {

namespace {

// A mod's position in mods is its load order and also its number throughout this command:
// conflicts and merge results name mods by that index.
struct MergeModsOptions {
    std::string original;
    std::vector<std::string> mods;
    std::string output;
    // Used when --conflicts is not given, so it must be a word that PolicyOf understands.
    std::string conflicts = "stop";
    std::optional<std::string> report;
};

// Any word other than "first" and "last" means Stop, the policy that writes nothing on a conflict.
// The check on the option lets only the three known words through.
ConflictPolicy PolicyOf(const std::string& name) {
    return name == "first"  ? ConflictPolicy::First
           : name == "last" ? ConflictPolicy::Last
                            : ConflictPolicy::Stop;
}

// What the report says of one file; the lines of standard error and the JSON lines alike.
class MergeReport {
public:
    // The names are kept by reference, so the vector must outlive the report; both callers declare
    // it as a local just before. The policy is kept as the user's word because messages quote it.
    MergeReport(const std::vector<std::string>& modNames, std::string policy)
        : names_(modNames), policy_(std::move(policy)) {}

    // Each conflict produces one line on standard error at once and one JSON object that waits in
    // json_. The line reads like "a.tple: conflict: WHERE (TYPE): original 5, modA 6, modB 7; took
    // modB (--conflicts last)".
    void Conflict(const std::string& file, const ModConflict& conflict) {
        std::string line = EscapePath(file) + ": conflict: " + conflict.Where;
        if (!conflict.Type.empty()) line += " (" + conflict.Type + ")";
        line += ": original " + conflict.Original;
        for (const ModConflict::ModValue& value : conflict.Mods)
            line += ", " + names_[value.Mod] + " " + value.Text;
        // Why is added without a separator because it brings its own leading "; " when there is
        // something to say.
        line += conflict.Why;
        if (conflict.TakenFrom)
            line += "; took " + names_[*conflict.TakenFrom] + " (--conflicts " + policy_ + ")";
        Message(line);
        ++conflicts_;
        // Adds 1 for a conflict no policy settled and 0 otherwise; Finish reports this number when
        // nothing was written.
        unsettled_ += !conflict.Settled();

        // The file goes in as it is and JsonString does the quoting, while the line above needed
        // EscapePath. The mod names were already escaped by ShownNames, so they are spelt the same
        // in both outputs.
        std::string json = "{\"kind\":\"conflict\",\"template\":" + JsonString(file) +
                           ",\"path\":" + JsonString(conflict.Where) + ",\"type\":" +
                           (conflict.Type.empty() ? "null" : JsonString(conflict.Type)) +
                           ",\"original\":" + JsonString(conflict.Original) + ",\"mods\":[";
        for (std::size_t k = 0; k < conflict.Mods.size(); ++k)
            json += std::string(k ? "," : "") +
                    "{\"mod\":" + JsonString(names_[conflict.Mods[k].Mod]) +
                    ",\"value\":" + JsonString(conflict.Mods[k].Text) + "}";
        // The separator that suits the message line is cut off here: "; reason" becomes "reason".
        // An empty Why stays an empty string.
        json += "],\"reason\":" +
                JsonString(conflict.Why.starts_with("; ") ? conflict.Why.substr(2) : conflict.Why);
        json += ",\"outcome\":" + std::string(conflict.Settled() ? "\"settled\"" : "\"unsettled\"");
        // JSON null, without quotes, stands for "no mod was taken", which no mod name can be
        // confused with.
        json +=
            ",\"took\":" +
            (conflict.TakenFrom ? JsonString(names_[*conflict.TakenFrom]) : std::string("null")) +
            "}\n";
        json_ += json;
    }

    // outcome: "merged", "copied", "taken whole", "unsettled"; from: the mods it came from.
    void File(const std::string& file, bool isTemplate, const std::vector<std::size_t>& from,
              const std::string& outcome, bool say) {
        // One pass builds both forms of the same list: mods for the sentence on standard error,
        // list for the JSON array.
        std::string mods, list;
        for (std::size_t k = 0; k < from.size(); ++k) {
            // For three mods the separators are nothing, ", " and " and ", giving "a, b and c";
            // for two the second is already the last, giving "a and b".
            mods += (k == 0 ? "" : k + 1 == from.size() ? " and " : ", ") + names_[from[k]];
            list += std::string(k ? "," : "") + JsonString(names_[from[k]]);
        }
        if (say) {
            // The unsettled case is tested first, so an open conflict is never announced as a file
            // no mod changes, even with an empty list.
            if (outcome == "unsettled")
                Message(EscapePath(file) + ": conflicts not settled (from " + mods + ")");
            else if (from.empty())
                Message(EscapePath(file) + ": no mod changes it");
            else
                Message(EscapePath(file) + ": " + outcome + " from " + mods);
        }
        // The record is added even when say is false. The path is under "template" for other files
        // too; "kind" tells the two apart.
        json_ += "{\"kind\":\"" + std::string(isTemplate ? "template" : "file") +
                 "\",\"template\":" + JsonString(file) + ",\"from\":[" + list +
                 "],\"outcome\":" + JsonString(outcome) + "}\n";
    }

    [[nodiscard]] std::size_t Conflicts() const { return conflicts_; }
    [[nodiscard]] std::size_t Unsettled() const { return unsettled_; }
    [[nodiscard]] const std::string& Json() const { return json_; }

private:
    const std::vector<std::string>& names_;
    std::string policy_;
    std::size_t conflicts_ = 0, unsettled_ = 0;
    // Held in memory until the end, so the report can be written after the merge, whatever its
    // result.
    std::string json_;
};

void WriteReport(Tool& tool, const MergeModsOptions& options, const MergeReport& report) {
    // Without --report the collected lines are simply dropped; the messages have already gone out.
    if (!options.report) return;
    WriteOutputFile(tool, *options.report,
                    [&](const std::function<void(ByteView)>& write) { write(report.Json()); });
}

// Last step of both kinds of merge. The report is written first, so that a merge refused for its
// conflicts leaves one as well. In a successful merge the output is already in place by now, and
// an error in writing the report does not undo it.
int Finish(Tool& tool, const MergeModsOptions& options, const MergeReport& report, bool written) {
    WriteReport(tool, options, report);
    if (written) return ExitOk;
    const std::size_t n = report.Unsettled();
    // One open conflict gives "1 conflict; nothing was written", two give "2 conflicts; nothing
    // was written".
    Message(std::to_string(n) + (n == 1 ? " conflict" : " conflicts") + "; nothing was written");
    return ExitRefused;
}

// Keeps order and length, because the results are looked up here by mod index.
std::vector<std::string> ShownNames(const std::vector<std::string>& mods) {
    std::vector<std::string> names;
    for (const std::string& mod : mods)
        names.push_back(EscapePath(mod));
    return names;
}

// An output that is one of the inputs would destroy what is read, however it is spelt.
void CheckNotAnInput(const std::string& output, const std::vector<std::string>& inputs) {
    // Standard output is not a path that could name an input.
    if (IsStandardOutput(output)) return;
    // Compares the identity of the files and not their spelling, so a relative path or a link to
    // an input is caught as well.
    const auto target = platform::IdentityOf(platform::PathFromUtf8(output));
    // An output that does not exist yet has no identity and cannot be one of the inputs.
    if (!target) return;
    for (const std::string& input : inputs)
        if (platform::IdentityOf(platform::PathFromUtf8(input)) == target)
            throw FileError(
                output,
                "is the same file as the input \"" + EscapePath(input) +
                    "\"; the merge never writes over what it reads. Nothing was written",
                true);
}

int MergeTemplates(Tool& tool, const MergeModsOptions& options) {
    // The original goes in front, which puts mod m at position m + 1 in paths and in the loaded
    // files.
    std::vector<std::string> paths{options.original};
    paths.insert(paths.end(), options.mods.begin(), options.mods.end());
    // Done before anything is loaded or written, so a wrong command line costs no work and ends as
    // a usage error.
    CheckNotAnInput(options.output, paths);
    for (const std::string& mod : options.mods)
        if (platform::StatusAt(platform::PathFromUtf8(mod)).Kind == platform::FileKind::Folder)
            throw FileError(mod, "is a folder, while ORIGINAL is a template", true);
    // This vector must keep its size from here on: the mod inputs hold pointers into it and result
    // is a reference to its first element.
    std::vector<LoadedTemplate> files = LoadCompleteTemplates(paths);
    const std::vector<std::string> names = ShownNames(options.mods);
    std::vector<ModInput> mods;
    for (std::size_t m = 0; m < options.mods.size(); ++m)
        mods.push_back({&files[m + 1].Doc, names[m]});
    // The merge works in place on the loaded original. After MergeMods this document is the merged
    // one, and the original's values are no longer available from it.
    TemplateDocument& result = files[0].Doc;
    const ModMergeReport merged = AboutFile(options.original, [&] {
        return MergeMods(result, mods, PolicyOf(options.conflicts), tool.settings);
    });
    MergeReport report(names, options.conflicts);
    // Conflicts come before the record of the file they belong to, the same order MergeFolders
    // keeps.
    for (const ModConflict& conflict : merged.Conflicts)
        report.Conflict(options.original, conflict);
    const bool settled = merged.Settled();
    // Gets no line on standard error: with a single template, the conflict lines and the closing
    // message of Finish already say it.
    report.File(options.original, true, merged.From,
                !settled            ? "unsettled"
                : merged.TakenWhole ? "taken whole"
                                    : "merged",
                false);
    // Returns before the first use of the output path for writing, so an existing output stays
    // untouched when conflicts remain.
    if (!settled) return Finish(tool, options, report, false);
    // Holds the index of the chosen mod, counted within options.mods and so without the shift by
    // one that files has.
    if (merged.TakenWhole) {
        // A mod taken whole is copied as it is, to the byte.
        const Bytes bytes = ReadInput(options.mods[*merged.TakenWhole]);
        WriteOutputFile(tool, options.output,
                        [&](const std::function<void(ByteView)>& write) { write(bytes); });
    } else {
        WriteTemplateTo(tool, result, options.output);
    }
    return Finish(tool, options, report, true);
}

int MergeFolders(Tool& tool, const MergeModsOptions& options) {
    // The order does not matter here, as the list only serves the check of the output; load order
    // is taken from options.mods below.
    std::vector<std::string> inputs = options.mods;
    inputs.push_back(options.original);
    // The answer is a text that is empty when the folder can be used. Otherwise it becomes the
    // message of a usage error, before any merging starts.
    if (const std::string problem = ModMergeOutputProblem(options.output, inputs); !problem.empty())
        throw FileError(options.output, problem, true);
    for (const std::string& mod : options.mods)
        if (platform::StatusAt(platform::PathFromUtf8(mod)).Kind != platform::FileKind::Folder)
            throw FileError(mod, "is not a folder, while ORIGINAL is: mods of a folder are folders",
                            true);
    // Unlike MergeTemplates, this call does the writing itself. Everything after it only reports,
    // and merge.Written says whether the output folder was made.
    const ModFolderMerge merge = MergeModFolders(options.original, options.mods, options.output,
                                                 PolicyOf(options.conflicts), tool.settings);
    const std::vector<std::string> names = ShownNames(options.mods);
    MergeReport report(names, options.conflicts);
    for (const MergedModFile& file : merge.Files) {
        for (const ModConflict& conflict : file.Report.Conflicts)
            report.Conflict(file.Path, conflict);
        // Stays "copied" unless one of the outcomes below replaces it; these words also appear in
        // the JSON report and are described in the help.
        const char* outcome = "copied";
        if (file.What == MergedModFile::Outcome::Merged) outcome = "merged";
        if (file.What == MergedModFile::Outcome::TakenWhole) outcome = "taken whole";
        if (file.What == MergedModFile::Outcome::NotSettled) outcome = "unsettled";
        // A merged file names the mods listed in its merge report; for the other outcomes file.Has
        // is used. Both hold mod indices, which File turns into names.
        const std::vector<std::size_t>& from =
            file.What == MergedModFile::Outcome::Merged ? file.Report.From : file.Has;
        report.File(file.Path, file.Template, from, outcome, true);
    }
    return Finish(tool, options, report, merge.Written);
}

int RunMergeMods(Tool& tool, const MergeModsOptions& options) {
    // The kind of ORIGINAL alone picks the mode, and each mode then refuses mods of the other
    // kind.
    const bool folders = platform::StatusAt(platform::PathFromUtf8(options.original)).Kind ==
                         platform::FileKind::Folder;
    // The report is written at the very end and even after a refused merge, so a path that names
    // an input has to be turned down before either mode starts.
    if (options.report) {
        std::vector<std::string> inputs{options.original};
        inputs.insert(inputs.end(), options.mods.begin(), options.mods.end());
        CheckNotAnInput(*options.report, inputs);
    }
    return folders ? MergeFolders(tool, options) : MergeTemplates(tool, options);
}

} // namespace

void AddMergeModsCommand(CLI::App& app, Tool& tool) {
    // Shared with the handler at the end, because CLI11 fills the fields after this function has
    // returned.
    auto options = std::make_shared<MergeModsOptions>();
    CLI::App* command = app.add_subcommand(
        "merge-mods", "Merge mods of templates (or folders of mods) against the original");
    command->footer(
        "Every header reference, string entry, value and object array element property that a mod "
        "changes against ORIGINAL is carried into OUT; the order of the mods on the command line "
        "is the load order. Mods that make the same change agree. Mods that change one thing to "
        "different values conflict: with --conflicts stop (the default) every conflict is listed "
        "and nothing is written (exit status 1); last takes, among the mods that changed it, the "
        "one loaded last, first the one loaded first. Object arrays merge element by element "
        "(paired by position); an array whose element count one mod changes conflicts with every "
        "other mod's change to it, and a policy then takes the chosen mod's whole array. Strings "
        "the mods add are added once per text, in load order, every reference keeping its own "
        "text; a string one mod removes and another uses is a conflict. A mod whose classes or "
        "properties differ from ORIGINAL's (added, removed) is taken whole when no other mod "
        "changes that template, and is a conflict otherwise, settled by taking one mod's whole "
        "template.\n"
        "Folders: with ORIGINAL_DIR and MOD_DIRs, files are matched by their path below each "
        "folder, letter case ignored as on the game's Windows file system, and OUT_DIR spells "
        "each as the first mod that has it. A template one mod has is copied; one several have "
        "is merged against ORIGINAL_DIR's (where that lacks it, the mods' copies must be the "
        "same, else it is a conflict); templates no mod has are not written. Other files are "
        "copied when one mod has them or all copies are the same, else are a conflict the same "
        "policy settles. OUT_DIR must not exist or be empty and must not lie inside an input "
        "folder; it is written as a new folder beside it, every file flushed to the disk, that "
        "then takes its place, so a merge that stops on a conflict or an error leaves nothing "
        "of it behind.\n"
        "Standard error names each conflict (PATH: conflict: WHERE (TYPE): original TEXT, MOD "
        "TEXT, ...; took MOD (--conflicts last)) and, for folders, what became of each file "
        "(Sub/w.tple: merged from a and b). --report FILE writes the same as JSON lines, one "
        "object per line: {\"kind\": \"conflict\", \"template\", \"path\", \"type\" (null for "
        "strings, header references and whole files), \"original\", \"mods\": [{\"mod\", "
        "\"value\"}] (the mods that changed it, in load order), \"reason\", \"outcome\" "
        "(\"settled\" or \"unsettled\"), \"took\" (the mod, or null)} and {\"kind\": "
        "\"template\" or \"file\", \"template\" (its path), \"from\" (the mods it came from), "
        "\"outcome\" (\"merged\", \"copied\", \"taken whole\", \"unsettled\")}; it is written "
        "whether or not the merge is. Texts are as the listings write them.\n"
        "Exit status: 0 written, 1 conflicts left or a file refused, 2 wrong usage.");
    command->add_option("ORIGINAL", options->original, "The original template, or its folder")
        ->required()
        ->type_name("");
    // CLI11 fills positionals in the order they are added, so the first word is ORIGINAL and the
    // vector takes the ones after it, in the order typed.
    command->add_option("MOD", options->mods, "The mods, in load order: templates, or folders")
        ->required()
        ->type_name("");
    command
        ->add_option("-o,--output", options->output,
                     "The merged template (replaced safely; - for standard output), or the "
                     "folder to make")
        ->required()
        ->type_name("OUT")
        ->check(NonEmptyPath());
    // The comparison is exact, so "First" is refused here and does not slip through PolicyOf as
    // Stop.
    command
        ->add_option("--conflicts", options->conflicts,
                     "How conflicts are settled: stop (write nothing), first, last")
        ->type_name("POLICY")
        ->check(CLI::IsMember({"stop", "first", "last"}));
    command->add_option("--report", options->report, "Write the report as JSON lines to FILE")
        ->type_name("FILE")
        ->check(NonEmptyPath());
    tool.commands[command] = [&tool, options] { return RunMergeMods(tool, *options); };
}

} // namespace brenvik::cli
