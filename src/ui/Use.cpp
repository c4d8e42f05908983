/*
 * Fills a combo box from the caller's string table and reports the picked position. SetStrings
 * must come first, since it stores the pointer to that table, which has to stay alive while the
 * dialog uses it. The edit button hands a copy's worth of work to the shared string editor; on OK
 * the result goes straight into the caller's table, so it stays there even if this dialog is then
 * cancelled.
 */
#include "ui/Use.h"

#include "ui/Uste.h"
#include "ui/anchors.h"
#include "ui/command_guard.h"
#include "ui/qt_text.h"
#include "ui_Use.h"

namespace brenvik::ui {

TSeFrm::TSeFrm(QWidget* parent, Prompts& prompts, TSteFrm& stringEditor)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TSeFrm>()),
      stringEditor_(stringEditor) {
    ui_->setupUi(this);
    SetMainField(ui_->SeBox);
    setObjectName(QStringLiteral("SeFrm"));
    // A caption that needs more room widens the dialog by as much.
    if (const int growth = WidenToText({ui_->OKBtn, ui_->SeBtn}); growth > 0) {
        // Left to right, since each step reads the geometry just set. right() is the last pixel
        // inside: an OK button at x 8, 75 wide, has right() 82, so the next starts at 90.
        ui_->SeBtn->move(ui_->OKBtn->geometry().right() + 8, ui_->SeBtn->y());
        ui_->CancelBtn->move(ui_->SeBtn->geometry().right() + 8, ui_->CancelBtn->y());
        resize(ui_->CancelBtn->geometry().right() + 9, height());
        ui_->SeBox->resize(width() - 16, ui_->SeBox->height());
    }
    (void)WidenToText({ui_->CancelBtn});
    FixClientSize(size());
    // A caption naming a long property widens the dialog: the list follows.
    auto* anchors = new Anchors(this, size());
    anchors->Add(ui_->SeBox, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    for (QWidget* button : {static_cast<QWidget*>(ui_->OKBtn), static_cast<QWidget*>(ui_->SeBtn),
                            static_cast<QWidget*>(ui_->CancelBtn)})
        anchors->Add(button, Qt::LeftEdge | Qt::TopEdge);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->SeBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { SeBtnClick(); }); });
}

// Defined here because unique_ptr needs the complete form type to delete it.
TSeFrm::~TSeFrm() = default;

void TSeFrm::SetStrings(StringList& stringTable, int selected) {
    stringTable_ = &stringTable;
    FillBox(selected);
}

int TSeFrm::SelectedIndex() const {
    return ui_->SeBox->currentIndex();
}

void TSeFrm::FillBox(int selected) {
    ui_->SeBox->clear();
    if (stringTable_) {
        QStringList entries;
        entries.reserve(static_cast<qsizetype>(stringTable_->size()));
        for (const std::string& text : *stringTable_)
            entries.append(FromBytes(text));
        ui_->SeBox->addItems(entries);
    }
    // Set even for no selection, because a combo box filled from empty selects its first entry by
    // itself.
    ui_->SeBox->setCurrentIndex(selected >= 0 && selected < ui_->SeBox->count() ? selected : -1);
}

void TSeFrm::SeBtnClick() {
    if (!stringTable_) return;
    stringEditor_.SetStrings(*stringTable_, SelectedIndex());
    if (stringEditor_.exec() != QDialog::Accepted) return;
    *stringTable_ = stringEditor_.Strings();
    FillBox(stringEditor_.SelectedIndex());
}

} // namespace brenvik::ui
