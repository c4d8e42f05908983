/*
 * Merges the folders of several mods over a folder of originals and puts the outcome in a new
 * folder. MergeModFolders checks the output path, then FolderMerger plans one entry per path that
 * the mods have and lets several threads produce the entries. Templates that several mods and the
 * originals have go through MergeMods; other files are compared byte for byte, then copied or
 * settled. The threads share the plan, each working on its own entry, and an OutputFolder that
 * guards its lists with a mutex. Commit must follow the last write, since without it the
 * OutputFolder's destructor removes what was written.
 */
#include "compare/mod_folder_merge.h"

#include "document/errors.h"
#include "document/file_io.h"
#include "document/template_file.h"
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace brenvik {

// A conflict settled by the policy does not count against this, as its file is then marked
// TakenWhole or Merged. A merge without files is settled too, because all_of is true for an empty
// range.
bool ModFolderMerge::Settled() const {
    return std::all_of(Files.begin(), Files.end(), [](const MergedModFile& file) {
        return file.What != MergedModFile::Outcome::NotSettled;
    });
}

// Works on the UTF-8 bytes in place and keeps their number. Letters beyond ASCII and the Latin-1
// capitals stay as they are, so two names that differ in the case of such a letter remain two
// names.
std::string FoldPathCase(std::string_view utf8) {
    std::string folded(utf8);
    for (std::size_t k = 0; k < folded.size(); ++k) {
        char& c = folded[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // U+00C0 to U+00DE but U+00D7 (the multiplication sign): C3 80 .. C3 9E in UTF-8.
        if (static_cast<unsigned char>(c) == 0xC3 && k + 1 < folded.size()) {
            const auto next = static_cast<unsigned char>(folded[k + 1]);
            // The small letter lies 0x20 further on behind the same lead byte: C3 89 (É) becomes
            // C3 A9 (é). C3 9F, the sharp s, is a small letter already and lies just outside the
            // range.
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                folded[k + 1] = static_cast<char>(next + 0x20);
            ++k;
        }
    }
    return folded;
}

namespace {

namespace fs = std::filesystem;

// Ends the recursion of Walk with a Refusal where folders nest without end. Entries of the top
// folder have depth 0, so folders may nest 64 deep, and one found inside the 64th is refused.
constexpr int MaxFolderDepth = 64;

// Expects a path that is folded already, so that "HERO.TPLE" counts as well. A path of nothing but
// ".tple" has no name before the extension and is no template.
bool IsTemplateName(std::string_view folded) {
    return folded.size() > 5 && folded.substr(folded.size() - 5) == ".tple";
}

// A file below a folder: its path as spelt there, and where it is.
struct FoundFile {
    std::string Spelling;
    fs::path Path;
};
using FolderFiles = std::map<std::string, FoundFile>; // by the folded path

// Adds the regular files in folder and its subfolders to files. below is the path from the top
// folder down to here, empty at the top, while shownFolder stays the top folder as the caller gave
// it, for the messages. Entries that are neither folders nor regular files are passed over.
void Walk(const fs::path& folder, const std::string& shownFolder, const std::string& below,
          int depth, FolderFiles& files) {
    std::error_code error;
    const std::vector<platform::FolderEntry> entries = platform::ListFolder(folder, error);
    if (error) throw IoError("Cannot read folder", shownFolder, error.message());
    for (const platform::FolderEntry& entry : entries) {
        const std::string spelling = below.empty() ? entry.Name : below + '/' + entry.Name;
        const fs::path path = folder / platform::PathFromUtf8(entry.Name);
        if (entry.Kind == platform::FileKind::Folder) {
            if (depth >= MaxFolderDepth)
                throw Refusal(shownFolder + ": folders lie more than " +
                                  std::to_string(MaxFolderDepth) + " deep below it (" + spelling +
                                  "); a link that leads back up, perhaps",
                              MessageEncoding::Utf8);
            Walk(path, shownFolder, spelling, depth + 1, files);
        } else if (entry.Kind == platform::FileKind::Regular) {
            // Where the file system tells case apart, a folder can hold both "Hero.tple" and
            // "hero.tple". Both fold to one key, and try_emplace leaves the first in place, so the
            // message can give both spellings instead of one file dropping out unseen.
            const auto [at, added] =
                files.try_emplace(FoldPathCase(spelling), FoundFile{spelling, path});
            if (!added)
                throw Refusal(shownFolder + ": \"" + at->second.Spelling + "\" and \"" + spelling +
                                  "\" differ only in letter case, which the game cannot tell apart",
                              MessageEncoding::Utf8);
        }
    }
}

FolderFiles FilesBelow(const std::string& folder) {
    const fs::path path = platform::PathFromUtf8(folder);
    if (platform::StatusAt(path).Kind != platform::FileKind::Folder)
        throw IoError("Cannot read folder", folder, "it is not a folder");
    FolderFiles files;
    Walk(path, folder, "", 0, files);
    return files;
}

// Adds a slash only where folder does not end in one: "out" and "out/" both give "out/a.txt".
std::string ShownPath(const std::string& folder, const std::string& below) {
    return folder + (folder.ends_with('/') ? "" : "/") + below;
}

// A template read completely, or a Refusal naming it.
[[noreturn]] void RefuseTemplate(const std::string& shown, const std::string& why) {
    Refusal refusal(shown + ": " + why, MessageEncoding::Utf8);
    refusal.SetSubject(shown, why);
    throw refusal;
}

// Reads the original as well as the mods' copies for a merge. A document that could not be written
// again is refused here, before any merging, and not when the result is due to be written.
TemplateDocument ReadWholeTemplate(const fs::path& path, const std::string& shown) {
    TemplateDocument doc;
    const ReadResult result = ReadTemplate(doc, platform::Utf8FromPath(path));
    if (result.Outcome == ReadOutcome::Refused) RefuseTemplate(shown, result.Message);
    if (result.Outcome == ReadOutcome::Stopped)
        RefuseTemplate(shown, "Damaged template: the read stopped (" + result.Message +
                                  "); a partly read template is not used");
    const std::string unwritable = UnwritableReason(doc);
    if (!unwritable.empty()) RefuseTemplate(shown, unwritable);
    return doc;
}

// The result's folder while it is being written: a new folder beside the output, which takes
// the output's place once everything is in it, or is removed with whatever was written.
class OutputFolder {
public:
    // Creates the temporary folder in the output's parent folder, named after the output: for
    // "merged" the name starts with ".merged.merge-". The path is made absolute first, so that a
    // bare name has a parent folder too.
    explicit OutputFolder(const std::string& output)
        : output_(platform::AbsolutePath(platform::PathFromUtf8(output))), shown_(output) {
        const std::string name = platform::Utf8FromPath(output_.filename());
        const std::error_code error = platform::CreateTemporaryFolder(
            output_.parent_path(), "." + name + ".merge-", temporary_);
        if (error) throw IoError("Cannot create a folder beside", shown_, error.message());
    }
    // Cleans up on each way out without a completed Commit: conflicts left under
    // ConflictPolicy::Stop, an error rethrown by RunAll, or a flush or move that failed.
    ~OutputFolder() {
        if (!moved_) RemoveWritten();
    }
    // Two objects for one temporary folder would each remove it in their destructors.
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Writes a file at below (steps joined by '/'), flushed to the disk.
    void Write(const std::string& below, const std::function<void(const platform::File&)>& write) {
        const fs::path path = PlaceFor(below);
        std::error_code error;
        platform::File file = platform::CreateNewFile(path, error);
        if (error) throw IoError("Cannot create file", ShownPath(shown_, below), error.message());
        // Comes after the creation, so that a file which could not be created is not listed for
        // removal, and before write, so that a file left half written by an exception is.
        Remember(path, false);
        write(file);
        // A write error may show only when the data reaches the disk or the file is closed, so
        // both results are checked before the file counts as written.
        if ((error = platform::FlushToDisk(file)) || (error = file.Close()))
            throw IoError("Cannot write file", ShownPath(shown_, below), error.message());
    }

    // The folder takes the output's place.
    void Commit() {
        // Write has flushed the contents of the files, but their names are kept by the folders, so
        // each folder is flushed as well before the move, the temporary one last. moved_ is set at
        // the very end: a failure before that leaves the clean-up to the destructor.
        std::vector<fs::path> folders;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [path, isFolder] : made_)
                if (isFolder) folders.push_back(path);
        }
        folders.push_back(temporary_);
        for (const fs::path& folder : folders)
            if (const std::error_code error = platform::FlushFolderToDisk(folder))
                throw IoError("Cannot write folder", shown_, error.message());
        if (const std::error_code error = platform::MoveFolderInto(temporary_, output_))
            throw IoError("Cannot create folder", shown_, error.message());
        moved_ = true;
    }

private:
    // Creates the folders on the way to a file and gives the file's path in the temporary folder.
    // For "a/b/c.txt" it makes "a", then "a/b"; the rest after the last slash is the file's name.
    fs::path PlaceFor(const std::string& below) {
        fs::path path = temporary_;
        std::size_t start = 0;
        for (std::size_t slash = below.find('/'); slash != std::string::npos;
             start = slash + 1, slash = below.find('/', start)) {
            path /= platform::PathFromUtf8(below.substr(start, slash - start));
            // Held from the insert until the folder exists, so a thread that finds the path in
            // folders_ can go on and create files in it. Locked anew for each step of the path.
            const std::lock_guard lock(mutex_);
            if (folders_.insert(path).second) {
                if (const std::error_code error = platform::CreateFolder(path))
                    throw IoError("Cannot create folder", ShownPath(shown_, below.substr(0, slash)),
                                  error.message());
                // Added directly and not through Remember, which would lock the mutex this thread
                // already holds.
                made_.emplace_back(path, true);
            }
        }
        return path / platform::PathFromUtf8(below.substr(start));
    }

    void Remember(const fs::path& path, bool isFolder) {
        const std::lock_guard lock(mutex_);
        made_.emplace_back(path, isFolder);
    }

    // What was made goes in the reverse order, so that each folder is empty when its turn comes.
    void RemoveWritten() noexcept {
        // Failures are ignored, because this runs in a destructor, perhaps while an exception is
        // on its way. No lock is taken: RunAll joins its threads before it returns or rethrows.
        for (auto made = made_.rbegin(); made != made_.rend(); ++made)
            (void)(made->second ? platform::RemoveEmptyFolder(made->first)
                                : platform::RemoveFile(made->first));
        (void)platform::RemoveEmptyFolder(temporary_);
    }

    fs::path output_;
    std::string shown_;
    fs::path temporary_;
    std::mutex mutex_;
    std::set<fs::path> folders_;
    std::vector<std::pair<fs::path, bool>> made_; // files and folders, in the order made
    bool moved_ = false;
};

void WriteBytes(const platform::File& file, ByteView bytes, const std::string& shown) {
    if (const std::error_code error = platform::WriteAll(file, bytes.data(), bytes.size()))
        throw IoError("Cannot write file", shown, error.message());
}

// A file of the result and where its copies are.
struct Planned {
    MergedModFile File;
    std::string Folded;
    // Nothing when the original folder has no file at this path; copies of a template that differ
    // are then a conflict as a whole.
    std::optional<fs::path> Original;
    // Copies[k] belongs to the mod File.Has[k]. k is a place in this file's own list, not in the
    // load order, so going from one to the other takes a step through Has.
    std::vector<fs::path> Copies; // of the mods in File.Has
};

class FolderMerger {
public:
    FolderMerger(const std::string& original, const std::vector<std::string>& mods,
                 const std::string& output, ConflictPolicy policy, const ValueSettings& settings)
        : original_(original), mods_(mods), output_(output), policy_(policy), settings_(settings) {}

    // Each file is produced even when an earlier one has a conflict under ConflictPolicy::Stop, so
    // the result lists the conflicts of the whole merge. Returning before Commit destroys folder
    // and with it what was written. With no files planned, an empty folder takes the output's
    // place.
    ModFolderMerge Run() {
        // Comes before the temporary folder is made, so an input folder that cannot be read ends
        // the merge with nothing created.
        Plan();
        std::optional<OutputFolder> folder;
        folder.emplace(output_);
        RunAll(*folder);
        ModFolderMerge merge;
        for (Planned& planned : planned_)
            merge.Files.push_back(std::move(planned.File));
        if (!merge.Settled() && policy_ == ConflictPolicy::Stop) return merge;
        folder->Commit();
        merge.Written = true;
        return merge;
    }

private:
    // Turns the folder listings into planned_, sorted by folded path. The mods are gone through in
    // load order, which keeps each File.Has ascending. Originals are looked up but not added, so a
    // file that no mod has gets no entry.
    void Plan() {
        const FolderFiles originals = FilesBelow(original_);
        std::vector<FolderFiles> mods;
        for (const std::string& mod : mods_)
            mods.push_back(FilesBelow(mod));
        // The output spells each folder as the first mod (in load order) that has it does.
        std::map<std::string, std::string> folderSpelling;
        std::map<std::string, Planned> byPath;
        for (std::size_t m = 0; m < mods.size(); ++m)
            for (const auto& [folded, found] : mods[m]) {
                Planned& planned = byPath[folded];
                // Has is empty only when byPath has just created the entry, since each pass adds a
                // mod to it. The first mod with the file therefore fills in the details, and later
                // ones add just themselves and their copy.
                if (planned.File.Has.empty()) {
                    planned.Folded = folded;
                    planned.File.Path = Respelt(found.Spelling, folderSpelling);
                    planned.File.Template = IsTemplateName(folded);
                    const auto original = originals.find(folded);
                    if (original != originals.end()) planned.Original = original->second.Path;
                }
                planned.File.Has.push_back(m);
                planned.Copies.push_back(found.Path);
            }
        for (auto& [folded, planned] : byPath)
            planned_.push_back(std::move(planned));
    }

    static std::string Respelt(const std::string& spelling,
                               std::map<std::string, std::string>& folders) {
        std::string out;
        std::size_t start = 0;
        for (std::size_t slash = spelling.find('/'); slash != std::string::npos;
             start = slash + 1, slash = spelling.find('/', start)) {
            const std::string folder = spelling.substr(0, slash);
            out = folders.try_emplace(FoldPathCase(folder), folder).first->second;
        }
        return out.empty() ? spelling : out + '/' + spelling.substr(start);
    }

    // Every file on the machine's cores, each written as soon as it is merged.
    void RunAll(OutputFolder& folder) {
        // Hands out the places in planned_. The atomic increment gives each place to one thread,
        // so the entries themselves need no lock.
        std::atomic<std::size_t> next{0};
        // One slot per file: a thread writes just the slots of files it took, and they are read
        // after the joins.
        std::vector<std::exception_ptr> errors(planned_.size());
        const auto work = [&] {
            for (std::size_t k = next++; k < planned_.size(); k = next++) {
                try {
                    Produce(planned_[k], folder);
                } catch (...) {
                    // An exception that left a thread's function would end the program, so it is
                    // kept for the calling thread. Moving next to the end lets the other threads
                    // finish the file they are on and then stop.
                    errors[k] = std::current_exception();
                    next = planned_.size(); // the rest need not be done
                }
            }
        };
        // hardware_concurrency may give 0, which clamp raises to 1. There are no more threads than
        // files: 8 cores and 3 files give 3, two workers and the calling thread. The inner max
        // keeps the upper bound from falling below the lower one when nothing is planned.
        const std::size_t threads = std::clamp<std::size_t>(
            std::thread::hardware_concurrency(), 1, std::max<std::size_t>(planned_.size(), 1));
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(work);
        work();
        for (std::thread& worker : workers)
            worker.join();
        // If several files failed, the first of them in path order gives the error that is thrown.
        for (const std::exception_ptr& error : errors)
            if (error) std::rethrow_exception(error);
    }

    std::string ModShown(const Planned& planned, std::size_t k) const {
        return platform::Utf8FromPath(planned.Copies[k]);
    }

    // A merge by values needs a template, an original and at least two mods. A single mod's copy
    // is taken byte for byte, even where it is a template that differs from the original.
    void Produce(Planned& planned, OutputFolder& folder) {
        MergedModFile& file = planned.File;
        if (file.Template && planned.Original && file.Has.size() > 1)
            return MergeTemplate(planned, folder);
        std::vector<FileContents> copies;
        for (std::size_t k = 0; k < planned.Copies.size(); ++k)
            copies.push_back(ReadFileContents(planned.Copies[k]));
        std::size_t taken = 0;
        // Comparing with the first copy is enough to find out whether all are equal. One
        // difference makes the whole file a conflict, so the loop ends there; with a single copy
        // it does not run and taken stays 0.
        for (std::size_t k = 1; k < copies.size(); ++k)
            if (copies[k].View() != copies[0].View()) {
                taken = SettleCopies(planned, copies);
                break;
            }
        if (file.What == MergedModFile::Outcome::NotSettled) return;
        const ByteView bytes = copies[taken].View();
        folder.Write(file.Path, [&](const platform::File& out) {
            WriteBytes(out, bytes, ShownPath(output_, file.Path));
        });
    }

    // Copies that differ where there is no original to merge against: one conflict, settled
    // toward one mod's copy whole. The copy taken.
    std::size_t SettleCopies(Planned& planned, const std::vector<FileContents>& copies) {
        MergedModFile& file = planned.File;
        ModConflict conflict;
        conflict.Where = "the file";
        conflict.Original = planned.Original ? "(not merged)" : "(none)";
        for (std::size_t k = 0; k < copies.size(); ++k)
            conflict.Mods.push_back({file.Has[k], std::to_string(copies[k].Size) + " bytes"});
        // A template whose copies differ comes here only when it has no original, since Produce
        // sends the others to MergeTemplate.
        conflict.Why = file.Template
                           ? "; the original folder has no such template to merge against, "
                             "and the mods' copies differ"
                           : "; the mods' copies differ";
        std::size_t taken = 0;
        if (policy_ != ConflictPolicy::Stop) {
            // taken is a place among the copies, and Has turns it into the mod's place in the load
            // order: with Has {1, 4}, ConflictPolicy::First records mod 1, the other policy mod 4.
            taken = policy_ == ConflictPolicy::First ? 0 : copies.size() - 1;
            conflict.TakenFrom = file.Has[taken];
            file.What = MergedModFile::Outcome::TakenWhole;
        } else {
            file.What = MergedModFile::Outcome::NotSettled;
        }
        file.Report.From = file.Has;
        file.Report.Conflicts.push_back(std::move(conflict));
        return taken;
    }

    void MergeTemplate(Planned& planned, OutputFolder& folder) {
        MergedModFile& file = planned.File;
        // Starts as the original; MergeMods changes it in place, so it is what gets written at the
        // end.
        TemplateDocument result =
            ReadWholeTemplate(*planned.Original, platform::Utf8FromPath(*planned.Original));
        std::vector<TemplateDocument> docs;
        docs.reserve(planned.Copies.size());
        for (std::size_t k = 0; k < planned.Copies.size(); ++k)
            docs.push_back(ReadWholeTemplate(planned.Copies[k], ModShown(planned, k)));
        // The inputs point into docs, so they are made after docs has its last element and no
        // longer moves them.
        std::vector<ModInput> inputs;
        for (std::size_t k = 0; k < docs.size(); ++k)
            inputs.push_back({&docs[k], mods_[file.Has[k]]});
        file.Report = MergeMods(result, inputs, policy_, settings_);
        // The report names the mods by their place in the whole load order.
        for (std::size_t& from : file.Report.From)
            from = file.Has[from];
        if (file.Report.TakenWhole) file.Report.TakenWhole = file.Has[*file.Report.TakenWhole];
        for (ModConflict& conflict : file.Report.Conflicts) {
            for (ModConflict::ModValue& value : conflict.Mods)
                value.Mod = file.Has[value.Mod];
            if (conflict.TakenFrom) conflict.TakenFrom = file.Has[*conflict.TakenFrom];
        }
        if (!file.Report.Settled()) {
            file.What = MergedModFile::Outcome::NotSettled;
            return;
        }
        if (file.Report.TakenWhole) {
            file.What = MergedModFile::Outcome::TakenWhole;
            // Goes back from the load order to the place in Copies: mod 2 in Has {0, 2, 5} gives k
            // = 1. That mod's file is copied byte for byte, not written anew from its document.
            const std::size_t k = static_cast<std::size_t>(
                std::find(file.Has.begin(), file.Has.end(), *file.Report.TakenWhole) -
                file.Has.begin());
            const FileContents copy = ReadFileContents(planned.Copies[k]);
            folder.Write(file.Path, [&](const platform::File& out) {
                WriteBytes(out, copy.View(), ShownPath(output_, file.Path));
            });
            return;
        }
        // Also the outcome where no mod with the file changes anything: result is then the
        // original's content.
        file.What = MergedModFile::Outcome::Merged;
        folder.Write(file.Path, [&](const platform::File& out) {
            WriteTemplateToSink(result, [&](ByteView bytes) {
                WriteBytes(out, bytes, ShownPath(output_, file.Path));
            });
        });
    }

    std::string original_;
    const std::vector<std::string>& mods_;
    std::string output_;
    ConflictPolicy policy_;
    const ValueSettings& settings_;
    std::vector<Planned> planned_;
};

} // namespace

