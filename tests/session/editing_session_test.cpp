// The editing session: its history, the saved point, Save and Save as, and the marks of what
// differs from the file as opened, on real files in a temporary folder.

#include "session/editing_session.h"

#include "session/change_list.h"

#include "document/errors.h"
#include "document/template_file.h"
#include "object_array_builder.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace brenvik {
namespace {

using namespace fixtures;

// Values stored the way a user could never type them: a 4-byte bool, a 2-byte int, a
// negative zero and two different NaNs. Undoing must give back exactly these bytes.
TemplateLayout OddEncodings() {
    TemplateLayout layout;
    // The two strings are the file's name with and without its extension, in different case. The
    // Save as tests rely on that, and Title refers to string 0.
    layout.strings = {"Rope.tple", "ROPE"};
    // The session shows these bytes as {33221100-5544-7766-8899-AABBCCDDEEFF}:2A. The first three
    // groups appear with their bytes reversed, and the last four bytes become the number after the
    // colon.
    layout.guid1 = Hex("00112233 44556677 8899AABB CCDDEEFF 2A000000");
    layout.guid2 = Hex("FFEEDDCC BBAA9988 77665544 33221100 01000000");
    // The tests address values by class and row, so keep the order: in class 0 row 0 is Health, 1
    // Knotted, 2 Short, 3 Sag and 4 Title; in class 2 row 0 is Glow and 1 Fuel. Class 1 has no
    // properties, so that the code also has to pass over an empty class.
    layout.classes = {
        {"gCRopeSpec",
         {{"Health", "int", I32(250)},
          {"Knotted", "bool", U32(0x01000002)},
          {"Short", "int", U16(7)},
          {"Sag", "float", Hex("00000080")},
          {"Title", "bCString", U16(0)}}},
        {"gCEmpty", {}},
        {"gCLampSpec",
         {{"Glow", "float", Hex("0100C07F")}, {"Fuel", "float", Hex("0000C0FF")}},
         1,
         Bytes(21, '\x11'),
         Hex("CAFE")},
    };
    layout.finalRun = Hex("0102030405");
    layout.trailing = "kept after the strings";
    return layout;
}

// GoogleTest builds a new fixture for each test, so no test sees the files or the history of
// another.
class EditingSessionTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const TemplateLayout& layout) {
        const std::filesystem::path path = dir_ / name;
        WriteFile(path, BuildTemplate(layout));
        return path;
    }
    // Writes the layout to the folder and opens it in the session. The check is an EXPECT because
    // an ASSERT can be used only in functions that return void; a failed read is reported and the
    // test runs on.
    std::filesystem::path Open(const TemplateLayout& layout,
                               const std::string& name = "Rope.tple") {
        const std::filesystem::path path = Write(name, layout);
        EXPECT_EQ(session_.Open(path.string()).Outcome, ReadOutcome::Completed);
        return path;
    }
    // The whole document as a file in memory. Comparing it covers sizes and offsets as well as the
    // values, which comparing single properties would miss.
    [[nodiscard]] Bytes Written() const { return WriteTemplateToBytes(session_.Document()); }
    // The tests compare the result in the same statement and do not hold on to it across an edit.
    [[nodiscard]] ByteView Value(int c, int r) const {
        return session_.Document().ClassProperties.Item(c, r).Data();
    }

    // Members are destroyed in reverse order, so the session goes before the folder that holds its
    // files. Keep this order.
    TempDir dir_;
    EditingSession session_;
};

// A mixed evening of edits: values growing and shrinking in two classes, the string table,
// a header reference.
void EditALot(EditingSession& session) {
    // Seven steps in all. In class 0 Short gains 2 bytes and Knotted loses 3, a net change of -1,
    // so the growing and shrinking do not cancel out and whatever lies behind the class has to
    // move.
    session.ReplaceValue(0, 0, I32(300));
    session.ReplaceValue(0, 2, I32(7)); // 2 bytes become 4
    session.ReplaceValue(2, 0, F32(1.5f));
    session.ReplaceValue(0, 1, U8(1)); // 4 bytes become 1
    // SetStrings takes the complete list, so the edit works on a copy of the current one and hands
    // it back whole.
    StringList strings = session.Document().StringTable;
    strings[0] = "Other.tple";
    strings.push_back("(new string)");
    session.SetStrings(strings);
    session.SetHeaderGuid(2, "{00000000-0000-0000-0000-000000000001}:2");
    session.ReplaceValue(0, 4, U16(5));
}

