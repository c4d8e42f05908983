#pragma once
// The main window: the class list, the property grid, the two header GUID fields and the
// menu commands. It owns the document for the whole run.
//
// The window is a view of an EditingSession, which holds the document, its undo history and
// what differs from the file as opened; every change of the document goes through it.
//
// The commands live in their own files: main_file_commands.cpp (Open, Save, Save as, the
// unsaved-changes question), main_grid_controller.cpp (the grid and the class list),
// main_dialog_commands.cpp (Hex Data, Strings, the grid's edit button), main_edit_commands.cpp
// (Undo, Redo, Revert to original, Changes..., the header GUID fields, the title and the
// menus' state), main_reference_commands.cpp (comparing with a reference, resetting to it,
// walking its differences, and Set values... of the search bar).

#include "document/document.h"
#include "document/text.h"
#include "search/template_search.h"
#include "session/editing_session.h"
#include "ui/editing_state.h"
#include "ui/forms.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TMainFrm;
}

class QListView;
class QLineEdit;
class QAction;
class QDockWidget;

namespace brenvik::ui {

class ClassListModel;
class KeyValueGrid;
class ReferenceCompare;
struct ReferenceRead;
class Prompts;
class TChangesFrm;
class TFindBar;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    // Every message and question of the window and its dialogs goes through prompts, which
    // must outlive the window.
    explicit TMainFrm(Prompts& prompts, QWidget* parent = nullptr);
    ~TMainFrm() override;

public: // the document and what the window shows of it
    [[nodiscard]] const TemplateDocument& Document() const { return session_.Document(); }
    // The document with its history, its saved point and the file it was read from.
    [[nodiscard]] const EditingSession& Session() const { return session_; }
    // The class the grid shows.
    [[nodiscard]] const EditingState& State() const { return state_; }
    [[nodiscard]] const StringList& Skills() const { return skills_; }
    [[nodiscard]] KeyValueGrid& Grid();
    [[nodiscard]] QListView& ClassList();
    // The six dialogs, created hidden with the window and owned by it.
    [[nodiscard]] const EditorDialogs& Dialogs() const { return *dialogs_; }
    [[nodiscard]] TChangesFrm& ChangesFrm() { return *changesFrm_; }
    // Edit -> Find...'s bar under the grid, hidden until asked for.
    [[nodiscard]] TFindBar& FindBar() { return *findBar_; }

public: // menu commands; each throws the core's errors, the menu runs it inside the guard
    void Open1Click();
    // Opens path as Open... does once the file is chosen (the command line and a dropped
    // file); a relative path is taken from the current directory.
    void OpenFile(const QString& path);
    // OpenFile inside the command guard, for a file that comes from outside the menus (the
    // command line, a drop): an error is shown, never thrown.
    void OpenFileGuarded(const QString& path);
    void Save1Click();
    void Saveas1Click();
    // Merges mods of one template in a dialog (main_merge_command.cpp); the result opens as an
    // untitled document whose marks show what it changes against the original.
    void Mergemods1Click();
    void Exit1Click();
    void HexData1Click();
    void Strings1Click();
    void About1Click();
    void Undo1Click();
    void Redo1Click();
    void Reverttooriginal1Click();
    void Changes1Click();
    // Shows the search bar with its query field focused.
    void Find1Click();
    // The next and previous result, as the search bar lists them.
    void FindNext1Click();
    void FindPrevious1Click();
    // Shows a result: its class, and its row when it has one; for a property inside an
    // array, opens the array editor on its row (in the editor of the array that holds it,
    // opened in turn, for one inside an array in an element).
    void GoToResult(const SearchHit& hit);

public: // comparing with a reference (main_reference_commands.cpp)
    void CompareWith1Click();
    // Compares with the template at path as Compare with... does once it is chosen: it is read
    // on a thread of its own, then compared a slice at a time while the window answers.
    void CompareWithFile(const QString& path);
    void Stopcomparing1Click();
    // The current row, the class shown, or every difference put back as the reference has
    // them, each one step.
    void Resettoreference1Click();
    void Resetclasstoreference1Click();
    void Resetalltoreference1Click();
    // The next and previous place that differs from the reference, across classes.
    void Nextdifference1Click();
    void Previousdifference1Click();
    // A reference being read or compared.
    [[nodiscard]] bool ComparisonRunning() const;
    // Set values... for results of the search bar (see TSetValuesFrm): one step.
    void SetValues(const std::vector<SearchHit>& all, const std::vector<SearchHit>& selected);

public: // unsaved work
    // True when the document differs from the file as last read or saved, or the grid or a
    // GUID field holds text not yet taken into it.
    [[nodiscard]] bool IsModified() const;
    // Asks whether to save the changes when there are any (whether to discard them, for a
    // document that cannot be saved): true when the window may let the document go (nothing
    // to lose, saved, or Discard), false after Cancel or a Save that failed or was refused.
    bool MayDiscardDocument();

public: // the property grid
    // Applies the texts of the rows the user edited to the current class. A refused text
    // makes its row current, puts the focus in its cell and raises its ConversionError.
    void CommitGrid();
    // Takes in the text of grid row r whose cell's editing ended (Enter, Tab, another row, a
    // click elsewhere), as CommitGrid would: a step of its own. A refused text is shown, its
    // row stays current, and a class selection made by the same click is dropped. False then.
    bool TakeInGridRow(int r);
    void FillGrid();
    // Commits the grid, then fills it with the class selected in the list. When the commit
    // is refused, the list goes back to the class the grid still shows.
    void CatListClick();
    void VLEEditButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first showing sizes the window for its screen.
    void showEvent(QShowEvent* event) override;
    // Closing the window asks about unsaved changes first.
    void closeEvent(QCloseEvent* event) override;
    // A single local file dropped on the window is opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class ReadProgress;
    void FormCreate();
    void CreateDialogs();
    // Large enough for the widest key and an offset of 8 hex digits, within the screen.
    void SizeForScreen();
    [[nodiscard]] QString WidestKey() const;
    void ConnectCommands();
    [[nodiscard]] int SelectedClass() const;
    // Runs command inside the command guard, then brings the title, the menus and the marks
    // up to date, however it ended; true when it ended without an error.
    bool RunGuarded(const std::function<void()>& command);
    // The text of the grid and of the GUID fields taken into the document.
    void CommitPendingEdits();
    void CommitGuidFields();
    // The rows of the grid CommitGrid would take in: every edited one, or only the one given.
    void CommitGridRows(std::optional<int> only);
    [[nodiscard]] bool HasPendingEdits() const;
    // What the step that the pending edits make last would be named ("change of Health"); empty
    // when nothing is pending.
    [[nodiscard]] std::string PendingStepText() const;
    // The title, the menu items' state and texts, and the change marks.
    void RefreshWindow();
    // The same without the marks, as typing needs it.
    void RefreshCommands();
    void RefreshTitle();
    void RefreshMarks();
    // The header GUID fields show the document's texts.
    void ShowGuidFields();
    // Shows where an undone or redone step (or a chosen change) acted: its class and row.
    void ShowPlace(EditPlace place);
    // The grid's edit button on row of the current class; an array opens on the rows openAt
    // names (see TOeFrm::Edit).
    void EditRowThroughDialog(int row, const std::vector<int>& openAt);
    // What a dialog that edits property row of class classIndex names in its caption:
    // "gCChestSpec / Stock".
    [[nodiscard]] QString SubjectOf(int classIndex, int row) const;
    // Where Open... and Save as... start: the open file's folder, else the folder a file was
    // last opened from or saved to, else the current directory.
    [[nodiscard]] QString DialogFolder() const;

