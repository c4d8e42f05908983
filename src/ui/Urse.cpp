#include "ui/Urse.h"

#include "ui/command_guard.h"
#include "ui/qt_text.h"
#include "ui_Urse.h"
#include "values/lookup_files.h"

namespace brenvik::ui {

TRseFrm::TRseFrm(QWidget* parent, const StringList& skills)
    : EditorDialog(parent), ui_(std::make_unique<::Ui::TRseFrm>()), skills_(skills) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("RseFrm"));
    FixClientSize(size());
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->SkEd, &QSpinBox::valueChanged, this,
            [this] { RunCommand([this] { SkEdChange(); }); });
}

TRseFrm::~TRseFrm() = default;

void TRseFrm::SkEdChange() {
    ui_->SkLbl->setText(FromBytes(SkillName(skills_, ui_->SkEd->value())));
}

} // namespace brenvik::ui