TEST_F(EditingSessionTest, UndoingEveryStepGivesTheFileBackByteForByte) {
    const std::filesystem::path path = Open(OddEncodings());
    // A reference, not a copy: the checks after the undo loop read the session's document as it is
    // then.
    const TemplateDocument& doc = session_.Document();
    // The sizes and the offset are copied before any edit. Classes 0 and 2 are the ones whose
    // values EditALot replaces.
    const auto blockSizes = {doc.ClassHeaders[0].BlockSize, doc.ClassHeaders[2].BlockSize};
    const std::int32_t offset = doc.StringTableOffset;

    EditALot(session_);
    // Makes sure that the edits moved the string table at all; without that, finding the old
    // offset after the undo would prove nothing.
    EXPECT_NE(doc.StringTableOffset, offset);
    while (session_.CanUndo())
        session_.Undo();

    // The comparison is with the bytes on disk, which no step has written to, so odd encodings
    // such as the 4-byte bool must have come back as they were.
    EXPECT_EQ(Written(), ReadFile(path));
    EXPECT_EQ(doc.ClassHeaders[0].BlockSize, *blockSizes.begin());
    EXPECT_EQ(doc.ClassHeaders[2].BlockSize, *(blockSizes.begin() + 1));
    EXPECT_EQ(doc.StringTableOffset, offset);
    EXPECT_FALSE(session_.IsModified());
    EXPECT_TRUE(session_.ChangedValues().empty());
}

