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
        ui_->ChangeBtn->move(ui_->ChangeBtn->x() - growth, ui_->ChangeBtn->y());
        ui_->StEd->resize(ui_->StEd->width() - growth, ui_->StEd->height());
    }
    (void)WidenToText({ui_->AddBtn, ui_->DelBtn, ui_->OKBtn, ui_->CancelBtn});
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
        const QSignalBlocker blocker(ui_->StList);
        ui_->StList->clear();
        ui_->StList->addItems(entries);
        if (selected >= 0 && selected < ui_->StList->count())
            ui_->StList->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
        else
            ui_->StList->clearSelection();
    }
    StListClick();
}

StringList TSteFrm::Strings() const {
    StringList strings;
    strings.reserve(static_cast<std::size_t>(ui_->StList->count()));
    for (int i = 0; i < ui_->StList->count(); ++i)
        strings.push_back(ToBytes(ui_->StList->item(i)->text()));
    return strings;
}

int TSteFrm::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ui_->StList->selectedItems();
    return selected.isEmpty() ? -1 : ui_->StList->row(selected.constFirst());
}

void TSteFrm::StListClick() {
    const int selected = SelectedIndex();
    ui_->StEd->setText(selected < 0 ? QString() : ui_->StList->item(selected)->text());
}

void TSteFrm::AddBtnClick() {
    ui_->StList->addItem(QStringLiteral("(new string)"));
}

void TSteFrm::DelBtnClick() {
    const int count = ui_->StList->count();
    if (count == 0 || !prompts_.Confirm(QStringLiteral("Are you sure?"), Answer::Yes)) return;
    delete ui_->StList->takeItem(count - 1);
}

void TSteFrm::ChangeBtnClick() {
    const int selected = SelectedIndex();
    if (selected < 0) return;
    ui_->StList->item(selected)->setText(ui_->StEd->text());
}

bool TSteFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->StList && event->type() == QEvent::KeyPress &&
        IsCharacterKey(*static_cast<QKeyEvent*>(event)) &&
        !IsEnterKey(*static_cast<QKeyEvent*>(event)))
        RunCommand(prompts_, [this] { StListClick(); });
    return EditorDialog::eventFilter(watched, event);
}

} // namespace brenvik::ui
