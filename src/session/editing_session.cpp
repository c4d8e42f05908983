/*
 * Holds one template document and runs its edits, undo history and saves. An edit method builds an
 * EditStep of old and new values and hands it to Record, which applies it to doc_, refreshes the
 * marks and puts it at the end of steps_. Undo and Redo move applied_ back and forth over those
 * same steps, and the document counts as modified while savedAt_ differs from applied_. Open and
 * OpenMerged fill doc_ before they call StartAfresh, since the comparison starts from the document
 * it finds there. Marks come from comparing a property with the bytes at its place in the file as
 * read.
 */
#include "session/editing_session.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/text.h"

#include "platform/files.h"

#include <filesystem>

namespace brenvik {

namespace {

// Tells the session when a read has passed its header checks, passing every call on.
class DiscardWatch : public ReadObserver {
public:
    explicit DiscardWatch(ReadObserver& next) : next_(next) {}
    void DocumentDiscarded() override {
        // Set before the call is passed on, so that Open still sees the flag when the next
        // observer throws.
        discarded = true;
        next_.DocumentDiscarded();
    }
    void HeaderGuidsRead(const std::string& guid1, const std::string& guid2) override {
        next_.HeaderGuidsRead(guid1, guid2);
    }
    void ClassNameRead(const std::string& name) override { next_.ClassNameRead(name); }
    void ReadCompleted(const std::string& path) override { next_.ReadCompleted(path); }

