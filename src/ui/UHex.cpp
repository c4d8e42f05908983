#include "ui/UHex.h"

#include "ui/anchors.h"
#include "ui/qt_text.h"
#include "ui_UHex.h"

namespace brenvik::ui {

THexFrm::THexFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::THexFrm>()) {
    ui_->setupUi(this);
    SetMainField(ui_->HexEd);
    setObjectName(QStringLiteral("HexFrm"));
    setSizeGripEnabled(true);
    auto* anchors = new Anchors(this, size());
    anchors->Add(ui_->HexEd, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors->Add(ui_->OKBtn, Qt::LeftEdge | Qt::BottomEdge);
    anchors->Add(ui_->CancelBtn, Qt::RightEdge | Qt::BottomEdge);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

THexFrm::~THexFrm() = default;

void THexFrm::FormCreate() {
    ui_->HexEd->setFont(CourierFont());
}

void THexFrm::SetHexText(const QString& text) {
    ui_->HexEd->setPlainText(text);
}

QString THexFrm::HexText() const {
    return ui_->HexEd->toPlainText();
}

} // namespace brenvik::ui
