#pragma once
// The editing of one template: the document, the file it was read from (kept as read, for
// comparing), the history of its edits with the point where it was last saved, and which
// values differ from the file as opened. Every change of the document goes through here, so
// the history knows all of them and "modified" is never a flag that can drift.

#include "document/document.h"
#include "document/template_file.h"
#include "session/edit_step.h"
#include "session/reference_comparison.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brenvik {

class EditingSession {
public:
    EditingSession() = default;
    EditingSession(const EditingSession&) = delete;
    EditingSession& operator=(const EditingSession&) = delete;

public: // the document
    // Read-only: changes go through the edits below. The object stays the same for the whole
    // life of the session (a read refills it), so views may keep a reference.
    [[nodiscard]] const TemplateDocument& Document() const { return doc_; }

public: // reading and saving
    // Reads path into the document. Once the file has passed its header checks, the history
    // and the marks start afresh, whatever then happens; a read that fails before leaves
    // everything as it was. FileName changes only when the read completes.
    ReadResult Open(const std::string& path, ReadObserver& observer);
    ReadResult Open(const std::string& path);

    // Where Save writes: the file the last completed read came from, or the last successful
    // Save as; empty before either.
    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    // The file whose classes the document holds (after a stopped read, the damaged one).
    [[nodiscard]] const std::string& ShownFile() const { return shownFile_; }
    // True when the document was read completely and has somewhere to be saved.
    [[nodiscard]] bool CanSave() const { return complete_ && !fileName_.empty(); }
    // True when a save (or, for an untitled document, a Save as) can write it: besides
    // CanSaveAs, its string section lies after its classes (a file whose header points into
    // them opens, but no save may write it back).
    // What the user typed into the header references is checked by Save alone, since it can
    // be corrected.
    [[nodiscard]] bool CanBeSaved() const;
    // True when the document was read completely, so that Save as can write it.
    [[nodiscard]] bool CanSaveAs() const { return complete_; }
    // An untitled document made by a merge: the template at originalPath as read (what the
    // marks compare with and Revert to original puts back), with merged's values, strings and
    // header references put in as one step, stepName. Save writes nowhere until a Save as;
    // shown is what the title calls it. Refused (a Refusal), with nothing changed, when merged
    // differs from the original in more than a step holds: its structure, a block size a class
    // states.
    void OpenMerged(const std::string& originalPath, const TemplateDocument& merged,
                    const std::string& shown, const std::string& stepName);
    // True when the last read stopped or failed after the header checks: what it read can be
    // looked at, but not saved.
    [[nodiscard]] bool IsDamaged() const { return damaged_; }

