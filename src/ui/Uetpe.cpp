#include "ui/Uetpe.h"

#include "ui/anchors.h"
#include "ui/command_guard.h"
#include "ui/keys.h"
#include "ui_Uetpe.h"

namespace brenvik::ui {

TEtpeFrm::TEtpeFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TEtpeFrm>()) {
    ui_->setupUi(this);
    SetMainField(ui_->GUIDEd);
    setObjectName(QStringLiteral("EtpeFrm"));
    (void)WidenToText({ui_->ActBox, ui_->OKBtn, ui_->CancelBtn});
    if (const int growth = WidenToText({ui_->Label1}); growth > 0)
        ui_->GUIDEd->setGeometry(ui_->GUIDEd->geometry().adjusted(growth, 0, 0, 0));
    FixClientSize(size());
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->ActBox, &QCheckBox::toggled, this,
            [this] { RunCommand(prompts_, [this] { ActBoxClick(); }); });
    ui_->ActBox->installEventFilter(this);
}

TEtpeFrm::~TEtpeFrm() = default;

void TEtpeFrm::SetReference(const QString& guidText, bool active) {
    ui_->GUIDEd->setText(guidText);
    {
        const QSignalBlocker blocker(ui_->ActBox);
        ui_->ActBox->setChecked(active);
    }
    ActBoxClick(); // the Active rule holds whether or not the tick changed
}

QString TEtpeFrm::GuidText() const {
    return ui_->GUIDEd->text();
}

bool TEtpeFrm::IsActive() const {
    return ui_->ActBox->isChecked();
}

void TEtpeFrm::SetActive(bool active) {
    ui_->ActBox->setChecked(active);
}

void TEtpeFrm::ActBoxClick() {
    ui_->GUIDEd->setEnabled(ui_->ActBox->isChecked());
}

bool TEtpeFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->ActBox && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (IsCharacterKey(key) && !IsEnterKey(key))
            RunCommand(prompts_, [this] { ActBoxClick(); });
    }
    return EditorDialog::eventFilter(watched, event);
}

} // namespace brenvik::ui
