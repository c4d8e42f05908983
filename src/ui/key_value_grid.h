#pragma once
// The key/value grid shared by the main window and the object array editor: a title row
// "Key" / "Value", one row per property with a fixed key and an editable value text, and
// per row a read-only flag, an edit style and a pick list.
//
// Only the current row has an editor widget (while the grid has the focus), so refilling
// the grid with thousands of rows costs one model reset and no widgets.

#include "ui/reference_marks.h"

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <vector>

namespace brenvik::ui {

enum class EditStyle {
    Plain,    // a line edit
    PickList, // a line edit with a drop-down list of entries
    Ellipsis, // a read-only text with a "..." button that asks for an edit
};

struct GridRow {
    QString Key;
    QString Value;
    bool ReadOnly = false; // typing, deleting, cutting and pasting refused
    EditStyle Style = EditStyle::Plain;
    QStringList PickList;
    QString BuiltValue;   // the value text the row was built with
    bool Changed = false; // its property differs from the file as opened: marked
    // Beside a reference: how the property stands there, and the reference's value text.
    ReferenceMark Reference = ReferenceMark::Same;
    QString ReferenceText{};
};

class KeyValueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { KeyColumn = 0, ValueColumn = 1, ColumnCount = 2 };
    enum Role { ReadOnlyRole = Qt::UserRole + 1, EditStyleRole, PickListRole };

    using QAbstractTableModel::QAbstractTableModel;

public: // the table's API
    // The data rows, or 1 for the blank row shown when there are none.
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

public: // rows
    [[nodiscard]] int DataRowCount() const { return static_cast<int>(rows_.size()); }
    // Row r counted from 0 under the title row; the blank row when r is past the data rows.
    [[nodiscard]] const GridRow& Row(int r) const;
    void SetValue(int r, const QString& value);
    // The row's value text is now what its property holds: later edits compare with it.
    void MarkCommitted(int r);
    // Marks the row as differing from the file as opened, or not; quietly (no signal) while
    // the rows are being reset.
    void SetChanged(int r, bool changed, bool quietly = false);
    // The row beside the reference, the same way; and whether the grid shows such marks.
    void SetReference(int r, ReferenceMark mark, const QString& text, bool quietly = false);
    void SetComparing(bool comparing);
    [[nodiscard]] bool Comparing() const { return comparing_; }
    // Where the reference's text of a differing row given none comes from, when asked.
    void SetReferenceTexts(std::function<QString(int row)> texts) {
        referenceTexts_ = std::move(texts);
    }

    // Changes of the row set happen between BeginReset and EndReset.
    void BeginReset();
    void EndReset();
    void AppendRow(GridRow row);
    void RemoveAllRows();

private:
    std::vector<GridRow> rows_;
    GridRow blank_; // the row under the title row when there are no data rows
    bool comparing_ = false;
    std::function<QString(int row)> referenceTexts_;
};

class KeyValueGrid;

// Picks the editor for a value cell from its row's edit style.
class KeyValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KeyValueDelegate(KeyValueGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyValueGrid* grid_;
};

class KeyValueGrid : public QTableView {
    Q_OBJECT
public:
    explicit KeyValueGrid(QWidget* parent = nullptr);
    ~KeyValueGrid() override;

    [[nodiscard]] KeyValueModel& Model() { return model_; }
    [[nodiscard]] const KeyValueModel& Model() const { return model_; }

public: // rows
    [[nodiscard]] int DataRowCount() const { return model_.DataRowCount(); }
    [[nodiscard]] const GridRow& Row(int r) const { return model_.Row(r); }
    [[nodiscard]] QString Key(int r) const { return model_.Row(r).Key; }
    [[nodiscard]] QString Value(int r) const { return model_.Row(r).Value; }
    // Whether the value text differs from the one the row was built with (or last
    // committed).
    [[nodiscard]] bool IsEdited(int r) const {
        return model_.Row(r).Value != model_.Row(r).BuiltValue;
    }
    // Sets a value text as if chosen by the user (the open editor follows).
    void SetValue(int r, const QString& value);
    // The row's text was taken in: it is what the property holds now.
    void MarkCommitted(int r);
    // The row's text was refused: the row becomes current, its editor open with the text
    // when the grid has the focus.
    void MarkRefused(int r);
    // A changed row shows a mark before its key and its value in bold, in its editor too.
    void SetRowChanged(int r, bool changed);
    // While comparing with a reference, a row that differs or that the reference lacks has a
    // mark of its own and a tinted value, and the reference's value text in its tooltip.
    void SetComparing(bool comparing);
    void SetRowReference(int r, ReferenceMark mark, const QString& referenceText);
    // A row marked as differing with no text of its own has its tooltip's text made by
    // texts(row) when it is shown, so that marking thousands of rows formats none.
    void SetReferenceTexts(std::function<QString(int row)> texts) {
        model_.SetReferenceTexts(std::move(texts));
    }