TEST_F(EditingSessionTest, RedoingEveryStepGivesTheEditedFileBack) {
    Open(OddEncodings());
    EditALot(session_);
    // Taken before the first undo, as the state that the redo loop has to reach again.
    const Bytes edited = Written();
    while (session_.CanUndo())
        session_.Undo();
    while (session_.CanRedo())
        session_.Redo();
    EXPECT_EQ(Written(), edited);
    // And what was written reads back as a consistent file.
    const std::filesystem::path copy = dir_ / "copy.tple";
    // Equal bytes could be equally wrong. Reading them from disk shows that the sizes and offsets
    // fit together, with Short now taking 4 bytes instead of 2.
    WriteFile(copy, edited);
    TemplateDocument reread;
    EXPECT_EQ(ReadTemplate(reread, copy.string()).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(reread.ClassProperties.Item(0, 2).Data(), I32(7));
    EXPECT_EQ(reread.StringTable[0], "Other.tple");
}

// Save writes what the session shows and keeps what follows the last string.
TEST_F(EditingSessionTest, SaveWritesTheEditsAndKeepsTheBytesAfterTheStrings) {
    const std::filesystem::path path = Open(OddEncodings());
    EditALot(session_);
    session_.Save();
    const Bytes saved = ReadFile(path);
    EXPECT_EQ(saved, Written());
    // The layout is built again to get the trailing bytes, which must end the saved file although
    // the string table before them has changed.
    const Bytes trailer = OddEncodings().trailing;
    EXPECT_EQ(saved.substr(saved.size() - trailer.size()), trailer);
}

TEST_F(EditingSessionTest, ModifiedFollowsTheSavedPoint) {
    Open(OddEncodings());
    EXPECT_FALSE(session_.IsModified());
    session_.ReplaceValue(0, 0, I32(1));
    EXPECT_TRUE(session_.IsModified());
    session_.Undo();
    EXPECT_FALSE(session_.IsModified()) << "undone back to the file as read";
    session_.Redo();
    session_.Save();
    EXPECT_FALSE(session_.IsModified());
    session_.ReplaceValue(0, 0, I32(2));
    session_.Undo();
    EXPECT_FALSE(session_.IsModified()) << "back at the saved point";
    // Health is 250 again, as in the file first read, but the file on disk now holds 1. Modified
    // compares with the last save, not with the opening.
    session_.Undo();
    EXPECT_TRUE(session_.IsModified()) << "before the saved point";
    // A new step here drops the saved state from the redo steps: no undo reaches it again.
    session_.ReplaceValue(0, 1, U8(0));
    EXPECT_FALSE(session_.CanRedo());
    // The position in the history is the first one again, and its content is the file as first
    // read. The disk still holds the saved Health of 1, so the session must go on reporting a
    // modification.
    session_.Undo();
    EXPECT_TRUE(session_.IsModified());
}

TEST_F(EditingSessionTest, AnEditThatChangesNothingIsNoStep) {
    Open(OddEncodings());
    // Each of the four calls puts in what is there already: the same bytes, the same strings, the
    // same reference, and a revert of a value that was never changed. None may add a step, or Undo
    // would appear to do nothing.
    session_.ReplaceValue(0, 0, I32(250));
    session_.SetStrings(session_.Document().StringTable);
    session_.SetHeaderGuid(1, session_.Document().HeaderGuid1);
    session_.RevertToOriginal(0, 0);
    EXPECT_EQ(session_.StepCount(), 0u);
    EXPECT_FALSE(session_.IsModified());
}

TEST_F(EditingSessionTest, StepsAreNamedAfterWhatTheyChanged) {
    Open(OddEncodings());
    EXPECT_EQ(session_.UndoText(), "");
    session_.ReplaceValue(0, 0, I32(1));
    EXPECT_EQ(session_.UndoText(), "change of Health");
    session_.RevertToOriginal(0, 0);
    EXPECT_EQ(session_.UndoText(), "revert of Health");
    session_.SetStrings({"x"});
    EXPECT_EQ(session_.UndoText(), "string table edit");
    // The session takes this text as it is; a reference is checked when saving, so that a
    // half-typed one can be edited further.
    session_.SetHeaderGuid(1, "{}");
    EXPECT_EQ(session_.UndoText(), "change of GUID1");
    // Undo moves the step from one text to the other: RedoText names the step just undone,
    // UndoText the one before it.
    session_.Undo();
    EXPECT_EQ(session_.RedoText(), "change of GUID1");
    EXPECT_EQ(session_.UndoText(), "string table edit");
}

TEST_F(EditingSessionTest, UndoAndRedoTellWhereTheStepActed) {
    Open(OddEncodings());
    session_.ReplaceValue(2, 1, F32(3));
    session_.SetStrings({"x"});
    const EditPlace strings = session_.Undo();
    // A class of -1 marks a step outside the classes, here the string table. Code that jumps to
    // the place of a step has to test for it before using it as an index.
    EXPECT_EQ(strings.Class, -1);
    const EditPlace value = session_.Undo();
    EXPECT_EQ(value.Class, 2);
    EXPECT_EQ(value.Row, 1);
    // Both steps have been undone, so the first redo is the value step and leads back to the same
    // row.
    EXPECT_EQ(session_.Redo().Row, 1);
}

TEST_F(EditingSessionTest, AReadStartsTheHistoryAfreshAndSaveKeepsIt) {
    const std::filesystem::path path = Open(OddEncodings());
    session_.ReplaceValue(0, 0, I32(1));
    session_.Save();
    EXPECT_TRUE(session_.CanUndo()) << "Save keeps the history";
    EXPECT_EQ(I32(1), ReadFile(path).substr(ReadFile(path).find(I32(1)), 4));

    // Opening the same path again makes the saved content the new original. The Health of 1 that
    // was a change before is now the base, so the list of changes is empty.
    ASSERT_EQ(session_.Open(path.string()).Outcome, ReadOutcome::Completed);
    EXPECT_FALSE(session_.CanUndo());
    EXPECT_FALSE(session_.IsModified());
    EXPECT_TRUE(session_.ChangedValues().empty());
}

// A merge opens as one step of its values over the original; one that changed what a step
// cannot hold (here a class's opaque bytes) is refused, and the open document stays.
TEST_F(EditingSessionTest, AMergeIsOneStepOverTheOriginalOrRefusedWhole) {
    // The original is written but not opened: OpenMerged is given its path and the merged
    // document.
    const std::filesystem::path original = Write("original.tple", OddEncodings());
    TemplateLayout changed = OddEncodings();
    changed.classes[0].properties[0].value = I32(300);
    TemplateDocument merged;
    // Read from memory, so the merged document has no file of its own in the folder.
    ASSERT_EQ(ReadTemplate(merged, TemplateImage::OfBytes(BuildTemplate(changed))).Outcome,
              ReadOutcome::Completed);
    session_.OpenMerged(original.string(), merged, "Merge of 2 mods", "merge of 2 mods");
    EXPECT_EQ(session_.StepCount(), 1u);
    EXPECT_EQ(Written(), BuildTemplate(changed));
    // The single step spans everything from the original to the merge, so one undo is enough to
    // show the original.
    session_.Undo();
    EXPECT_EQ(Written(), BuildTemplate(OddEncodings()));

    const Bytes before = Written();
    // The new Health of 300 is still in this layout, so the merge contains one change that a step
    // could hold and one that it could not. It has to be refused as a whole, without taking over
    // the value.
    changed.classes[2].tail = Hex("BEEF");
    TemplateDocument other;
    ASSERT_EQ(ReadTemplate(other, TemplateImage::OfBytes(BuildTemplate(changed))).Outcome,
              ReadOutcome::Completed);
    EXPECT_THROW(session_.OpenMerged(original.string(), other, "Merge of 2 mods", "merge"),
                 Refusal);
    EXPECT_EQ(Written(), before);
}

TEST_F(EditingSessionTest, AFileRefusedByTheHeaderChecksChangesNothing) {
    Open(OddEncodings());
    session_.ReplaceValue(0, 0, I32(1));
    const std::filesystem::path notATemplate = dir_ / "notes.tple";
    WriteFile(notATemplate, "GENOMFLX and more");

    // Refused differs from Stopped in what is left behind. A refused file never becomes the
    // document: the name, the edit and the history stay those of Rope.tple.
    EXPECT_EQ(session_.Open(notATemplate.string()).Outcome, ReadOutcome::Refused);
    EXPECT_TRUE(session_.IsModified());
    EXPECT_TRUE(session_.CanUndo());
    EXPECT_EQ(std::filesystem::path(session_.FileName()).filename(), "Rope.tple");
}

TEST_F(EditingSessionTest, ADamagedFileIsShownButNeverSavedOverThePreviousOne) {
    const std::filesystem::path good = Open(OddEncodings());
    const Bytes goodBytes = ReadFile(good);
    TemplateLayout damaged = OddEncodings();
    // The wrong end marker of the second class stops the read partway, after the first class has
    // been taken in.
    damaged.classes[1].endMarker = 0xBAADF00D;
    const std::filesystem::path bad = Write("badend.tple", damaged);

    EXPECT_EQ(session_.Open(bad.string()).Outcome, ReadOutcome::Stopped);
    EXPECT_TRUE(session_.IsDamaged());
    // Two names are in play. ShownFile is the damaged file on display, while FileName is still the
    // good one, the file that a Save would write over. That is why saving has to be refused here:
    // the partial content would replace the good file.
    EXPECT_EQ(session_.ShownFile(), bad.string());
    EXPECT_EQ(session_.FileName(), good.string());
    EXPECT_FALSE(session_.CanSave());
    session_.ReplaceValue(0, 0, I32(9)); // what was read can still be edited
    EXPECT_THROW(session_.Save(), Refusal);
    // A new name does not help either, since the content is incomplete wherever it goes. The last
    // check makes sure that the refusal comes before the target is created.
    EXPECT_THROW(session_.SaveAs((dir_ / "elsewhere.tple").string()), Refusal);
    EXPECT_EQ(ReadFile(good), goodBytes);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere.tple"));
}

// What the editor asks before the document goes depends on it: Save is offered only where it
// can succeed.
TEST_F(EditingSessionTest, OnlyADocumentThatASaveCanWriteCanBeSaved) {
    Open(OddEncodings());
    EXPECT_TRUE(session_.CanBeSaved());
    // The text is no valid reference and Save would refuse it, but the user can put it right.
    // CanBeSaved therefore stays true, unlike for the states below, which no edit mends.
    session_.SetHeaderGuid(1, "{XYZ0352A-0000-0000-0000-000000000000}:2"); // can be corrected
    EXPECT_TRUE(session_.CanBeSaved());

    TemplateLayout damaged = OddEncodings();
    damaged.classes[1].endMarker = 0xBAADF00D;
    EXPECT_EQ(session_.Open(Write("badend.tple", damaged).string()).Outcome, ReadOutcome::Stopped);
    EXPECT_FALSE(session_.CanBeSaved());

    // The header points at a copy of the string section in the last class's tail.
    TemplateLayout inner = OddEncodings();
    // Builds a string section by hand: a marker, one byte, the number of strings, then each string
    // as a 2-byte length and its characters. It uses the complete table of the layout, so that the
    // copy reads like the real one.
    Bytes section = U32(0xDEADBEEF) + U8(1);
    const std::vector<std::string> strings = StringTableOf(inner);
    section += I32(static_cast<std::int32_t>(strings.size()));
    for (const std::string& text : strings)
        section += U16(static_cast<std::uint16_t>(text.size())) + text;
    inner.classes.back().tail = section;
    // The first match for the marker is the copy, because the tail of the last class lies ahead of
    // the file's own section.
    inner.stringTableOffsetField =
        static_cast<std::int32_t>(BuildTemplate(inner).find(section.substr(0, 4)));
    EXPECT_EQ(session_.Open(Write("inner.tple", inner).string()).Outcome, ReadOutcome::Completed);
    // The file was read to its end, so CanSave is true, yet it cannot be written back. CanBeSaved
    // is the stricter answer, and it agrees with the refusal of Save below.
    EXPECT_TRUE(session_.CanSave());
    EXPECT_FALSE(session_.CanBeSaved());
    session_.ReplaceValue(0, 0, I32(300)); // edits move the classes and the section alike
    EXPECT_FALSE(session_.CanBeSaved());
    EXPECT_THROW(session_.Save(), Refusal);
}

TEST_F(EditingSessionTest, SaveRefusesAHeaderReferenceThatIsNoGuidReference) {
    const std::filesystem::path path = Open(OddEncodings());
    const Bytes before = ReadFile(path);
    session_.SetHeaderGuid(2, "{XYZ0352A-0000-0000-0000-000000000000}:2");
    try {
        session_.Save();
        FAIL() << "saved";
    } catch (const ConversionError& error) {
        // The message has to begin with the name of the field, so that the user knows which of the
        // two references to correct.
        EXPECT_EQ(std::string(error.what()).rfind("GUID2: ", 0), 0u) << error.what();
    }
    // Save as makes the same check, and makes it before the new file is created. After both
    // attempts the old file is untouched and the edit still counts as unsaved.
    EXPECT_THROW(session_.SaveAs((dir_ / "new.tple").string()), ConversionError);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "new.tple"));
    EXPECT_TRUE(session_.IsModified());
}

