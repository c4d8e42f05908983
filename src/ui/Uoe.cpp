#include "ui/Uoe.h"

#include "compare/element_path.h"
#include "document/text.h"

#include "ui/anchors.h"
#include "ui/command_guard.h"
#include "ui/editor_context.h"
#include "ui/grid_rows.h"
#include "ui/key_value_grid.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui/value_editors.h"
#include "ui_Uoe.h"
#include "values/lookup_files.h"
#include "values/value_display.h"

#include <QApplication>
#include <QTimer>

#include <utility>
#include <vector>

namespace brenvik::ui {

namespace {

inline constexpr const char* ClearQuestion = "Are you sure?";

// What SetNextReference left for the next editor to open.
std::optional<ArrayReference> nextReference;

// The grid's rows with their current texts, to put back when an Add fails half-way.
std::vector<GridRow> SnapshotRows(const KeyValueGrid& grid) {
    std::vector<GridRow> rows;
    rows.reserve(static_cast<std::size_t>(grid.DataRowCount()));
    for (int r = 0; r < grid.DataRowCount(); ++r)
        rows.push_back(grid.Row(r));
    return rows;
}

// Replaces the whole content instead of trimming the added rows, so it works wherever
// AppendElementRows stopped. The rows come by value because they are moved into the grid.
void RestoreRows(KeyValueGrid& grid, std::vector<GridRow> rows) {
    KeyValueGrid::BatchUpdate batch(grid);
    grid.Clear();
    for (GridRow& row : rows)
        grid.AppendRow(std::move(row));
}

} // namespace

TOeFrm::TOeFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TOeFrm>()) {
    ui_->setupUi(this);
    SetMainField(ui_->VLE);
    setObjectName(QStringLiteral("OeFrm"));
    setSizeGripEnabled(true);
    auto* anchors = new Anchors(this, size());
    anchors->Add(ui_->VLE, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors->Add(ui_->OKBtn, Qt::LeftEdge | Qt::BottomEdge);
    anchors->Add(ui_->AddBtn, Qt::LeftEdge | Qt::BottomEdge);
    anchors->Add(ui_->DelBtn, Qt::LeftEdge | Qt::BottomEdge);
    anchors->Add(ui_->CancelBtn, Qt::LeftEdge | Qt::BottomEdge);
    ui_->VLE->setColumnWidth(KeyValueModel::KeyColumn, 150);
    connect(ui_->OKBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { OKBtnClick(); }); });
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->AddBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { AddBtnClick(); }); });
    connect(ui_->DelBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { DelBtnClick(); }); });
    connect(ui_->VLE, &KeyValueGrid::editButtonClicked, this,
            [this] { RunCommand(prompts_, [this] { VLEEditButtonClick(); }); });
    // Enter, another row or leaving the grid takes a cell's text in at once (a text that does
    // not convert is refused then, not on OK); the value is rebuilt on OK.
    ui_->VLE->SetCellCommit(
        [this](int row) { return RunCommand(prompts_, [this, row] { CommitGridRows(row); }); });
}

TOeFrm::~TOeFrm() = default;

KeyValueGrid& TOeFrm::Grid() {
    return *ui_->VLE;
}

