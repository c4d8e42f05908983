/*
 * Lets the user edit bytes as hex text: the caller fills the field, and OK parses it through
 * TypedHexBytes and closes the dialog only if that succeeds.
 */
#include "ui/UHex.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "ui/anchors.h"
#include "ui/command_guard.h"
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
    // OKBtnClick rethrows when the text is refused, and an exception must not leave a Qt slot, so
    // the click goes through RunCommand.
    connect(ui_->OKBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { OKBtnClick(); }); });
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

void THexFrm::OKBtnClick() {
    try {
        // A throw comes before the assignment, so bytes_ keeps its earlier content.
        bytes_ = TypedHexBytes(HexText());
    } catch (...) {
        ui_->HexEd->setFocus(Qt::OtherFocusReason);
        throw;
    }
    accept();
}

Bytes TypedHexBytes(const QString& text) {
    // Hex text is ASCII: a character beyond it is named here as typed, before the core's
    // check, which sees single bytes only.
    qsizetype position = 0;
    // Walks whole code points, so a character that takes two UTF-16 units counts once. Spaces and
    // line breaks count too: in "AB é" the é is at position 4.
    for (const char32_t code : text.toUcs4()) {
        ++position;
        if (code < 0x80) continue;
        const QByteArray message = QStringLiteral("'%1' at position %2 is not a hex digit")
                                       .arg(QString::fromUcs4(&code, 1))
                                       .arg(position)
                                       .toUtf8();
        throw ConversionError(
            std::string(message.constData(), static_cast<std::size_t>(message.size())),
            MessageEncoding::Utf8);
    }
    // Only ASCII is left here; a wrong ASCII character or an odd number of digits is for
    // ParseHexText to refuse.
    return ParseHexText(ToBytes(text));
}

} // namespace brenvik::ui
