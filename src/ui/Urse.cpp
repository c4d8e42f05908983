/*
 * Shows a required value beside a skill number and puts the skill's name next to that number
 * whenever it changes. The names are looked up in a list held by reference, so that list has to
 * outlive the dialog.
 */
#include "ui/Urse.h"

#include "ui/anchors.h"
#include "ui/command_guard.h"
#include "ui/qt_text.h"
#include "ui_Urse.h"
#include "values/lookup_files.h"

namespace brenvik::ui {

TRseFrm::TRseFrm(QWidget* parent, Prompts& prompts, const StringList& skills)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TRseFrm>()), skills_(skills) {
    ui_->setupUi(this);
    SetMainField(ui_->ReqEd);
    setObjectName(QStringLiteral("RseFrm"));
    // Wider captions push the fields to their right, which keep their right edges.
    if (const int growth = WidenToText({ui_->Label1, ui_->Label2}); growth > 0) {
        // Only the left edge moves: with a growth of 10, a field starts 10 pixels further right
        // and is 10 narrower.
        for (QWidget* field :
             {static_cast<QWidget*>(ui_->ReqEd), static_cast<QWidget*>(ui_->SkLbl)})
            field->setGeometry(field->geometry().adjusted(growth, 0, 0, 0));
        ui_->SkEd->move(ui_->SkEd->x() + growth, ui_->SkEd->y());
    }
    (void)WidenToText({ui_->OKBtn, ui_->CancelBtn});
    FixClientSize(size());
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after setupUi, so the form's initial number triggers no lookup.
    connect(ui_->SkEd, &QSpinBox::valueChanged, this,
            [this] { RunCommand(prompts_, [this] { SkEdChange(); }); });
}

TRseFrm::~TRseFrm() = default;

void TRseFrm::SkEdChange() {
    ui_->SkLbl->setText(FromBytes(SkillName(skills_, ui_->SkEd->value())));
}

} // namespace brenvik::ui