bool TOeFrm::Edit(const EditorDialogs& dialogs, TemplateDocument& doc, int classIndex,
                  TProperty& property, const QString& subject, const std::vector<int>& openAt) {
    // However the edit ends, the editor keeps nothing of it.
    struct EndOfEdit {
        TOeFrm& editor;
        ~EndOfEdit() {
            // Focus must not stay on the hidden editor's cell: the grid's editor would
            // otherwise outlive the edit it belongs to.
            if (QWidget* focused = QApplication::focusWidget();
                focused && editor.isAncestorOf(focused))
                focused->clearFocus();
            editor.edit_.reset();
            editor.reference_.reset();
            editor.Grid().SetComparing(false);
            editor.doc_ = nullptr;
            editor.dialogs_ = nullptr;
            editor.Grid().Clear();
        }
    } endOfEdit{*this};

    Grid().Clear();
    const std::optional<ArrayReference> reference = std::exchange(nextReference, std::nullopt);
    edit_ = OpenObjectArray(doc.TypeNameIn(classIndex, property), property.Data(), doc.StringTable,
                            DataFolders());
    doc_ = &doc;
    dialogs_ = &dialogs;
    subject_ = subject;
    SetSubject(subject);
    {
        KeyValueGrid::BatchUpdate batch(Grid());
        for (int element = 0; element < edit_->ArrayElements.RowCount(); ++element)
            AppendElementRows(element);
        if (reference) {
            reference_.emplace(*reference, property.Data(), doc.StringTable);
            reference_->MarkAll(Grid(), edit_->ArrayElements);
        }
    }
    Grid().SetComparing(reference_.has_value());
    ui_->AddBtn->setEnabled(edit_->CanAddOrClear);
    ui_->DelBtn->setEnabled(edit_->CanAddOrClear);
    const bool openOnRow =
        !openAt.empty() && openAt.front() >= 0 && openAt.front() < Grid().DataRowCount();
    Grid().SetCurrentRow(openOnRow ? openAt.front() : 0);
    Grid().setFocus();
    if (openOnRow) {
        // Once the editor shows: its row in view, and the array on it opened on the rest.
        QTimer::singleShot(
            0, this, [this, rest = std::vector<int>(openAt.begin() + 1, openAt.end())] {
                if (!edit_ || !isVisible()) return;
                Grid().scrollTo(Grid().currentIndex(), QAbstractItemView::EnsureVisible);
                if (!rest.empty())
                    RunCommand(prompts_, [this, &rest] { EditRow(Grid().CurrentRow(), rest); });
            });
    }

    // OK commits the grid before it closes the dialog.
    if (exec() != QDialog::Accepted) return true;
    StoreObjectArray(doc, classIndex, property, *edit_);
    return true;
}

void TOeFrm::OKBtnClick() {
    CommitGrid();
    accept();
}

// Rows go to the end of the grid in property order, so elements have to be appended in their own
// order. With two elements of three properties each, rows 0 to 2 belong to element 0, and row 4 is
// property 1 of element 1.
void TOeFrm::AppendElementRows(int element) {
    ValueContext context = MakeValueContext(doc_->StringTable);
    EnumListCache enumLists(context.DataFolders); // each list file read once for the rows
    // The context holds just a pointer to the local cache, so it must not be kept beyond this
    // call.
    context.EnumLists = &enumLists;
    for (const TProperty& property : edit_->ArrayElements.Row(element)) {
        const std::string_view typeName = property.TypeName(doc_->StringTable);
        AddGridRow(Grid(), FormatValue(typeName, property.Data(), context), typeName,
                   property.Offset(), ElementKeyPrefix(element, property.Name(doc_->StringTable)),
                   enumLists);
    }
}

void TOeFrm::AddBtnClick() {
    if (!edit_ || !doc_) return;
    std::vector<GridRow> rowsBefore = SnapshotRows(Grid());
    const int element = AddTemplateElement(*edit_, doc_->StringTable);
    try {
        KeyValueGrid::BatchUpdate batch(Grid());
        AppendElementRows(element);
    } catch (...) {
        // Rows and element properties stay one to one: the element goes with its rows.
        edit_->ArrayElements.SetRowCount(element);
        RestoreRows(Grid(), std::move(rowsBefore));
        throw;
    }
    if (reference_) reference_->MarkAll(Grid(), edit_->ArrayElements);
}

// Clears the whole array, not the current row. The stored value stays as it was until OK.
void TOeFrm::DelBtnClick() {
    if (!edit_) return;
    if (!prompts_.Confirm(QString::fromLatin1(ClearQuestion), Answer::Yes)) return;
    ClearElements(*edit_);
    Grid().Clear();
}