TEST_F(EditingSessionTest, SaveAsRenamesTheFileNameStringsAsOneStep) {
    // Opened in lower case, while the strings read Rope.tple and ROPE: the match with the file's
    // name ignores case. The string without an extension gets the new name without one.
    Open(OddEncodings(), "rope.tple");
    const std::filesystem::path target = dir_ / "Cable.tple";
    session_.SaveAs(target.string());

    EXPECT_EQ(session_.Document().StringTable[0], "Cable.tple");
    EXPECT_EQ(session_.Document().StringTable[1], "Cable");
    EXPECT_EQ(session_.FileName(), target.string());
    // The renames are a step of their own, but they are part of what was written, so the saved
    // point lies after them. Undoing them leaves a document that differs from Cable.tple and
    // counts as modified.
    EXPECT_FALSE(session_.IsModified());
    EXPECT_EQ(Written(), ReadFile(target));
    EXPECT_EQ(session_.UndoText(), "string renames of Save as");
    session_.Undo();
    EXPECT_EQ(session_.Document().StringTable[0], "Rope.tple");
    EXPECT_EQ(session_.Document().StringTable[1], "ROPE");
    EXPECT_TRUE(session_.IsModified());
}

TEST_F(EditingSessionTest, AFailedSaveAsChangesNothing) {
    const std::filesystem::path path = Open(OddEncodings());
    session_.ReplaceValue(0, 0, I32(1));
    const StringList strings = session_.Document().StringTable;

    // The folder does not exist, so the write fails. By then no rename may remain in the strings,
    // and no extra step: the single step left is the change of Health.
    EXPECT_THROW(session_.SaveAs((dir_ / "missing" / "new.tple").string()), IoError);

    EXPECT_EQ(session_.FileName(), path.string());
    EXPECT_EQ(session_.Document().StringTable, strings);
    EXPECT_EQ(session_.StepCount(), 1u);
    EXPECT_TRUE(session_.IsModified());
    EXPECT_EQ(session_.UndoText(), "change of Health");
}

