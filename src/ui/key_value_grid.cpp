/*
 * Shows keys with editable value texts, and stores each text change in its row as it happens, long
 * before the owner is asked to accept it. A keystroke travels from the line edit through the
 * delegate's connection into the model and out as valueTextChanged. Ending the edit hands the row
 * to the cell commit, and the owner reports back through MarkCommitted or MarkRefused. A row
 * counts as edited while Value and BuiltValue differ. Row-set changes run inside a batch, which
 * closes the editor, resets the model, then restores the current row and the focus.
 */
#include "ui/key_value_grid.h"

#include "ui/change_marks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <utility>

namespace brenvik::ui {

// ---------------------------------------------------------------------------------------
// The model

int KeyValueModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Never below 1, so rowCount() - 1 is a valid upper bound for the clamps in EndBatch and
    // MoveCurrentRow even with no data.
    return std::max(1, DataRowCount());
}

int KeyValueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Negative numbers get the blank row too, so callers may pass CurrentRow() unchecked. The
// reference points into rows_ and does not outlive a change of the row set.
const GridRow& KeyValueModel::Row(int r) const {
    if (r >= 0 && r < DataRowCount()) return rows_[static_cast<std::size_t>(r)];
    return blank_;
}

QVariant KeyValueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const GridRow& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == KeyColumn ? row.Key : row.Value;
    case ReadOnlyRole:
        return row.ReadOnly;
    case EditStyleRole:
        return static_cast<int>(row.Style);
    case PickListRole:
        return row.PickList;
    case Qt::ToolTipRole: {
        // the key column is often narrower than its keys
        QString tip;
        if (comparing_) {
            QString text = row.ReferenceText;
            // A stored text wins; the callback is asked just for a differing row that has none, at
            // the moment the tooltip is needed.
            if (text.isEmpty() && row.Reference == ReferenceMark::Differs && referenceTexts_)
                text = referenceTexts_(index.row());
            tip = ReferenceTip(row.Reference, text);
        }
        if (index.column() == KeyColumn && !row.Key.isEmpty())
            return tip.isEmpty() ? row.Key : row.Key + QLatin1Char('\n') + tip;
        if (!tip.isEmpty()) return tip;
        return {};
    }
    case Qt::BackgroundRole:
        // The key column keeps the window colour even while comparing, so the reference tint
        // appears in the value column alone.
        if (index.column() == KeyColumn) return QApplication::palette().window();
        if (comparing_) return ReferenceBackground(row.Reference);
        return {};
    case Qt::DecorationRole:
        // The blank row is a valid index without data behind it, so it gets no marks.
        if (index.column() == KeyColumn && index.row() < DataRowCount())
            return MarksFor(row.Changed, comparing_, row.Reference);
        return {};
    case Qt::FontRole:
        if (index.column() == ValueColumn && row.Changed) return MarkedFont(QApplication::font());
        return {};
    default:
        return {};
    }
}

bool KeyValueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != ValueColumn || role != Qt::EditRole) return false;
    SetValue(index.row(), value.toString());
    return true;
}