    // Appending and clearing outside a batch update each refresh the grid once.
    void AppendRow(GridRow row);
    void Clear();

    // Groups changes of the row set into one refresh; the current row keeps its number
    // when that row still exists and moves to the last row otherwise. Nests.
    class BatchUpdate {
    public:
        explicit BatchUpdate(KeyValueGrid& grid);
        ~BatchUpdate();
        BatchUpdate(const BatchUpdate&) = delete;
        BatchUpdate& operator=(const BatchUpdate&) = delete;

    private:
        KeyValueGrid& grid_;
    };

public: // the current row
    // Counted from 0 under the title row (the blank row is row 0); -1 when there is none.
    [[nodiscard]] int CurrentRow() const;
    void SetCurrentRow(int r);
    // Shows row r as a found row: current, scrolled into view, its value text selected in its
    // editor (which takes the focus).
    void ShowFoundRow(int r);
    // The value cell's editor of the current row, when it is open.
    [[nodiscard]] QWidget* CurrentEditor() const;
    // The line edit inside CurrentEditor(), where the user types.
    [[nodiscard]] class QLineEdit* CurrentLineEdit() const;

    // A double-click in a pick-list cell: the next entry of the list, wrapping; the first
    // double-click after the cell was entered gives the first entry.
    void StepPickList(int r);

    // Escape in a cell editor: the value text the cell had when it was entered (or last
    // taken in) comes back. An ellipsis row's text only ever changes with its property, so it
    // is left alone.
    void RevertCurrentCell();

public: // the end of a cell's editing
    // How the owner takes in the text of data row r when the editing of its cell ends: true
    // when it took it, false when it refused it (it has said why, and the row is current
    // again). Without one, edited texts wait for the owner's own commit.
    using CellCommit = std::function<bool(int r)>;
    void SetCellCommit(CellCommit commit) { cellCommit_ = std::move(commit); }
    // Ends the editing of the current cell as Enter does: an edited text is taken in through
    // the cell commit. False when it was refused; the editor then stays on the row with the
    // text.
    bool EndCellEditing();

    // The width the key column needs to show key whole, as a row's key cell draws it (with
    // its change mark).
    [[nodiscard]] int KeyColumnWidthFor(const QString& key) const;

    // Scrolls back to the top as far as the current row stays visible (after the batch
    // update when one is running): a new set of rows never starts where the old one was
    // scrolled to. The current row keeps its number.
    void ShowFromTop();

signals:
    // The "..." button of the current row, a double-click in such a cell, or Ctrl+Enter in
    // it.
    void editButtonClicked();
    // Every change of a value text made by the user.
    void valueTextChanged(int row, const QString& text);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class KeyValueDelegate;
    void BeginBatch();
    void EndBatch();
    [[nodiscard]] bool FocusInGrid() const;
    void OpenCurrentEditor(bool focusIt);
    void CloseCurrentEditor();
    void FocusChanged(QWidget* old, QWidget* now);
    // Leaves the grid for the next (or previous) control in the window's tab order.
    void FocusNeighbour(bool forward);
    void MoveCurrentRow(int delta);
    void DoubleClickValue(int r);
    void ScrollTopKeepingCurrentVisible();
    // The focus left the grid while row r's text was edited: it is taken in once the input
    // that moved the focus is over, unless a commit has dealt with it by then.
    void TakeInAfterInput(int r);
    void RunPendingTakeIn();

    KeyValueModel model_;
    KeyValueDelegate delegate_;
    QPersistentModelIndex editorIndex_;
    int batchDepth_ = 0;
    int rowBeforeBatch_ = -1;
    bool fromTopAfterBatch_ = false;
    bool focusBeforeBatch_ = false;
    int pickStepRow_ = -1;
    int pickStep_ = -1;
    QString enteredValue_; // the current cell's text when its editor opened or was taken in
    CellCommit cellCommit_;
    // Counts the rows marked committed or refused, so that a take-in waiting for the end of an
    // input knows whether a commit came first.
    std::uint64_t commitsSeen_ = 0;
    int pendingTakeIn_ = -1;
    std::uint64_t commitsAtTakeIn_ = 0;
    bool takeInScheduled_ = false;
    class ReleaseWatch;
    ReleaseWatch* releaseWatch_ = nullptr; // waits for the mouse buttons to be up; a child
};

} // namespace brenvik::ui