TEST_F(EditingSessionTest, SaveAsRefusesANameTheStringsCannotHold) {
    Open(OddEncodings());
    const std::filesystem::path target =
        dir_ / "\xE4\xB8\xAD\xE6\x96\x87.tple"; // two CJK characters
    // The new name would have to go into the string table in place of Rope.tple. As it cannot be
    // stored there, Save as must refuse before it writes the file or changes a string.
    try {
        session_.SaveAs(target.string());
        FAIL() << "saved as";
    } catch (const Refusal& refusal) {
        // The message quotes the name as it was given: UTF-8.
        EXPECT_EQ(refusal.Encoding(), MessageEncoding::Utf8);
        EXPECT_NE(std::string(refusal.what()).find(target.filename().string()), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(session_.Document().StringTable[0], "Rope.tple");
}

TEST_F(EditingSessionTest, SaveAsWithoutAMatchingStringOnlyMovesTheFile) {
    // The strings speak of Rope and the file is called other.tple, so there is nothing to rename
    // and no step is recorded. The new file name alone is no edit that could be undone.
    Open(OddEncodings(), "other.tple");
    session_.SaveAs((dir_ / "third.tple").string());
    EXPECT_EQ(session_.StepCount(), 0u);
    EXPECT_EQ(session_.Document().StringTable[0], "Rope.tple");
}

TEST_F(EditingSessionTest, MarksShowWhatDiffersFromTheFileAsOpened) {
    Open(OddEncodings());
    session_.ReplaceValue(0, 3, F32(0.0f)); // -0.0 becomes +0.0: other bytes, same text
    session_.ReplaceValue(2, 1, F32(2.0f));
    // The mark goes by the bytes, 00 00 00 80 against 00 00 00 00, and not by the value or its
    // text. The mark of a class follows from its rows, so classes 0 and 2 have one and the empty
    // class 1 has none.
    EXPECT_TRUE(session_.IsChanged(0, 3));
    EXPECT_TRUE(session_.IsChanged(2, 1));
    EXPECT_FALSE(session_.IsChanged(0, 0));
    EXPECT_TRUE(session_.IsClassChanged(0));
    EXPECT_FALSE(session_.IsClassChanged(1));
    EXPECT_TRUE(session_.IsClassChanged(2));
    EXPECT_EQ(session_.OriginalValue(2, 1), Hex("0000C0FF"));

    // Typing the original bytes back removes the mark without any undo.
    session_.ReplaceValue(2, 1, Hex("0000C0FF"));
    EXPECT_FALSE(session_.IsChanged(2, 1));
    EXPECT_FALSE(session_.IsClassChanged(2));

    session_.SetHeaderGuid(1, "{00000000-0000-0000-0000-000000000000}:0");
    EXPECT_TRUE(session_.IsGuidChanged(1));
    EXPECT_FALSE(session_.IsGuidChanged(2));
    session_.Undo();
    EXPECT_FALSE(session_.IsGuidChanged(1));
}

TEST_F(EditingSessionTest, RevertToOriginalIsAStepThatCanBeUndone) {
    Open(OddEncodings());
    session_.ReplaceValue(0, 1, U8(1));
    session_.ReplaceValue(0, 1, U8(0));
    // Goes back past both edits to the 4 bytes of the file as opened, not to the value before the
    // last edit. The undo that follows takes back just the revert and gives the 0 typed last.
    session_.RevertToOriginal(0, 1);
    EXPECT_EQ(Value(0, 1), U32(0x01000002));
    EXPECT_FALSE(session_.IsChanged(0, 1));
    session_.Undo();
    EXPECT_EQ(Value(0, 1), U8(0));
    EXPECT_TRUE(session_.IsChanged(0, 1));
}

TEST_F(EditingSessionTest, ADialogEditIsOneStepWithTheStringsItChanged) {
    Open(OddEncodings());
    const std::size_t strings = session_.Document().StringTable.size();
    // The function passed in works on the document directly, as a dialog would: it appends a
    // string and points Title at it. The session has to find both changes itself and record them
    // as one step, named after the property.
    const bool result = session_.EditThrough(0, 4, [](TemplateDocument& doc, TProperty& title) {
        doc.StringTable.push_back("Captain of the Gate");
        doc.ReplaceValue(0, title, U16(static_cast<std::uint16_t>(doc.StringTable.size() - 1)));
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(session_.StepCount(), 1u);
    EXPECT_EQ(session_.UndoText(), "change of Title");
    // The new string was appended, so its index is the old number of strings.
    EXPECT_EQ(Value(0, 4), U16(static_cast<std::uint16_t>(strings)));

    session_.Undo();
    EXPECT_EQ(Value(0, 4), U16(0));
    EXPECT_EQ(session_.Document().StringTable.size(), strings);
    session_.Redo();
    EXPECT_EQ(session_.Document().StringTable.back(), "Captain of the Gate");
}

TEST_F(EditingSessionTest, ADialogEditThatFailsKeepsWhatItChangedUndoable) {
    Open(OddEncodings());
    const std::size_t strings = session_.Document().StringTable.size();
    EXPECT_THROW(session_.EditThrough(0, 4,
                                      [](TemplateDocument& doc, TProperty&) -> bool {
                                          // The string is added before the exception, and stays.
                                          // It has to become a step, or the document would hold a
                                          // change that no undo can remove. The step is named
                                          // after the string table because the value was never
                                          // reached. The return type is spelled out as the body
                                          // only throws and would otherwise be taken to return
                                          // void.
                                          doc.StringTable.push_back("appended by Add");
                                          throw Refusal("Unknown class!");
                                      }),
                 Refusal);
    EXPECT_EQ(session_.UndoText(), "string table edit");
    session_.Undo();
    EXPECT_EQ(session_.Document().StringTable.size(), strings);
}

TEST_F(EditingSessionTest, TheHistoryHoldsOnlyTheBytesItReplacedAndPut) {
    Open(OddEncodings());
    session_.ReplaceValue(0, 0, I32(1));          // 4 replaced, 4 put
    session_.ReplaceValue(0, 2, Bytes(100, 'x')); // 2 replaced, 100 put
    // The sum is 110 bytes. The count would be far higher if a step kept a copy of the class or
    // the document.
    EXPECT_EQ(session_.HistoryBytes(), 4u + 4u + 2u + 100u);
}

TEST_F(EditingSessionTest, TheChangeListNamesEveryDifferenceFromTheFile) {
    Open(OddEncodings());
    session_.ReplaceValue(0, 0, I32(300));
    // Since both texts are the same, a line showing them would seem to report no change. For this
    // case the list switches to the raw bytes and sets AsHex.
    session_.ReplaceValue(2, 0, Hex("0200C07F")); // another NaN: both texts read NAN
    session_.ReplaceValue(2, 1, Hex("0000C0FF")); // its own bytes: no change at all
    StringList strings = session_.Document().StringTable;
    strings[1] = "CABLE";
    strings.push_back("Captain of the Gate");
    session_.SetStrings(strings);
    session_.SetHeaderGuid(1, "{00000000-0000-0000-0000-000000000000}:0");
    ValueContext context;
    // A pointer to the live table of the session, not a copy, so the names are looked up in the
    // strings as edited.
    context.StringTable = &session_.Document().StringTable;

    const std::vector<ChangeLine> lines = ListChanges(session_, context);

    // The reference, Health, Glow, string 1 and the added string, in the order header, classes,
    // strings. Fuel got its own bytes back and is not listed.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Item, "GUID1");
    EXPECT_EQ(lines[0].Original, "{33221100-5544-7766-8899-AABBCCDDEEFF}:2A");
    EXPECT_EQ(lines[1].Class, "gCRopeSpec");
    EXPECT_EQ(lines[1].Item, "Health");
    EXPECT_EQ(lines[1].Original, "250");
    EXPECT_EQ(lines[1].Current, "300");
    EXPECT_EQ(lines[1].Place.Class, 0);
    EXPECT_EQ(lines[2].Class, "gCLampSpec");
    EXPECT_TRUE(lines[2].AsHex);
    EXPECT_EQ(lines[2].Original, "<0100C07F>");
    EXPECT_EQ(lines[2].Current, "<0200C07F>");
    EXPECT_EQ(lines[3].Item, "string 1");
    EXPECT_EQ(lines[3].Original, "ROPE");
    EXPECT_EQ(lines[3].Current, "CABLE");
    // The added string is the last one, so its number is the size of the edited list minus one.
    EXPECT_EQ(lines[4].Item, "string " + std::to_string(strings.size() - 1) + " (added)");
    EXPECT_EQ(lines[4].Current, "Captain of the Gate");
}

// An object array is listed element by element, by the paths of what changed in it; a value
// that no longer decodes is one change as a whole.
TEST_F(EditingSessionTest, TheChangeListNamesWhatChangedInsideAnArray) {
    // The values are the positions of the names in layout.strings below, from 0 for Count to 3 for
    // bCString. The two lists have to keep the same order.
    enum : std::uint16_t { CountName, IntType, LabelName, StringType };
    const auto slot = [](std::int32_t count, std::uint16_t label) {
        return Element(Hex("C9 00 11 22 33 44 C9 00"),
                       {ElementProperty(CountName, IntType, I32(count)),
                        ElementProperty(LabelName, StringType, U16(label))});
    };
    ObjectArrayLayout stock;
    stock.elements = {slot(5, LabelName), slot(7, LabelName)};
    TemplateLayout layout;
    layout.strings = {"Count", "int", "Label", "bCString"};
    layout.classes = {{"gCChestSpec",
                       {{"Lock", "int", I32(1)},
                        {"Stock", "bTObjArray<class gCStockSlot>", BuildObjectArray(stock)}}}};
    Open(layout);
    ObjectArrayLayout edited = stock;
    // Two changes in one value: the Count of the second element goes from 7 to 8, and a third
    // element is appended. The first element stays as it was and must not be listed.
    edited.elements[1].properties[0] = ElementProperty(CountName, IntType, I32(8));
    edited.elements.push_back(slot(1, CountName));
    session_.ReplaceValue(0, 1, BuildObjectArray(edited));
    ValueContext context;
    context.StringTable = &session_.Document().StringTable;

    std::vector<ChangeLine> lines = ListChanges(session_, context);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Class, "gCChestSpec");
    EXPECT_EQ(lines[0].Item, "Stock[1].Count");
    EXPECT_EQ(lines[0].Original, "7");
    EXPECT_EQ(lines[0].Current, "8");
    EXPECT_EQ(lines[0].Place.Class, 0);
    EXPECT_EQ(lines[0].Place.Row, 1);
    EXPECT_EQ(lines[1].Item, "Stock[2] (added)");
    EXPECT_EQ(lines[1].Original, "");
    // An added element is shown with all its properties. Its Label holds string 0, and that string
    // is the word Count, hence "Label: Count".
    EXPECT_EQ(lines[1].Current, "Count: 1, Label: Count");

    // Two bytes that do not decode as an array. There are no elements to compare, so the line
    // names the property alone, without an index.
    session_.ReplaceValue(0, 1, Hex("01 FF"));
    lines = ListChanges(session_, context);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Item, "Stock");
    EXPECT_NE(lines[0].Original, lines[0].Current);
}

// An array inside an element of an array: what changed in it has a path through both.
TEST_F(EditingSessionTest, TheChangeListFollowsArraysInsideElements) {
    // Positions in layout.strings again, in the same order as the list below.
    enum : std::uint16_t { CountName, IntType, BagName, BagType };
    const auto count = [](std::int32_t n) {
        return Element(Hex("C9 00 11 22 33 44 C9 00"),
                       {ElementProperty(CountName, IntType, I32(n))});
    };
    // Wraps a bag into the second of two outer elements and returns the finished bytes. It is
    // called once for the original and once for the edit, so the two values differ only in the
    // bag.
    const auto holding = [&](const ObjectArrayLayout& bag) {
        ObjectArrayLayout outer;
        outer.elements = {count(1),
                          Element(Hex("C9 00 55 66 77 88 C9 00"),
                                  {ElementProperty(CountName, IntType, I32(2)),
                                   ElementProperty(BagName, BagType, BuildObjectArray(bag))})};
        return BuildObjectArray(outer);
    };
    ObjectArrayLayout bag;
    bag.elements = {count(10), count(20), count(30)};
    TemplateLayout layout;
    layout.strings = {"Count", "int", "Bag", "bTObjArray<class gCBag>"};
    layout.classes = {{"gCChestSpec", {{"Stock", "bTObjArray<class gCSlot>", holding(bag)}}}};
    Open(layout);
    // Changes the middle count from 20 to 21 and removes the last element, one change of each kind
    // at the inner level.
    bag.elements[1] = count(21);
    bag.elements.pop_back();
    session_.ReplaceValue(0, 0, holding(bag));
    ValueContext context;
    context.StringTable = &session_.Document().StringTable;

    const std::vector<ChangeLine> lines = ListChanges(session_, context);
    // The counts 1 and 2 of the outer elements are equal on both sides and give no line. A removed
    // element is named by its old index, with its content as the original and an empty current
    // text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Item, "Stock[1].Bag[1].Count");
    EXPECT_EQ(lines[0].Original, "20");
    EXPECT_EQ(lines[0].Current, "21");
    EXPECT_EQ(lines[1].Item, "Stock[1].Bag[2] (removed)");
    EXPECT_EQ(lines[1].Original, "Count: 30");
    EXPECT_EQ(lines[1].Current, "");
}

} // namespace
} // namespace brenvik