// A row number outside the data rows writes to the blank row, which is how typing in an empty grid
// is kept.
void KeyValueModel::SetValue(int r, const QString& value) {
    GridRow& row = (r >= 0 && r < DataRowCount()) ? rows_[static_cast<std::size_t>(r)] : blank_;
    // An equal text stops here without a signal. This ends the round trip in which dataChanged
    // updates the editor and the editor reports its text back.
    if (row.Value == value) return;
    row.Value = value;
    // The signal needs an existing cell: with no data rows, r = 5 writes the blank row and is
    // clamped to min(5, 0) = 0, the row that shows it.
    const QModelIndex cell = index(std::min(std::max(r, 0), rowCount() - 1), ValueColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
}

void KeyValueModel::MarkCommitted(int r) {
    if (r < 0 || r >= DataRowCount()) return;
    GridRow& row = rows_[static_cast<std::size_t>(r)];
    // No signal is needed, since data() exposes BuiltValue under no role; what changes is the
    // answer of IsEdited.
    row.BuiltValue = row.Value;
}

void KeyValueModel::SetChanged(int r, bool changed, bool quietly) {
    if (r < 0 || r >= DataRowCount()) return;
    GridRow& row = rows_[static_cast<std::size_t>(r)];
    if (row.Changed == changed) return;
    row.Changed = changed;
    if (quietly) return;
    emit dataChanged(index(r, KeyColumn), index(r, ValueColumn),
                     {Qt::DecorationRole, Qt::FontRole});
}

void KeyValueModel::SetReference(int r, ReferenceMark mark, const QString& text, bool quietly) {
    if (r < 0 || r >= DataRowCount()) return;
    GridRow& row = rows_[static_cast<std::size_t>(r)];
    if (row.Reference == mark && row.ReferenceText == text) return;
    row.Reference = mark;
    row.ReferenceText = text;
    // The mark is stored even while comparing is off, so SetComparing can show it later without
    // the owner setting it again.
    if (quietly || !comparing_) return;
    emit dataChanged(index(r, KeyColumn), index(r, ValueColumn),
                     {Qt::DecorationRole, Qt::BackgroundRole, Qt::ToolTipRole});
}

void KeyValueModel::SetComparing(bool comparing) {
    if (comparing_ == comparing) return;
    comparing_ = comparing;
    // With no data rows the last index would be row -1, which is not a valid end for the changed
    // range.
    if (DataRowCount() > 0)
        emit dataChanged(index(0, KeyColumn), index(DataRowCount() - 1, ValueColumn),
                         {Qt::DecorationRole, Qt::BackgroundRole, Qt::ToolTipRole});
}

Qt::ItemFlags KeyValueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Enabled but not selectable: a click can still make a key cell current, and currentChanged
    // then passes it on to the value cell.
    if (index.column() == KeyColumn) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant KeyValueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == KeyColumn ? QStringLiteral("Key") : QStringLiteral("Value");
}

void KeyValueModel::BeginReset() {
    beginResetModel();
}
void KeyValueModel::EndReset() {
    endResetModel();
}

// Announces no insertion to the views, so a call outside BeginReset and EndReset would leave them
// with a stale row count.
void KeyValueModel::AppendRow(GridRow row) {
    rows_.push_back(std::move(row));
}

void KeyValueModel::RemoveAllRows() {
    rows_.clear();
    // The blank row can hold typed text; clearing it keeps that text from showing up again the
    // next time the grid is empty.
    blank_ = GridRow{};
}

// ---------------------------------------------------------------------------------------
// The editors, one kind per edit style

namespace {

QLineEdit* MakeLineEdit(QWidget* parent, const GridRow& row) {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setReadOnly(row.ReadOnly);
    return edit;
}

QWidget* CreatePlain(QWidget* parent, const GridRow& row) {
    return MakeLineEdit(parent, row);
}

// A drop-down list that opens on the entry the cell shows.
class PickListBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        // Typed text may name another entry than the current one, or none.
        const int shown = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (shown >= 0 && shown != currentIndex()) {
            const QSignalBlocker quiet(this); // the same text: no edit
            setCurrentIndex(shown);
        }
        QComboBox::showPopup();
        // Runs after the base call, which selects the current entry while opening; a typed text
        // that matches no entry should show none as chosen.
        if (shown < 0 && view()->selectionModel()) view()->selectionModel()->clear();
    }
};

QWidget* CreatePickList(QWidget* parent, const GridRow& row) {
    auto* combo = new PickListBox(parent);
    combo->setEditable(true);
    combo->setFrame(false);
    // The entries belong to the row; with another policy, Enter could add typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr); // a typed number stays as typed
    combo->addItems(row.PickList);
    combo->lineEdit()->setReadOnly(row.ReadOnly);
    return combo;
}

QWidget* CreateEllipsis(QWidget* parent, const GridRow& row) {
    auto* cell = new QWidget(parent);
    // The cell's own text is painted beneath the editor and would show through around the child
    // widgets without a filled background.
    cell->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLineEdit* edit = MakeLineEdit(cell, row);
    // Overrides what MakeLineEdit took from the row: text of this style is never typed, whatever
    // ReadOnly says.
    edit->setReadOnly(true);
    auto* button = new QToolButton(cell);
    button->setObjectName(QStringLiteral("EllipsisButton"));
    button->setText(QStringLiteral("..."));
    // A click on the button leaves the focus in the line edit, so the click itself causes no focus
    // change in the grid.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    // Focus given to the container goes on to the line edit, so OpenCurrentEditor can focus any
    // editor kind the same way.
    cell->setFocusProxy(edit);
    return cell;
}