void TOeFrm::VLEEditButtonClick() {
    EditRow(Grid().CurrentRow(), {});
}

void TOeFrm::EditRow(int row, const std::vector<int>& openAt) {
    if (!edit_ || !doc_ || !dialogs_) return;
    const std::optional<ElementPropertyRef> ref = ElementPropertyAtRow(edit_->ArrayElements, row);
    if (!ref) return;
    TProperty& property = edit_->ArrayElements.Item(ref->Element, ref->Property);
    // An array in the element is marked against the reference's array in its place.
    SetNextReference(reference_ ? reference_->Inner(ref->Element, ref->Property) : std::nullopt);
    struct NoneLeft {
        ~NoneLeft() { SetNextReference(std::nullopt); }
    } noneLeft;
    if (!EditValue(*dialogs_, prompts_, *doc_, -1, property,
                   RowSubject(ref->Element, ref->Property), openAt))
        return;
    if (reference_) reference_->MarkRow(Grid(), edit_->ArrayElements, row);
    Grid().SetValue(row,
                    FromBytes(FormatValue(property.TypeName(doc_->StringTable), property.Data(),
                                          MakeValueContext(doc_->StringTable))));
    Grid().MarkCommitted(row); // the text shows what the property now holds
}

QString TOeFrm::RowSubject(int element, int property) const {
    if (subject_.isEmpty()) return {};
    // As a path names it: a name used before in its element gets "#k".
    const auto& row = edit_->ArrayElements.Row(element);
    const std::string name(row[static_cast<std::size_t>(property)].Name(doc_->StringTable));
    int uses = 1;
    for (int k = 0; k < property; ++k)
        if (SameText(row[static_cast<std::size_t>(k)].Name(doc_->StringTable), name)) ++uses;
    QString text = subject_ + QStringLiteral("[%1].").arg(element) + FromBytes(PathName(name));
    if (uses > 1) text += QStringLiteral("#%1").arg(uses);
    return text;
}

void TOeFrm::CommitGrid() {
    CommitGridRows(std::nullopt);
}

void TOeFrm::CommitGridRows(std::optional<int> only) {
    if (!edit_ || !doc_) return;
    const char separator = DecimalSeparator();
    const auto commit = [this, separator](int row, const std::string& text) {
        return CommitElementText(*doc_, *edit_, row, text, separator);
    };
    try {
        if (only)
            CommitEditedRow(Grid(), *only, commit);
        else
            CommitEditedRows(Grid(), commit);
        // A text taken in may have made the row what the reference holds, or other than it.
        if (reference_ && only)
            reference_->MarkRow(Grid(), edit_->ArrayElements, *only);
        else if (reference_)
            reference_->MarkAll(Grid(), edit_->ArrayElements);
    } catch (...) {
        Grid().setFocus(Qt::OtherFocusReason); // the failing row is current: correct it there
        throw;
    }
}

void TOeFrm::SetNextReference(std::optional<ArrayReference> reference) {
    nextReference = reference;
}

bool EditObjectArray(const EditorDialogs& dialogs, Prompts& prompts, TemplateDocument& doc,
                     int classIndex, TProperty& property, const QString& subject,
                     const std::vector<int>& openAt) {
    TOeFrm& single = dialogs.OeFrm;
    if (!single.IsEditing())
        return single.Edit(dialogs, doc, classIndex, property, subject, openAt);
    // An array inside an element the editor shows: a second editor with its own elements,
    // template lines and headers, over the one whose button was pressed.
    QWidget* over = QApplication::activeModalWidget();
    TOeFrm nested(over ? over : static_cast<QWidget*>(&single), prompts);
    nested.resize(single.size());
    return nested.Edit(dialogs, doc, classIndex, property, subject, openAt);
}

} // namespace brenvik::ui
