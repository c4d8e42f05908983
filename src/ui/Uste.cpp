/*
 * Edits a string table as a working copy: SetStrings fills StList, the handlers change its items,
 * and Strings reads them back for the caller to take after OK. The list widget is the only store,
 * so Cancel needs no undoing as long as the caller ignores Strings then. StEd is a scratch field:
 * its text reaches the list only through ChangeBtnClick, and OK does not pick it up.
 */
#include "ui/Uste.h"

#include "ui/anchors.h"
#include "ui/command_guard.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui_Uste.h"

#include <QKeyEvent>

namespace brenvik::ui {

TSteFrm::TSteFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TSteFrm>()) {
    ui_->setupUi(this);
    SetMainField(ui_->StList);
    setObjectName(QStringLiteral("SteFrm"));
    setSizeGripEnabled(true);
    // "Change" keeps its right edge and takes what it needs from the edit box.
    if (const int growth = WidenToText({ui_->ChangeBtn}); growth > 0) {
        // The button has grown to the right, so moving it left by the same amount restores its
        // right edge: at x 300 with a growth of 10 it goes to 290, and the edit box gives up 10
        // pixels.
        ui_->ChangeBtn->move(ui_->ChangeBtn->x() - growth, ui_->ChangeBtn->y());
        ui_->StEd->resize(ui_->StEd->width() - growth, ui_->StEd->height());
    }
    (void)WidenToText({ui_->AddBtn, ui_->DelBtn, ui_->OKBtn, ui_->CancelBtn});
    // Made after the captions are fitted, so the anchors start from the final geometry.
    auto* anchors = new Anchors(this, size());
    anchors->Add(ui_->StList, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors->Add(ui_->StEd, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors->Add(ui_->ChangeBtn, Qt::RightEdge | Qt::BottomEdge);
    anchors->Add(ui_->AddBtn, Qt::LeftEdge | Qt::BottomEdge);
    anchors->Add(ui_->DelBtn, Qt::RightEdge | Qt::BottomEdge);
    anchors->Add(ui_->OKBtn, Qt::LeftEdge | Qt::BottomEdge);
    anchors->Add(ui_->CancelBtn, Qt::RightEdge | Qt::BottomEdge);

    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->AddBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { AddBtnClick(); }); });
    connect(ui_->DelBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { DelBtnClick(); }); });
    connect(ui_->ChangeBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { ChangeBtnClick(); }); });
    connect(ui_->StList, &QListWidget::itemSelectionChanged, this,
            [this] { RunCommand(prompts_, [this] { StListClick(); }); });
    ui_->StList->installEventFilter(this);
}

TSteFrm::~TSteFrm() = default;

void TSteFrm::SetStrings(const StringList& strings, int selected) {
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(strings.size()));
    for (const std::string& text : strings)
        entries.append(FromBytes(text));
    {
        // Refilling and selecting can raise itemSelectionChanged on a half-built list; with the
        // signals blocked, StEd is updated once, below.
        const QSignalBlocker blocker(ui_->StList);
        ui_->StList->clear();
        ui_->StList->addItems(entries);
        if (selected >= 0 && selected < ui_->StList->count())
            ui_->StList->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
        else
            ui_->StList->clearSelection();
    }
    // Called directly because the signal was blocked. It also runs when nothing is selected, so
    // StEd does not keep a text from an earlier list.
    StListClick();
}

StringList TSteFrm::Strings() const {
    StringList strings;
    strings.reserve(static_cast<std::size_t>(ui_->StList->count()));
    for (int i = 0; i < ui_->StList->count(); ++i)
        strings.push_back(ToBytes(ui_->StList->item(i)->text()));
    return strings;
}

// Goes by the selection and not by the current row, since a list widget can have a current row
// while nothing is selected.
int TSteFrm::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ui_->StList->selectedItems();
    return selected.isEmpty() ? -1 : ui_->StList->row(selected.constFirst());
}

// Overwrites StEd, so a typed text that was not applied with Change is lost when the selection
// moves.
void TSteFrm::StListClick() {
    const int selected = SelectedIndex();
    ui_->StEd->setText(selected < 0 ? QString() : ui_->StList->item(selected)->text());
}

// The new entry is not selected here, so Change still applies to the entry selected before.
void TSteFrm::AddBtnClick() {
    ui_->StList->addItem(QStringLiteral("(new string)"));
}

namespace {

// Only 1 takes the singular: "1 class", but "3 classes".
QString Count(std::uint64_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

} // namespace

QString DeleteLastQuestion(std::size_t index, const QString& text,
                           const std::optional<StringUsage>& usage) {
    // The number goes in first and the text last, so a "%1" inside the text is not taken for a
    // placeholder.
    QString question = QStringLiteral("Delete the last string, %1 \"%2\"?").arg(index).arg(text);
    // Unknown usage and no usage are different answers: the first asks the bare question, the
    // second says that nothing uses the string. One class name and two values would read "the name
    // of 1 class, the value of 2 properties".
    if (!usage) return question;
    if (usage->Total() == 0) return question + QStringLiteral("\nNothing in the template uses it.");
    QStringList uses;
    if (usage->ClassNames > 0)
        uses << QStringLiteral("the name of ") + Count(usage->ClassNames, "class", "classes");
    if (usage->PropertyNames > 0)
        uses << QStringLiteral("the name of ") +
                    Count(usage->PropertyNames, "property", "properties");
    if (usage->TypeNames > 0)
        uses << QStringLiteral("the type of ") + Count(usage->TypeNames, "property", "properties");
    if (usage->Values > 0)
        uses << QStringLiteral("the value of ") + Count(usage->Values, "property", "properties");
    return question + QStringLiteral("\nIt is still in use, as ") +
           uses.join(QStringLiteral(", ")) +
           QStringLiteral(": they would name a string that no longer exists. Delete it anyway?");
}

// Removes the last entry whatever is selected, because taking one from the middle would shift the
// index of those after it.
void TSteFrm::DelBtnClick() {
    const int count = ui_->StList->count();
    if (count == 0) return;
    const auto index = static_cast<std::size_t>(count - 1);
    // Without a counter the usage is unknown, which is treated like unused when the answer passed
    // to Confirm is chosen.
    const std::optional<StringUsage> usage = usage_ ? usage_(index) : std::nullopt;
    const bool used = usage && usage->Total() > 0;
    if (!prompts_.Confirm(DeleteLastQuestion(index, ui_->StList->item(count - 1)->text(), usage),
                          used ? Answer::No : Answer::Yes))
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ui_->StList->takeItem(count - 1);
}

void TSteFrm::ChangeBtnClick() {
    const int selected = SelectedIndex();
    if (selected < 0) return;
    // Taken exactly or not at all: a character a template cannot hold is refused here.
    (void)TypedBytes(ui_->StEd->text(), QStringLiteral("String %1").arg(selected));
    // Reached only if TypedBytes did not throw. Its bytes are dropped, as Strings converts the
    // item's text again later.
    ui_->StList->item(selected)->setText(ui_->StEd->text());
}

// The filter sees the key before the list does, so StListClick works with the selection as it was
// until then; if the key moves it, itemSelectionChanged updates StEd again. The event is passed on
// in either case, so the list still handles it.
bool TSteFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->StList && event->type() == QEvent::KeyPress &&
        IsCharacterKey(*static_cast<QKeyEvent*>(event)) &&
        !IsEnterKey(*static_cast<QKeyEvent*>(event)))
        RunCommand(prompts_, [this] { StListClick(); });
    return EditorDialog::eventFilter(watched, event);
}

} // namespace brenvik::ui