// Finds the typing widget in all three editor kinds: the editor itself, a combo box's line edit,
// or a child of the container. A null editor gives null.
QLineEdit* LineEditOf(QWidget* editor) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->lineEdit();
    return editor ? editor->findChild<QLineEdit*>() : nullptr;
}

using EditorFactory = QWidget* (*)(QWidget*, const GridRow&);

// Indexed by EditStyle.
constexpr std::array<EditorFactory, 3> EditorFactories = {CreatePlain, CreatePickList,
                                                          CreateEllipsis};

EditStyle StyleOf(const QModelIndex& index) {
    return static_cast<EditStyle>(index.data(KeyValueModel::EditStyleRole).toInt());
}

} // namespace

// The grid is the parent and also holds the delegate as a member. Members are destroyed before the
// base class deletes its children, so the delegate is gone from the child list by then and is not
// deleted twice.
KeyValueDelegate::KeyValueDelegate(KeyValueGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {
}

QWidget* KeyValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
    const GridRow& row = grid_->Row(index.row());
    QWidget* editor = EditorFactories.at(static_cast<std::size_t>(StyleOf(index)))(parent, row);
    QLineEdit* edit = LineEditOf(editor);
    // Set before textChanged is connected, so filling the editor does not count as an edit. It
    // also replaces the first entry, which a combo box selects when its list is filled.
    edit->setText(row.Value);
    if (row.Changed) edit->setFont(MarkedFont(edit->font()));
    // Every change made in the editor is stored in the row at once.
    const QPersistentModelIndex cell(index);
    KeyValueGrid* grid = grid_;
    // The persistent index turns invalid when the model is reset, so a late change from an old
    // editor cannot write into whichever row now has that number.
    connect(edit, &QLineEdit::textChanged, grid, [grid, cell](const QString& text) {
        // The equality test keeps programmatic changes from being reported twice:
        // KeyValueGrid::SetValue stores the text first, the editor then follows, and its
        // textChanged finds the row already equal.
        if (!cell.isValid() || grid->Model().Row(cell.row()).Value == text) return;
        grid->Model().SetValue(cell.row(), text);
        emit grid->valueTextChanged(cell.row(), text);
    });
    if (auto* button = editor->findChild<QToolButton*>(QStringLiteral("EllipsisButton")))
        connect(button, &QToolButton::clicked, grid, [grid] { emit grid->editButtonClicked(); });
    // An entry picked from the drop-down list is an edit of its own, taken in at once.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        connect(combo, &QComboBox::activated, grid, [grid] { grid->EndCellEditing(); });
    edit->installEventFilter(const_cast<KeyValueDelegate*>(this));
    // An editable combo box is the focus proxy of its line edit, so keys arrive at the combo box
    // while double-clicks arrive at the line edit. Both need the filter.
    if (editor != edit) editor->installEventFilter(const_cast<KeyValueDelegate*>(this));
    return editor;
}

void KeyValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QLineEdit* edit = LineEditOf(editor);
    const QString value = index.data(Qt::EditRole).toString();
    // During typing the row already equals the editor's text. Setting it again would move the
    // cursor to the end and drop the line edit's undo history.
    if (edit && edit->text() != value) edit->setText(value);
}

void KeyValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    if (QLineEdit* edit = LineEditOf(editor)) model->setData(index, edit->text(), Qt::EditRole);
}

void KeyValueDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

