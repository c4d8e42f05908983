/*
 * Shows a list of changes in a table, either those since the file was opened or, when a source for
 * them has been set, the differences from a reference. ShowList is the centre: the setters and the
 * combo box lead to it, and it fills the model, the count text and the column widths. Choosing a
 * line by double click or Enter goes through GoTo, which keeps a copy in chosen_ and accepts the
 * dialog.
 */
#include "ui/UChanges.h"

#include "ui/qt_text.h"
#include "ui_UChanges.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace brenvik::ui {

// The rows of the list, made only for the cells the view shows.
class ChangeListModel : public QAbstractTableModel {
public:
    // The order matters: it indexes the titles, and data() takes the columns from OriginalColumn
    // on as the ones holding values.
    enum Column { ClassColumn, ItemColumn, OriginalColumn, CurrentColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        // The cells of a table have no children, so a valid parent has no rows.
        return parent.isValid() ? 0 : static_cast<int>(changes_.size());
    }
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const ChangeLine& change = changes_[static_cast<std::size_t>(index.row())];
        // Only the two value columns use the fixed-width font, and only for lines shown as hex;
        // class and property names keep the view's font.
        if (role == Qt::FontRole && change.AsHex && index.column() >= OriginalColumn) {
            QFont font = CourierFont();
            return font;
        }
        // The tooltip gets the same text as the cell, so a text cut off by a narrow column can
        // still be read whole.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        switch (index.column()) {
        case ClassColumn:
            return FromBytes(change.Class);
        case ItemColumn:
            return FromBytes(change.Item);
        case OriginalColumn:
            return FromBytes(change.Original);
        case CurrentColumn:
            return FromBytes(change.Current);
        default:
            return {};
        }
    }
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const titles[ColumnCount] = {"Class", "Property", "Original", "Current"};
        if (section == OriginalColumn && reference_) return QStringLiteral("Reference");
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section])
                                                     : QVariant();
    }
    // The title depends on reference_, so the view has to be told to ask for it again.
    void SetReference(bool reference) {
        reference_ = reference;
        emit headerDataChanged(Qt::Horizontal, OriginalColumn, OriginalColumn);
    }

    // The reset makes the view drop its selection and current cell, which is why ShowList sets the
    // current row only afterwards.
    void SetChanges(std::vector<ChangeLine> changes) {
        beginResetModel();
        changes_ = std::move(changes);
        endResetModel();
    }
    [[nodiscard]] const ChangeLine& At(int row) const {
        return changes_.at(static_cast<std::size_t>(row));
    }

private:
    std::vector<ChangeLine> changes_;
    bool reference_ = false; // the lines are differences from a reference
};

TChangesFrm::TChangesFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TChangesFrm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("ChangesFrm"));
    setSizeGripEnabled(true);
    SetMainField(ui_->ChangesList);
    model_ = new ChangeListModel(this);
    ui_->ChangesList->setModel(model_);
    ui_->ChangesList->verticalHeader()->hide();
    ui_->ChangesList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui_->ChangesList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui_->ChangesList->horizontalHeader()->setStretchLastSection(true);
    ui_->ChangesList->setColumnWidth(ChangeListModel::ClassColumn, 150);
    ui_->ChangesList->setColumnWidth(ChangeListModel::ItemColumn, 130);
    ui_->ChangesList->setColumnWidth(ChangeListModel::OriginalColumn, 160);
    ui_->ChangesList->installEventFilter(this);
    connect(ui_->CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->ChangesList, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { GoTo(index.row()); });
    // Stays hidden until SetReferenceChanges supplies a list. Without one, only the changes since
    // opening can be shown.
    ui_->ShowBox->hide();
    // Index 1 is the reference list and any other index the changes since opening;
    // ShowReferenceChanges sets the box by the same numbering.
    connect(ui_->ShowBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { ShowList(index == 1); });
}

TChangesFrm::~TChangesFrm() = default;

void TChangesFrm::SetChanges(std::vector<ChangeLine> changes) {
    changes_ = std::move(changes);
    ShowList(false);
}