    // Comparing with a reference (main_reference_commands.cpp).
    void ConnectReferenceCommands();
    void ReferenceReadDone(const ReferenceRead& read);
    void RefreshReferenceCommands();
    // The marks of the grid's rows, the class list and the GUID fields beside the reference.
    void RefreshReferenceMarks();
    // The grid's rows marked as the comparison says, quietly (inside FillGrid's batch).
    void MarkRowsAgainstReference();
    // What a row's tooltip shows of the reference.
    [[nodiscard]] QString ReferenceTextOf(int row) const;
    // The array editor that the grid's row opens marks its rows against the reference's array.
    void OfferArrayReference(int row);
    void GoToDifference(int direction);

    // The class list's one way into CatListClick: every trigger goes through
    // ClassSelectionEvent, and one user action runs it once.
    enum class SelectionRun {
        Now,        // a character key, before the list acts on it
        AfterInput, // a changed selection or a press on an entry: once the input is over
    };
    // False when a run now was refused.
    bool ClassSelectionEvent(SelectionRun when);
    void RunDueClassSelection();
    // A mouse button pressed in the class list is still down.
    [[nodiscard]] bool ClickUnderWay() const;
    // Turns the class list's input into selection events; true when the list must not act
    // on it.
    bool ClassListInput(QObject* watched, QEvent* event);
    // Selects the class the grid shows, without a selection event.
    void ShowCurrentClassInList();
    // Selects classIndex (none for -1) without a selection event.
    void SelectClassInList(int classIndex);

    Prompts& prompts_;
    std::unique_ptr<::Ui::TMainFrm> ui_;
    std::unique_ptr<const EditorDialogs> dialogs_;
    EditingSession session_;
    EditingState state_;
    TChangesFrm* changesFrm_ = nullptr; // owned by the window
    TFindBar* findBar_ = nullptr;       // owned by the window, in a dock at the bottom
    QDockWidget* findDock_ = nullptr;
    ClassListModel* classes_ = nullptr; // the class list's model, owned by the window
    std::unique_ptr<ReferenceCompare> reference_;
    StringList skills_;
    QString lastFolder_; // the folder of the last file read, however the read ended, or saved as
    bool classSelectionDue_ = false; // an AfterInput event waits for its run
    bool buttonDownInClassList_ = false;
    bool showingCurrentClass_ = false;
    bool shownBefore_ = false;
};

} // namespace brenvik::ui