// The base filter is not called, so its usual handling of Enter, Tab, Escape and focus loss, which
// commits or closes an editor, does not interfere with the one kept open here.
bool KeyValueDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The open editor covers the cell, so the grid does not receive this double-click itself.
    // Consuming it also keeps the line edit from selecting a word.
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLineEdit*>(watched)) {
        grid_->DoubleClickValue(grid_->CurrentRow());
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Undo and redo are the document's, also while text is typed in the cell: the
        // window's commands take the typed text in first, as a step of its own. Where no
        // window command takes them (a dialog's grid), the line edit's own undo does.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true hides the event from the line edit, which would otherwise accept it and
        // claim the key. Left unaccepted, the key is free for the window's shortcuts.
        return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
               (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier);
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Combinations with Ctrl or Alt are left to the editor or the window; Alt+Down, for instance,
    // opens a combo box's list.
    const bool noMove = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int row = grid_->CurrentRow();
        const bool dataRow = row >= 0 && row < grid_->DataRowCount();
        if (key->modifiers() & Qt::ControlModifier) {
            // Ctrl+Enter opens the row's editor, as its "..." button does.
            if (!dataRow || grid_->Row(row).Style != EditStyle::Ellipsis) return false;
            emit grid_->editButtonClicked();
            return true;
        }
        // Enter takes the cell's text in and stays in the cell; a dialog around the grid
        // does not see it. In the blank row of an empty grid there is nothing to take in, and
        // Enter is the window's (a dialog's default button).
        if (!dataRow) return false;
        grid_->EndCellEditing();
        return true;
    }
    case Qt::Key_Escape:
        // Taken here, so a dialog around the grid does not see it either.
        grid_->RevertCurrentCell();
        return true;
    case Qt::Key_Tab:
        if (noMove) return false;
        // Shift+Tab can arrive as Tab with Shift or as Backtab, so both cases lead backwards. A
        // refused text keeps the focus in the cell, yet the key is still consumed.
        if (grid_->EndCellEditing()) grid_->FocusNeighbour(!(key->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Backtab:
        if (grid_->EndCellEditing()) grid_->FocusNeighbour(false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (noMove) return false;
        grid_->MoveCurrentRow(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A viewport 210 pixels high with rows of 21 gives 210 / 21 = 10 rows. The inner max
        // prevents a division by zero, the outer one makes a very low grid still move by one row.
        const int page =
            std::max(1, grid_->viewport()->height() /
                            std::max(1, grid_->verticalHeader()->defaultSectionSize()));
        grid_->MoveCurrentRow(key->key() == Qt::Key_PageUp ? -page : page);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// The view

KeyValueGrid::KeyValueGrid(QWidget* parent) : QTableView(parent), delegate_(this) {
    // The model goes in before the header calls: setting the resize mode of a single column needs
    // that section to exist.
    setModel(&model_);
    setItemDelegate(&delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // the current row's editor is kept open
    // Tab leaves the grid through FocusNeighbour instead of walking from cell to cell.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(KeyValueModel::KeyColumn, QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(KeyValueModel::KeyColumn, 150);
    setIconSize(ChangeMark().size());
    // This signal covers the whole application, so FocusChanged has to sort out other windows
    // itself.
    connect(qApp, &QApplication::focusChanged, this, &KeyValueGrid::FocusChanged);
    setCurrentIndex(model_.index(0, KeyValueModel::ValueColumn));
}

KeyValueGrid::~KeyValueGrid() {
    // Focus moves while the widgets go; this part of the grid is gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The model and the delegate are members and are destroyed before the QTableView base, so the
    // editor is closed while both still exist.
    CloseCurrentEditor();
}

void KeyValueGrid::SetValue(int r, const QString& value) {
    if (model_.Row(r).Value == value) return;
    model_.SetValue(r, value);
    emit valueTextChanged(r, value);
}

void KeyValueGrid::MarkCommitted(int r) {
    model_.MarkCommitted(r);
    // Counting the commit tells a waiting take-in that the row has been dealt with, so
    // RunPendingTakeIn does not commit a second time.
    ++commitsSeen_;
    // Escape in the cell now comes back to the text taken in.
    if (editorIndex_.isValid() && editorIndex_.row() == r) enteredValue_ = model_.Row(r).Value;
}

void KeyValueGrid::MarkRefused(int r) {
    // The text and BuiltValue stay as they are, so the row remains edited and the next end of
    // editing asks again. The count stops a waiting take-in from repeating the refusal at once.
    ++commitsSeen_;
    SetCurrentRow(r);
}

bool KeyValueGrid::EndCellEditing() {
    const int r = CurrentRow();
    // True means the cell may be left, which also holds when there is nothing to take in: no
    // current row, the blank row, an unedited text or no commit set.
    if (r < 0 || r >= DataRowCount() || !IsEdited(r) || !cellCommit_) return true;
    return cellCommit_(r);
}

// Run from the focus change, a commit could open a message box in the middle of the click
// that moved the focus, and the click could then select something (another class) whose own
// commit would say the same again. So the take-in waits until the input is over, and a commit
// that came first (the command of that click) leaves it nothing to do.
class KeyValueGrid::ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(KeyValueGrid* grid) : QObject(grid), grid_(grid) {}
    // Installed on the application because the release may go to any widget. Arming twice does no
    // harm, as Qt keeps one entry per filter object.
    void Arm() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // buttons() no longer includes the one just released, so with two buttons held the first
        // release does not count as the end of the input.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            qApp->removeEventFilter(this);
            // The zero timer lets the release reach its widget first, so a command started by the
            // click can commit before the take-in looks.
            QTimer::singleShot(0, grid_, &KeyValueGrid::RunPendingTakeIn);
        }
        return false;
    }

private:
    KeyValueGrid* grid_;
};

void KeyValueGrid::TakeInAfterInput(int r) {
    pendingTakeIn_ = r;
    // If the count is 4 here and the clicked command commits the row, it becomes 5, and
    // RunPendingTakeIn sees 5 != 4 and does nothing.
    commitsAtTakeIn_ = commitsSeen_;
    // One run is enough for several focus changes; the latest row and count replace the earlier
    // ones.
    if (takeInScheduled_) return;
    takeInScheduled_ = true;
    QTimer::singleShot(0, this, &KeyValueGrid::RunPendingTakeIn);
}

void KeyValueGrid::RunPendingTakeIn() {
    // takeInScheduled_ stays true while a button is held, so further focus losses update the
    // pending row without starting another timer.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (!releaseWatch_) releaseWatch_ = new ReleaseWatch(this);
        releaseWatch_->Arm();
        return;
    }
    takeInScheduled_ = false;
    // Cleared before the commit runs, so a focus change caused by the commit can schedule a new
    // take-in. The row is checked afresh because the rows may have been replaced meanwhile.
    const int r = std::exchange(pendingTakeIn_, -1);
    if (r < 0 || r >= DataRowCount() || !IsEdited(r) || !cellCommit_ ||
        commitsSeen_ != commitsAtTakeIn_)
        return;
    cellCommit_(r);
}

void KeyValueGrid::SetComparing(bool comparing) {
    model_.SetComparing(comparing);
    setIconSize(MarksSize(comparing));
}

void KeyValueGrid::SetRowReference(int r, ReferenceMark mark, const QString& referenceText) {
    // Inside a batch the closing reset repaints everything, so the model is told to send no signal
    // per row.
    model_.SetReference(r, mark, referenceText, batchDepth_ > 0);
}

void KeyValueGrid::SetRowChanged(int r, bool changed) {
    if (r < 0 || r >= model_.DataRowCount() || model_.Row(r).Changed == changed) return;
    model_.SetChanged(r, changed, batchDepth_ > 0);
    // An open editor hides the cell beneath it and does not follow the model's FontRole, so its
    // font is changed here as well.
    if (QLineEdit* edit = CurrentLineEdit(); edit && editorIndex_.row() == r) {
        QFont font = edit->font();
        font.setBold(changed);
        edit->setFont(font);
    }
}

void KeyValueGrid::AppendRow(GridRow row) {
    BatchUpdate batch(*this);
    model_.AppendRow(std::move(row));
}

void KeyValueGrid::Clear() {
    BatchUpdate batch(*this);
    model_.RemoveAllRows();
}

KeyValueGrid::BatchUpdate::BatchUpdate(KeyValueGrid& grid) : grid_(grid) {
    grid_.BeginBatch();
}
KeyValueGrid::BatchUpdate::~BatchUpdate() {
    grid_.EndBatch();
}

void KeyValueGrid::BeginBatch() {
    // The depth rises before anything else: the setFocus below would otherwise make focusInEvent
    // open an editor in the middle of the batch.
    if (batchDepth_++ > 0) return;
    // The reset clears the view's current index, so the row number is remembered for EndBatch.
    rowBeforeBatch_ = CurrentRow();
    focusBeforeBatch_ = FocusInGrid();
    if (focusBeforeBatch_ && window()->focusWidget() != this)
        setFocus(); // the editor holding the focus is about to go
    // Closing needs a valid editorIndex_, and the reset would invalidate it. Edited text is not
    // committed here.
    CloseCurrentEditor();
    model_.BeginReset();
}

void KeyValueGrid::EndBatch() {
    if (--batchDepth_ > 0) return;
    model_.EndReset();
    pickStepRow_ = -1;
    // With row 7 before and three rows now, clamp gives 2; with no current row, -1 becomes 0.
    const int row = std::clamp(rowBeforeBatch_, 0, model_.rowCount() - 1);
    setCurrentIndex(model_.index(row, KeyValueModel::ValueColumn));
    if (fromTopAfterBatch_) {
        fromTopAfterBatch_ = false;
        ScrollTopKeepingCurrentVisible();
    }
    if (focusBeforeBatch_ || FocusInGrid()) OpenCurrentEditor(true);
}

int KeyValueGrid::KeyColumnWidthFor(const QString& key) const {
    // Measured by the grid's own delegate on a cell like a key cell.
    QStandardItemModel cell(1, 1);
    cell.setData(cell.index(0, 0), key, Qt::DisplayRole);
    // Measured with the change mark whether or not the key has one, so a row that becomes changed
    // later still fits.
    cell.setData(cell.index(0, 0), MarkFor(true), Qt::DecorationRole);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The section width includes the grid line: a hint of 80 pixels needs a column of 81 while the
    // grid is drawn.
    return itemDelegate()->sizeHint(option, cell.index(0, 0)).width() + (showGrid() ? 1 : 0);
}

void KeyValueGrid::ShowFromTop() {
    if (batchDepth_ > 0) {
        // Scrolling now would be undone by the reset and by setting the current row, so EndBatch
        // does it afterwards.
        fromTopAfterBatch_ = true;
        return;
    }
    ScrollTopKeepingCurrentVisible();
}

void KeyValueGrid::ScrollTopKeepingCurrentVisible() {
    scrollToTop();
    if (currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

int KeyValueGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Leaves the old row's text without asking the cell commit; MoveCurrentRow therefore ends the
// editing before it calls this.
void KeyValueGrid::SetCurrentRow(int r) {
    if (r < 0 || r >= model_.rowCount()) return;
    setCurrentIndex(model_.index(r, KeyValueModel::ValueColumn));
    // Setting the row that is already current triggers no currentChanged, so a missing editor has
    // to be opened here.
    if (batchDepth_ == 0 && !CurrentEditor() && FocusInGrid()) OpenCurrentEditor(true);
}

void KeyValueGrid::ShowFoundRow(int r) {
    if (r < 0 || r >= model_.rowCount()) return;
    setFocus(Qt::OtherFocusReason);
    SetCurrentRow(r);
    scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
    // An inactive window gets no focusInEvent from the setFocus above, so the editor is asked for
    // explicitly; when it is already open this changes nothing.
    OpenCurrentEditor(true);
    if (QLineEdit* edit = CurrentLineEdit()) edit->selectAll();
}

QWidget* KeyValueGrid::CurrentEditor() const {
    return editorIndex_.isValid() ? indexWidget(editorIndex_) : nullptr;
}

QLineEdit* KeyValueGrid::CurrentLineEdit() const {
    return LineEditOf(CurrentEditor());
}

void KeyValueGrid::StepPickList(int r) {
    if (r < 0 || r >= model_.DataRowCount()) return;
    const GridRow& row = model_.Row(r);
    if (row.Style != EditStyle::PickList || row.PickList.isEmpty()) return;
    if (pickStepRow_ != r) {
        pickStepRow_ = r;
        pickStep_ = -1;
    }
    // Starting from -1, a list of three gives 0, 1, 2, then (2 + 1) % 3 = 0. The step ignores the
    // text shown, so typing does not change which entry comes next.
    pickStep_ = (pickStep_ + 1) % static_cast<int>(row.PickList.size());
    SetValue(r, row.PickList.at(pickStep_));
}

void KeyValueGrid::RevertCurrentCell() {
    const int r = CurrentRow();
    if (r < 0 || !CurrentEditor() || model_.Row(r).Style == EditStyle::Ellipsis) return;
    if (QLineEdit* edit = CurrentLineEdit()) edit->setText(enteredValue_);
    // With a line edit, setText has already stored and reported the text through textChanged, so
    // this finds it equal and sends no second signal.
    SetValue(r, enteredValue_);
}

void KeyValueGrid::DoubleClickValue(int r) {
    if (r < 0 || r >= model_.DataRowCount()) return;
    switch (model_.Row(r).Style) {
    case EditStyle::Ellipsis:
        emit editButtonClicked();
        break;
    case EditStyle::PickList:
        // Each step is a choice made, taken in at once like one picked from the list.
        StepPickList(r);
        EndCellEditing();
        break;
    case EditStyle::Plain:
        break;
    }
}

void KeyValueGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (current.isValid() && current.column() != KeyValueModel::ValueColumn) {
        // key cells cannot be selected: a click there selects the row's value cell
        selectionModel()->setCurrentIndex(current.siblingAtColumn(KeyValueModel::ValueColumn),
                                          QItemSelectionModel::ClearAndSelect);
        return;
    }
    QTableView::currentChanged(current, previous);
    if (current.isValid()) selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    pickStepRow_ = -1;
    if (batchDepth_ > 0) return;
    // Read before the editor closes, because closing the widget that has the focus can move the
    // focus elsewhere.
    const bool focused = FocusInGrid();
    CloseCurrentEditor();
    if (focused) OpenCurrentEditor(true);
}

void KeyValueGrid::mousePressEvent(QMouseEvent* event) {
    // A press on another row leaves the cell: its text is taken in first, and a refused one
    // keeps the row current.
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (cell.isValid() && cell.row() != CurrentRow() && !EndCellEditing()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void KeyValueGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex cell = indexAt(event->position().toPoint());
    // Handles double-clicks on value cells not covered by an open editor; those inside the editor
    // go through the delegate's event filter.
    if (cell.isValid() && cell.column() == KeyValueModel::ValueColumn) {
        SetCurrentRow(cell.row());
        DoubleClickValue(cell.row());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void KeyValueGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (batchDepth_ == 0) OpenCurrentEditor(true);
}

bool KeyValueGrid::FocusInGrid() const {
    // The window's focus widget is remembered while the window is inactive, so a refill behind a
    // dialog still restores the editor.
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void KeyValueGrid::OpenCurrentEditor(bool focusIt) {
    if (!currentIndex().isValid()) {
        SetCurrentRow(0);
        return; // currentChanged opened it
    }
    const QModelIndex current = currentIndex();
    // Reopening the same cell keeps the running edit, including the text that Escape restores.
    if (editorIndex_ != current) {
        CloseCurrentEditor();
        editorIndex_ = current;
        // This is the text on entry, not the committed one: if "1" was committed, "2" typed and
        // left pending, and the cell is entered again, Escape after typing "3" brings back "2".
        enteredValue_ = model_.Row(current.row()).Value;
        openPersistentEditor(current);
    }
    QWidget* editor = CurrentEditor();
    if (focusIt && editor && !editor->isAncestorOf(window()->focusWidget()) &&
        window()->focusWidget() != editor)
        editor->setFocus(Qt::OtherFocusReason);
}

void KeyValueGrid::CloseCurrentEditor() {
    if (!editorIndex_.isValid()) {
        editorIndex_ = QPersistentModelIndex();
        return;
    }
    const QPersistentModelIndex index = editorIndex_;
    // Cleared before closing, since closing can move the focus and re-enter FocusChanged, which
    // must no longer find this editor.
    editorIndex_ = QPersistentModelIndex();
    closePersistentEditor(index);
}

void KeyValueGrid::FocusChanged(QWidget*, QWidget* now) {
    // Focus going to another window, such as a dialog or a drop-down list, or to no widget at all,
    // does not end the edit; the editor stays open.
    if (batchDepth_ > 0 || !now || now->window() != window()) return;
    if (now == this || isAncestorOf(now)) {
        if (now == this || now == viewport() || !CurrentEditor()) OpenCurrentEditor(true);
    } else {
        // The row is noted first because CloseCurrentEditor clears editorIndex_.
        const int r = editorIndex_.isValid() ? editorIndex_.row() : -1;
        CloseCurrentEditor();
        if (r >= 0 && r < DataRowCount() && IsEdited(r) && cellCommit_) TakeInAfterInput(r);
    }
}

void KeyValueGrid::FocusNeighbour(bool forward) {
    QWidget* candidate = this;
    for (;;) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == this) return;
        // The grid's own children, its open editor among them, are in the same focus chain and
        // would keep Tab inside the grid.
        if (isAncestorOf(candidate)) continue;
        // A widget with a focus proxy is passed over because focus set on it lands on another
        // widget. When the chain comes back to the grid, the focus stays where it is.
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled() &&
            candidate->isVisibleTo(window()) && !candidate->focusProxy()) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void KeyValueGrid::MoveCurrentRow(int delta) {
    const int row = std::clamp(CurrentRow() + delta, 0, model_.rowCount() - 1);
    // At the first or last row the clamp returns the current row, so pressing on against the edge
    // does not trigger a commit. A refused text also stops the move.
    if (row != CurrentRow() && EndCellEditing()) SetCurrentRow(row);
}

} // namespace brenvik::ui