std::string ModMergeOutputProblem(const std::string& output,
                                  const std::vector<std::string>& inputs) {
    const fs::path path = platform::AbsolutePath(platform::PathFromUtf8(output));
    const platform::FileStatus status = platform::StatusAt(path);
    if (status.Kind == platform::FileKind::Folder) {
        std::error_code error;
        // ListFolder runs before error is tested, so a folder that cannot be listed is turned down
        // just as one with entries is.
        if (!platform::ListFolder(path, error).empty() || error)
            return "exists and is not an empty folder; the merge writes a new folder";
    } else if (status.Kind != platform::FileKind::Missing) {
        return "exists and is not a folder; the merge writes a new folder";
    }
    if (platform::StatusAt(path.parent_path()).Kind != platform::FileKind::Folder)
        return "lies in a folder that does not exist";
    for (const std::string& input : inputs) {
        const auto inputIdentity = platform::IdentityOf(platform::PathFromUtf8(input));
        if (!inputIdentity) continue;
        // Goes from the output up to the root and compares identities, not spellings, so a folder
        // is recognised under another name too. For the output "/m/a/out" and the input "/m/a" the
        // second step matches.
        for (fs::path step = path; !step.empty(); step = step.parent_path()) {
            if (platform::IdentityOf(step) == inputIdentity)
                return "lies inside the input folder \"" + input +
                       "\"; the merge would read what it writes";
            // A root is its own parent, so waiting for an empty path would not end the loop.
            if (step == step.parent_path()) break;
        }
    }
    return {};
}

ModFolderMerge MergeModFolders(const std::string& original, const std::vector<std::string>& mods,
                               const std::string& output, ConflictPolicy policy,
                               const ValueSettings& settings) {
    // The original folder counts as an input here too: an output inside it would be found by the
    // walk through the originals.
    std::vector<std::string> inputs = mods;
    inputs.push_back(original);
    if (const std::string problem = ModMergeOutputProblem(output, inputs); !problem.empty())
        throw Refusal(output + ": " + problem, MessageEncoding::Utf8);
    return FolderMerger(original, mods, output, policy, settings).Run();
}

} // namespace brenvik
