#pragma once
// Merging folders of mods against the game's folder of original templates: files matched by
// their path below each folder with letter case ignored, as the game's Windows file system
// matches them, templates merged value by value (MergeMods), other files copied where the mods
// agree, and the result written to a new folder that appears whole or not at all.

#include "compare/mod_merge.h"
#include "values/value_settings.h"

#include <cstddef>
#include <string>
#include <vector>

namespace brenvik {

// One file of the result.
struct MergedModFile {
    std::string Path;             // below the output folder, '/' between its steps
    bool Template = false;        // a *.tple file
    std::vector<std::size_t> Has; // the mods that have it, in load order
    enum class Outcome {
        Copied,     // one mod has it, or all their copies are the same
        Merged,     // a template merged against the original's
        TakenWhole, // a template of another structure, or a copy settled toward one mod
        NotSettled, // conflicts left: not written
    };
    Outcome What = Outcome::Copied;
    ModMergeReport Report; // for a merged template; for copies that differ, one conflict
};

struct ModFolderMerge {
    std::vector<MergedModFile> Files; // in the order of their paths
    bool Written = false;             // the output folder was made
    [[nodiscard]] bool Settled() const;
};

// Why output cannot be the folder a merge of inputs writes, for a message; empty when it can:
// it must be missing or an empty folder, in a folder that exists, and lie inside none of the
// inputs (however spelt or linked).
[[nodiscard]] std::string ModMergeOutputProblem(const std::string& output,
                                                const std::vector<std::string>& inputs);

// Merges the mods' folders (as given: they name the mods in the result) against original and,
// when every conflict is settled, writes the result to output: into a new folder beside it,
// each file flushed to the disk, which then takes output's place. A template one mod has is
// copied; one that several have is merged against original's, or, where original lacks it, is
// copied when their copies are the same and is a conflict otherwise; templates no mod has are
// not written. Other files are copied when one mod has them or all copies are the same, else
// are a conflict. Under ConflictPolicy::Stop any conflict leaves output untouched. Throws on an
// unreadable file or a failed write; nothing of output is left behind then either.
[[nodiscard]] ModFolderMerge MergeModFolders(const std::string& original,
                                             const std::vector<std::string>& mods,
                                             const std::string& output, ConflictPolicy policy,
                                             const ValueSettings& settings);

// Text with the letters of Windows-1252 (ASCII and the Latin-1 letters, written in UTF-8) in
// lower case, as the game's file system compares names.
[[nodiscard]] std::string FoldPathCase(std::string_view utf8);

} // namespace brenvik