    // Writes the document to FileName and makes this the saved point. Refused for a
    // document that cannot be saved, or whose header references hold text that is no GUID
    // reference (naming GUID1 or GUID2); nothing changes then, nor when the write fails.
    void Save();
    // Writes the document to path with the strings equal to the old file name (with and
    // without its extension, letter case ignored) renamed to the new one, the first of each.
    // Only a write that succeeded renames the strings (as one step), moves FileName and the
    // saved point; a failed or refused one changes nothing.
    void SaveAs(const std::string& path);

public: // edits; each is one step of the history, none when nothing changes
    // Gives property row of class classIndex the bytes.
    void ReplaceValue(int classIndex, int row, ByteView bytes);
    // Puts back the bytes the file had for that property.
    void RevertToOriginal(int classIndex, int row);
    void SetStrings(const StringList& strings);
    // which is 1 or 2; the text is kept as typed (Save checks it).
    void SetHeaderGuid(int which, const std::string& text);
    // A dialog edit: runs edit on the document and the property (row of class classIndex),
    // which may give the property new bytes (through ReplaceValue) and change the string table.
    // Whatever it changed becomes one step, also when it ends with an error. Returns edit's
    // result.
    bool EditThrough(int classIndex, int row,
                     const std::function<bool(TemplateDocument&, TProperty&)>& edit);

public: // comparing with a reference (session_reference.cpp)
    // The document is compared with reference (read from path) from now on, also once another
    // file is read; the comparison starts afresh, no class compared yet.
    void CompareWith(std::shared_ptr<const TemplateDocument> reference, std::string path);
    void StopComparing();
    [[nodiscard]] const ReferenceComparison& Comparison() const { return comparison_; }
    // Compares the classes up to end (see ReferenceComparison::CompareUpTo), or all of them.
    void ContinueComparison(int end, unsigned threads = 0);
    void CompleteComparison(unsigned threads = 0);
    // Each reset is one step, none when nothing is reset: a value takes the reference's
    // bytes, each string reference in it (inside object arrays too, with their names and
    // types) pointing at its text in this document's table, which is added when missing; the
    // header references too for the whole document. Classes, rows and strings that one side
    // alone has, and rows paired with another name or type, are left as they are.
    struct ResetOutcome {
        std::size_t Values = 0; // values given the reference's
        // Differing rows no reset can settle, and for the whole document the classes one
        // side alone has.
        std::size_t LeftAsTheyAre = 0;
    };
    // Refused with a message saying why when the row cannot be reset.
    void ResetToReference(int classIndex, int row);
    ResetOutcome ResetClassToReference(int classIndex);
    // Compares the rest of the document first.
    ResetOutcome ResetAllToReference();
    // What the step of a reset would be, and what it leaves; for the resets above.
    [[nodiscard]] EditStep ReferenceResetStep(const std::vector<int>& classes,
                                              std::optional<int> row, bool guids,
                                              ResetOutcome& outcome) const;
    // Several properties' new bytes as one step, named label; none where the bytes are those
    // the property holds.
    struct ValueReplacement {
        int Class = -1;
        int Row = -1;
        Bytes Value;
    };
    void ReplaceValues(const std::vector<ValueReplacement>& values, const std::string& label);

public: // the history
    [[nodiscard]] bool CanUndo() const { return applied_ > 0; }
    [[nodiscard]] bool CanRedo() const { return applied_ < steps_.size(); }
    // What the next undo or redo acts on, as the menu names it: "change of Health",
    // "string table edit"; empty when there is none. Single-byte text (names from the file).
    [[nodiscard]] std::string UndoText() const;
    [[nodiscard]] std::string RedoText() const;
    // Undoes or redoes one step; returns the place it touched.
    EditPlace Undo();
    EditPlace Redo();
    // True when the document differs from the file as last read or saved, as the history
    // says: undoing back to the saved point makes it unmodified again.
    [[nodiscard]] bool IsModified() const { return savedAt_ != applied_; }
    [[nodiscard]] std::size_t StepCount() const { return steps_.size(); }
    // The bytes and texts the steps hold.
    [[nodiscard]] std::size_t HistoryBytes() const;

public: // what differs from the file as opened
    [[nodiscard]] bool IsChanged(int classIndex, int row) const;
    [[nodiscard]] bool IsClassChanged(int classIndex) const;
    [[nodiscard]] bool IsGuidChanged(int which) const;
    // The properties whose bytes differ from the file's, in class and row order.
    [[nodiscard]] const std::set<std::pair<int, int>>& ChangedValues() const { return changed_; }
    // The bytes the file had for a property (its current bytes for a document not read from a
    // file).
    [[nodiscard]] ByteView OriginalValue(int classIndex, int row) const;
    // The header reference as the file had it.
    [[nodiscard]] std::string OriginalGuid(int which) const;
    // The string table as the file had it.
    [[nodiscard]] std::vector<std::string_view> OriginalStrings() const;

private:
    void Record(EditStep step);
    void StartAfresh();
    void UpdateMarks(const EditStep& step);
    void UpdateMark(int classIndex, int row);
    // The comparison with the reference follows a step taken or undone.
    void UpdateComparison(const EditStep& step);
    [[nodiscard]] std::string Describe(const EditStep& step) const;
    void CheckTypedGuids() const;
    // Refuses a document that cannot be saved, or whose typed header references are no GUID
    // references.
    void CheckSavable() const;

    TemplateDocument doc_;
    std::string fileName_;
    std::string shownFile_;
    bool complete_ = false;
    bool damaged_ = false;
    std::vector<EditStep> steps_;
    std::size_t applied_ = 0; // steps_[0, applied_) are in the document
    // The number of applied steps when the document was last read or saved; none when that
    // state was dropped from the redo steps.
    std::optional<std::size_t> savedAt_ = 0;
    std::set<std::pair<int, int>> changed_;
    ReferenceComparison comparison_;
};

} // namespace brenvik
