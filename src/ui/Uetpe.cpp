#include "ui/Uetpe.h"

#include "document/codecs.h"
#include "ui/anchors.h"
#include "ui/command_guard.h"
#include "ui/keys.h"
#include "ui/qt_text.h"
#include "ui_Uetpe.h"

#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace brenvik::ui {

namespace {

// The widest reference GUIDEd shows: a GUID and the largest index.
const char* const WidestReference = "{00112233-4455-6677-8899-AABBCCDDEEFF}:FFFFFFFF";

// The width a line edit needs to show text whole, worked out as the edit works out its own
// size hint: the text in the edit's font with the edit's 2 pixels on each side, the cursor,
// the glyphs' overhang and the text margins, inside the frame its style draws.
int WidthShowing(const QLineEdit& edit, const QString& text) {
    const QFontMetrics metrics = edit.fontMetrics();
    const QMargins margins = edit.textMargins();
    const int overhang =
        std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
    const int inner =
        metrics.horizontalAdvance(text) + 2 * 2 + 1 + overhang + margins.left() + margins.right();
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.state |= QStyle::State_Sunken;
    return edit.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), &edit)
        .width();
}

} // namespace

TEtpeFrm::TEtpeFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TEtpeFrm>()) {
    ui_->setupUi(this);
    SetMainField(ui_->GUIDEd);
    setObjectName(QStringLiteral("EtpeFrm"));
    (void)WidenToText({ui_->ActBox, ui_->OKBtn, ui_->CancelBtn});
    if (const int growth = WidenToText({ui_->Label1}); growth > 0)
        ui_->GUIDEd->setGeometry(ui_->GUIDEd->geometry().adjusted(growth, 0, 0, 0));
    // The field and the dialog widen until a whole reference shows; Cancel keeps its
    // distance to the right edge.
    if (const int growth =
            WidthShowing(*ui_->GUIDEd, QString::fromLatin1(WidestReference)) - ui_->GUIDEd->width();
        growth > 0) {
        ui_->GUIDEd->resize(ui_->GUIDEd->width() + growth, ui_->GUIDEd->height());
        ui_->CancelBtn->move(ui_->CancelBtn->x() + growth, ui_->CancelBtn->y());
        resize(width() + growth, height());
    }
    FixClientSize(size());
    connect(ui_->OKBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { OKBtnClick(); }); });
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

void TEtpeFrm::OKBtnClick() {
    // An empty text makes the reference inactive, and an inactive one keeps no GUID: only an
    // active reference's text becomes bytes.
    if (IsActive() && !GuidText().isEmpty()) {
        const QString field = QStringLiteral("GUID");
        try {
            (void)ParseGuidRefText(TypedBytes(GuidText(), field), ToBytes(field));
        } catch (...) {
            ui_->GUIDEd->setFocus(Qt::OtherFocusReason);
            throw;
        }
    }
    accept();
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