void TChangesFrm::SetReferenceChanges(std::function<std::vector<ChangeLine>()> list,
                                      const QString& referenceName) {
    referenceList_ = std::move(list);
    referenceName_ = referenceName;
    ui_->ShowBox->setVisible(static_cast<bool>(referenceList_));
    // Going back from index 1 to 0 would otherwise run ShowList through the signal, and then again
    // by the call below.
    const QSignalBlocker quiet(ui_->ShowBox);
    ui_->ShowBox->setCurrentIndex(0);
    ShowList(false);
}

// Works through the combo box's signal, which comes only when the index changes; asking for the
// list already selected doesn't build it again. Without a reference list it falls back to index 0.
void TChangesFrm::ShowReferenceChanges(bool reference) {
    ui_->ShowBox->setCurrentIndex(reference && referenceList_ ? 1 : 0);
}

QString TChangesFrm::CountText() const {
    return ui_->CountLbl->text();
}

void TChangesFrm::ShowList(bool reference) {
    // A line chosen from the list shown before must not outlast it.
    chosen_.reset();
    reference = reference && referenceList_;
    // The reference list is made anew each time it is shown, while changes_ is copied, so that it
    // is still there when the user switches back.
    std::vector<ChangeLine> lines = reference ? referenceList_() : changes_;
    const std::size_t count = lines.size();
    model_->SetReference(reference);
    model_->SetChanges(std::move(lines));
    if (reference)
        ui_->CountLbl->setText(
            count == 0 ? QStringLiteral("The document is as the reference %1.").arg(referenceName_)
            : count == 1 ? QStringLiteral("1 difference from the reference %1:").arg(referenceName_)
                         : QStringLiteral("%1 differences from the reference %2:")
                               .arg(count)
                               .arg(referenceName_));
    else
        ui_->CountLbl->setText(
            count == 0   ? QStringLiteral("The document is as the file was opened.")
            : count == 1 ? QStringLiteral("1 change since the file was opened:")
                         : QStringLiteral("%1 changes since the file was opened:").arg(count));
    // Gives Enter a line to act on at once. An empty list has no current row, and GoTo turns down
    // the resulting -1.
    if (count > 0) ui_->ChangesList->setCurrentIndex(model_->index(0, 0));
    FitColumns();
}

void TChangesFrm::FitColumns() {
    // Whole texts, GUID references and paths into arrays among them: each column as wide as
    // its texts and title (the first thousand rows tell), the last one stretching, and the
    // dialog as wide as they need within its screen.
    QTableView& list = *ui_->ChangesList;
    const QAbstractItemView& view = list; // where the size hints are public
    int needed = 0;
    for (int column = 0; column < ChangeListModel::ColumnCount; ++column) {
        const int width = std::max(list.horizontalHeader()->sectionSizeHint(column),
                                   view.sizeHintForColumn(column));
        if (column + 1 < ChangeListModel::ColumnCount) list.setColumnWidth(column, width);
        needed += width;
    }
    const QMargins margins = layout()->contentsMargins();
    // Adds what surrounds the columns: the table's frame on both sides, room for the scroll bar
    // whether or not it shows, and the layout's margins.
    needed += 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width() +
              margins.left() + margins.right();
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().width() : needed;
    // Only ever widens the dialog. At 600 wide with 900 needed it becomes 900; with 1500 needed on
    // a screen offering 1200 it stops at 1200.
    if (width() < needed) resize(std::min(needed, room), height());
}

int TChangesFrm::RowCount() const {
    return model_->rowCount();
}

QString TChangesFrm::Text(int row, int column) const {
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

void TChangesFrm::GoTo(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    // Set before accept(), so the choice is already in place for whoever reacts to the dialog
    // closing.
    chosen_ = model_->At(row);
    accept();
}

// Sees the table's key presses before the table does. Returning true ends the handling of Enter
// here, so it neither reaches the table nor goes on to the dialog's default button.
bool TChangesFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->ChangesList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            GoTo(ui_->ChangesList->currentIndex().row());
            return true;
        }
    }
    return EditorDialog::eventFilter(watched, event);
}

} // namespace brenvik::ui