    bool discarded = false;

private:
    ReadObserver& next_;
};

class NoObserver : public ReadObserver {};

std::string FileNameOf(const std::string& path) {
    return platform::Utf8FromPath(platform::PathFromUtf8(path).filename());
}

// The file name of a path (UTF-8) as template text, or nullopt when a character of it has no
// single-byte form: no string can equal it, and a string renamed to it would hold other
// characters than the name.
std::optional<std::string> FileNameAsText(const std::string& path) {
    const std::string name = FileNameOf(path);
    std::string text = Utf8ToCp1252(name);
    // The way there and back shows a loss: a character the single-byte text could not hold does
    // not come back as itself, so the two names differ.
    if (Cp1252ToUtf8(text) != name) return std::nullopt;
    return text;
}

std::string WithoutExtension(const std::string& name) {
    // The last dot counts: "a.b.x" gives "a.b", and ".x" gives an empty name, which IndexOfName
    // finds nowhere.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The index of the first entry equal to name, letter case ignored; -1 for none, and for an
// empty name (one that was all extension), which is no file's name.
int IndexOfName(const StringList& strings, const std::string& name) {
    return name.empty() ? -1 : IndexOfText(strings, name);
}

void RenameFirst(StringList& strings, const std::string& oldName, const std::string& newName) {
    if (const int index = IndexOfName(strings, oldName); index >= 0)
        strings[static_cast<std::size_t>(index)] = newName;
}

} // namespace

// ---- reading and saving -----------------------------------------------------------------

ReadResult EditingSession::Open(const std::string& path) {
    NoObserver observer;
    return Open(path, observer);
}

// The watch tells whether doc_ still holds the old document when the read ends. If so, the session
// is left alone, whether the read returned or threw. If not, the history and marks belong to a
// document that is gone and have to be cleared on both ways out.
ReadResult EditingSession::Open(const std::string& path, ReadObserver& observer) {
    DiscardWatch watch(observer);
    ReadResult result;
    try {
        result = ReadTemplate(doc_, path, watch);
    } catch (...) {
        // fileName_ keeps the earlier file here; complete_ stays false after StartAfresh, so no
        // save can write the partly read document over it.
        if (watch.discarded) {
            StartAfresh();
            shownFile_ = path;
            damaged_ = true;
        }
        throw;
    }
    if (!watch.discarded) return result;
    StartAfresh();
    // Set after StartAfresh, which clears complete_ and damaged_.
    shownFile_ = path;
    complete_ = result.Outcome == ReadOutcome::Completed;
    damaged_ = !complete_;
    if (complete_) fileName_ = path;
    return result;
}

// Reads the original into a local document and collects all differences before the session is
// touched, so a refusal on the way leaves the open document, its history and the comparison as
// they were.
void EditingSession::OpenMerged(const std::string& originalPath, const TemplateDocument& merged,
                                const std::string& shown, const std::string& stepName) {
    TemplateDocument original;
    const ReadResult result = ReadTemplate(original, originalPath);
    if (result.Outcome != ReadOutcome::Completed)
        throw Refusal(originalPath + ": " + result.Message, MessageEncoding::Utf8);
    EditStep step;
    step.Kind = StepKind::Merge;
    step.Name = stepName;
    if (original.ClassProperties.RowCount() != merged.ClassProperties.RowCount())
        throw Refusal("The merge holds other classes than the original; tple merge-mods writes it",
                      MessageEncoding::Utf8);
    if (!StructureDifference(original, merged).empty())
        throw Refusal("The merge changes the classes of the original or the block size one "
                      "states; tple merge-mods writes it",
                      MessageEncoding::Utf8);
    // A step holds values by class and row, strings and header references. Slack in a class block
    // is none of these, so a difference in it is refused rather than lost.
    for (int i = 0; i < original.ClassProperties.RowCount(); ++i) {
        if (ClassBlockSlack(original, i) != ClassBlockSlack(merged, i))
            throw Refusal("The merge changes the classes of the original or the block size one "
                          "states; tple merge-mods writes it",
                          MessageEncoding::Utf8);
        // A class the merge left as read is passed over without decoding it.
        if (SameRecordsAsRead(original, i, merged, i)) continue;
        const TList2D& a = original.ClassProperties;
        const TList2D& b = merged.ClassProperties;
        // The rows of the original index both documents, which relies on the structure check above
        // having found them alike.
        for (int j = 0; j < a.ColCount(i); ++j)
            if (a.Item(i, j).Data() != b.Item(i, j).Data())
                step.Values.push_back(
                    {i, j, Bytes(a.Item(i, j).Data()), Bytes(b.Item(i, j).Data())});
    }
    step.Strings = DiffStringTables(original.StringTable, merged.StringTable);
    if (original.HeaderGuid1 != merged.HeaderGuid1)
        step.Guids.push_back({1, original.HeaderGuid1, merged.HeaderGuid1});
    if (original.HeaderGuid2 != merged.HeaderGuid2)
        step.Guids.push_back({2, original.HeaderGuid2, merged.HeaderGuid2});
    // The original is also the reference the result's differences are marked against.
    auto reference = std::make_shared<const TemplateDocument>(original);
    // The reference took its copy in the line above; after this move original is no longer to be
    // read.
    doc_ = std::move(original);
    comparison_.SetReference(std::move(reference), originalPath);
    // Comes after doc_ and the reference are both in place, because it starts the comparison, and
    // before Record, because it empties the history.
    StartAfresh();
    complete_ = true;
    // Without a file name Save refuses, and SaveAs looks for no old name to rename in the strings.
    fileName_.clear();
    shownFile_ = shown;
    // The session now holds the unmerged original with savedAt_ at 0. Recording the merge makes
    // applied_ 1, so the document is modified and one undo shows the original. A merge without
    // differences leaves no step and an unmodified document.
    Record(std::move(step));
}

// Both counters go to 0, which makes the document unmodified. complete_ and damaged_ go to false,
// so a caller sets them afterwards.
void EditingSession::StartAfresh() {
    steps_.clear();
    applied_ = 0;
    savedAt_ = 0;
    changed_.clear();
    complete_ = false;
    damaged_ = false;
    comparison_.Start(doc_);
}

// Called for the refusal that parsing raises; the parsed values are dropped.
void EditingSession::CheckTypedGuids() const {
    // The header references are the texts the user typed into GUID1 and GUID2 (or the texts
    // the reader made, which always pass).
    (void)ParseGuidRefText(doc_.HeaderGuid1, "GUID1");
    (void)ParseGuidRefText(doc_.HeaderGuid2, "GUID2");
}

void EditingSession::CheckSavable() const {
    // An untitled document (a merge) is complete and has only nowhere to go yet: Save as gives
    // it a file.
    if (!complete_)
        throw Refusal(damaged_ ? "Cannot save: the file was only partly read"
                               : "Cannot save: no file is open");
    CheckTypedGuids();
}

bool EditingSession::CanBeSaved() const {
    // Equal offsets pass: with classes ending at 500, a string section at 500 can be saved and one
    // at 499 cannot.
    return CanSaveAs() && doc_.StringTableOffset >= WrittenClassesEnd(doc_);
}

void EditingSession::Save() {
    CheckSavable();
    if (fileName_.empty()) throw Refusal("Cannot save: the document has no file yet; use Save as");
    WriteTemplate(doc_, fileName_);
    // Reached only when the write did not throw, so a failed write leaves the document modified.
    savedAt_ = applied_;
}

// Writes with a renamed copy of the string table swapped in, then swaps the old table back and
// lets Record bring the renames in as a step. That way they can be undone like an edit. The file
// name and the saved point move last, after all that can fail in the write.
void EditingSession::SaveAs(const std::string& path) {
    CheckSavable();
    StringList renamed = doc_.StringTable;
    const std::optional<std::string> oldName = FileNameAsText(fileName_);
    if (oldName && (IndexOfName(renamed, *oldName) >= 0 ||
                    IndexOfName(renamed, WithoutExtension(*oldName)) >= 0)) {
        // The new name has to fit the single-byte text only when some string is going to be
        // renamed to it; otherwise any name will do.
        const std::optional<std::string> newName = FileNameAsText(path);
        if (!newName)
            throw Refusal("Cannot save as \"" + FileNameOf(path) +
                              "\": the template's strings name the file, and this name has "
                              "characters they cannot hold. Choose a name without them.",
                          MessageEncoding::Utf8);
        // Saving Old.x as New.x with the strings "Old", "Old.x" and "old" first makes "Old.x" into
        // "New.x", then "Old" into "New". The later "old" stays, since one string is renamed for
        // each form.
        RenameFirst(renamed, *oldName, *newName);
        RenameFirst(renamed, WithoutExtension(*oldName), WithoutExtension(*newName));
    }
    // The renamed table is written in place of the current one; it stays only when the write
    // succeeded.
    std::swap(doc_.StringTable, renamed);
    try {
        WriteTemplate(doc_, path);
    } catch (...) {
        // After the first swap the local holds the old table, so swapping again restores the
        // document before the error goes on.
        std::swap(doc_.StringTable, renamed);
        throw;
    }
    std::swap(doc_.StringTable, renamed);
    EditStep step;
    step.Kind = StepKind::SaveAsRenames;
    // The document has its old table again and the local the renamed one, so the step runs from
    // old to new. With no renames it is empty and Record drops it, keeping the redo steps.
    step.Strings = DiffStringTables(doc_.StringTable, renamed);
    Record(std::move(step));
    fileName_ = path;
    shownFile_ = path;
    // Taken after Record, because the file already has the renames: with 3 steps applied and a
    // rename step added, the saved point is 4, and undoing the renames makes the document
    // modified.
    savedAt_ = applied_;
}

// ---- edits ------------------------------------------------------------------------------

void EditingSession::Record(EditStep step) {
    // An empty step returns before the redo steps are cut off, so an edit that changes nothing
    // does not cost the user a redo.
    if (step.Empty()) return;
    ApplyStep(doc_, step);
    UpdateMarks(step);
    steps_.resize(applied_);
    // A saved point beyond applied_ lies among the redo steps just dropped. Saved at 5, undone to
    // 3 and edited, the history has 4 steps; a kept 5 would make the next edit look saved although
    // it is another document. With no value, savedAt_ equals no count, so the document stays
    // modified until a save.
    if (savedAt_ && *savedAt_ > applied_) savedAt_.reset();
    steps_.push_back(std::move(step));
    ++applied_;
}

void EditingSession::ReplaceValue(int classIndex, int row, ByteView bytes) {
    const TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    // The size is compared besides the bytes, so a property whose Size differs from the length of
    // its data gets a step even when the bytes are equal.
    if (property.Data() == bytes && property.Size() == static_cast<std::int64_t>(bytes.size()))
        return;
    EditStep step;
    step.Place = {classIndex, row};
    step.Values.push_back({classIndex, row, Bytes(property.Data()), Bytes(bytes)});
    Record(std::move(step));
}

void EditingSession::RevertToOriginal(int classIndex, int row) {
    if (!IsChanged(classIndex, row)) return;
    const TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    EditStep step;
    step.Kind = StepKind::Revert;
    step.Place = {classIndex, row};
    // Reverting is a step of its own and can be undone; Record then finds the bytes equal to the
    // file's and takes the mark away.
    step.Values.push_back(
        {classIndex, row, Bytes(property.Data()), Bytes(OriginalValue(classIndex, row))});
    Record(std::move(step));
}

void EditingSession::SetStrings(const StringList& strings) {
    EditStep step;
    step.Kind = StepKind::StringTable;
    step.Strings = DiffStringTables(doc_.StringTable, strings);
    Record(std::move(step));
}

void EditingSession::SetHeaderGuid(int which, const std::string& text) {
    // Any which other than 1 means GUID2, here and in the other methods that take it.
    const std::string& current = which == 1 ? doc_.HeaderGuid1 : doc_.HeaderGuid2;
    if (current == text) return;
    EditStep step;
    step.Kind = StepKind::HeaderGuid;
    step.Guids.push_back({which, current, text});
    Record(std::move(step));
}

// Lets edit work on the live document, then compares with the copies taken before. Only the bytes
// of this property and the string table are compared, so edit must change nothing else: the
// history would not know of it.
bool EditingSession::EditThrough(int classIndex, int row,
                                 const std::function<bool(TemplateDocument&, TProperty&)>& edit) {
    TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    const Bytes before(property.Data());
    const StringList stringsBefore = doc_.StringTable;
    // What the edit did is taken back out of the document and recorded as a step, which then
    // puts it in again: the document only ever changes through the history.
    const auto record = [&] {
        EditStep step;
        step.Place = {classIndex, row};
        if (property.Data() != before)
            step.Values.push_back({classIndex, row, before, Bytes(property.Data())});
        step.Strings = DiffStringTables(stringsBefore, doc_.StringTable);
        if (step.Empty()) return;
        // Record applies the step itself and expects the document as it was before, so the change
        // has to be taken out first.
        RevertStep(doc_, step);
        Record(std::move(step));
    };
    bool result = false;
    try {
        result = edit(doc_, property);
    } catch (...) {
        // What edit did before it threw is still in the document and has to reach the history too.
        record();
        throw;
    }
    record();
    return result;
}

// ---- the history ------------------------------------------------------------------------

std::string EditingSession::Describe(const EditStep& step) const {
    switch (step.Kind) {
    case StepKind::Value:
    case StepKind::Revert: {
        // EditThrough leaves the kind at its default; a dialog that changed strings alone gives a
        // step without values, named for what it did.
        if (step.Values.empty()) return "string table edit";
        const ValueChange& change = step.Values.front();
        const std::string name(doc_.NameOf(doc_.ClassProperties.Item(change.Class, change.Row)));
        return (step.Kind == StepKind::Revert ? "revert of " : "change of ") + name;
    }
    case StepKind::StringTable:
        return "string table edit";
    case StepKind::HeaderGuid:
        return "change of GUID" + std::to_string(step.Guids.front().Which);
    case StepKind::SaveAsRenames:
        return "string renames of Save as";
    case StepKind::Merge:
    case StepKind::ReferenceReset:
    case StepKind::ValuesSet:
        return step.Name;
    }
    return {};
}

std::string EditingSession::UndoText() const {
    // With 3 steps of which 2 are applied, undo acts on steps_[1] and redo on steps_[2].
    return CanUndo() ? Describe(steps_[applied_ - 1]) : std::string();
}

std::string EditingSession::RedoText() const {
    return CanRedo() ? Describe(steps_[applied_]) : std::string();
}

EditPlace EditingSession::Undo() {
    if (!CanUndo()) return {};
    // The step stays in steps_ for Redo; only the count moves. Undo counts down before it reads,
    // Redo counts up after, so both land on the step at the boundary.
    const EditStep& step = steps_[--applied_];
    RevertStep(doc_, step);
    UpdateMarks(step);
    return step.Place;
}

EditPlace EditingSession::Redo() {
    if (!CanRedo()) return {};
    const EditStep& step = steps_[applied_++];
    ApplyStep(doc_, step);
    UpdateMarks(step);
    return step.Place;
}

std::size_t EditingSession::HistoryBytes() const {
    std::size_t bytes = 0;
    for (const EditStep& step : steps_)
        bytes += step.HeldBytes();
    return bytes;
}

// ---- what differs from the file as opened -------------------------------------------------

void EditingSession::UpdateMarks(const EditStep& step) {
    for (const ValueChange& change : step.Values)
        UpdateMark(change.Class, change.Row);
    UpdateComparison(step);
}

void EditingSession::UpdateMark(int classIndex, int row) {
    const TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    // Typing the file's value back in by hand clears the mark, just as a revert does.
    if (property.Data() == OriginalValue(classIndex, row))
        changed_.erase({classIndex, row});
    else
        changed_.insert({classIndex, row});
}

bool EditingSession::IsChanged(int classIndex, int row) const {
    return changed_.count({classIndex, row}) != 0;
}

bool EditingSession::IsClassChanged(int classIndex) const {
    // The set is ordered by class, then row. With marks at (2, 5) and (4, 1), a search from (3, 0)
    // finds (4, 1), whose class is not 3, so class 3 is unchanged.
    const auto first = changed_.lower_bound({classIndex, 0});
    return first != changed_.end() && first->first == classIndex;
}

bool EditingSession::IsGuidChanged(int which) const {
    return (which == 1 ? doc_.HeaderGuid1 : doc_.HeaderGuid2) != OriginalGuid(which);
}

// Reads the value from the file's bytes instead of keeping a second copy. Where the offset or size
// does not fit the file it returns the current bytes, so the property compares as unchanged. The
// result is a view and must not outlive the bytes it points into.
ByteView EditingSession::OriginalValue(int classIndex, int row) const {
    const TProperty& property = doc_.ClassProperties.Item(classIndex, row);
    const ByteView file = doc_.FileBytes();
    // A class property's record lies just before the value it read, at Offset.
    const std::int64_t at = property.Offset();
    if (at < layout::PropertyHeaderSize || at > static_cast<std::int64_t>(file.size()))
        return property.Data();
    // The size is the last four bytes of the record: for a value at 100 it is read at 96, and a
    // size of 8 gives bytes 100 to 107.
    const std::int32_t size = LoadI32(file.data() + at - 4);
    // Compared with what is left after the offset, so a size too large for the file is caught
    // before the cut.
    if (size < 0 || size > static_cast<std::int64_t>(file.size()) - at) return property.Data();
    return file.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
}

std::string EditingSession::OriginalGuid(int which) const {
    const ByteView file = doc_.FileBytes();
    const std::int64_t at = which == 1 ? layout::Guid1At : layout::Guid2At;
    // Too few bytes for the reference gives back the current text, so IsGuidChanged reports no
    // change.
    if (static_cast<std::int64_t>(file.size()) < at + static_cast<std::int64_t>(GuidRefSize))
        return which == 1 ? doc_.HeaderGuid1 : doc_.HeaderGuid2;
    return GuidRefToText(file.substr(static_cast<std::size_t>(at), GuidRefSize));
}

std::vector<std::string_view> EditingSession::OriginalStrings() const {
    if (doc_.Image) return doc_.Image->Names;
    // These views point into the current table and hold only as long as its strings are left
    // alone.
    return std::vector<std::string_view>(doc_.StringTable.begin(), doc_.StringTable.end());
}

} // namespace brenvik
