/*
 * Previews what one expression would do to a list of search hits and lets the dialog close with OK
 * only when it can be applied. SetResults supplies the document and the hits; from then on each
 * change of the text or the check box runs Preview, which builds plan_ and the texts shown. The
 * document itself is not written here: the accepted plan is what the caller reads back.
 */
#include "ui/USetValues.h"

#include "document/errors.h"
#include "document/text.h"
#include "ui/qt_text.h"
#include "ui_USetValues.h"

#include <QLocale>
#include <QPushButton>

namespace brenvik::ui {

namespace {

// At most this many refusals are listed; the count says how many there are.
constexpr std::size_t ListedRefusals = 200;

// Puts the number, written as the user's locale does, before the singular for exactly 1 and the
// plural otherwise, 0 included.
QString Count(std::size_t n, const char* one, const char* many) {
    return QLocale().toString(static_cast<qulonglong>(n)) + QLatin1Char(' ') +
           QString::fromLatin1(n == 1 ? one : many);
}

} // namespace

TSetValuesFrm::TSetValuesFrm(QWidget* parent, Prompts& prompts)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TSetValuesFrm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("SetValuesFrm"));
    setSizeGripEnabled(true);
    SetMainField(ui_->ExprEd);
    connect(ui_->ExprEd, &QLineEdit::textChanged, this, &TSetValuesFrm::Preview);
    connect(ui_->SelectedBox, &QCheckBox::toggled, this, &TSetValuesFrm::Preview);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &TSetValuesFrm::OKBtnClick);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TSetValuesFrm::~TSetValuesFrm() = default;

void TSetValuesFrm::SetResults(const TemplateDocument& doc, std::vector<SearchHit> all,
                               std::vector<SearchHit> selected, const ValueContext& context) {
    doc_ = &doc;
    all_ = std::move(all);
    selected_ = std::move(selected);
    context_ = context;
    ui_->ScopeLbl->setText(QStringLiteral("Set the values of the %1 listed:")
                               .arg(Count(all_.size(), "result", "results")));
    ui_->SelectedBox->setText(
        QStringLiteral("Only the %1 selected").arg(Count(selected_.size(), "result", "results")));
    ui_->SelectedBox->setEnabled(!selected_.empty());
    // Ticked only from two selected hits up: with 1 of 40 selected the expression starts out on
    // all 40.
    ui_->SelectedBox->setChecked(selected_.size() > 1);
    // Called outright because setChecked emits toggled only when the tick changes.
    Preview();
}

QString TSetValuesFrm::ExpressionText() const {
    return ui_->ExprEd->text();
}

QLineEdit& TSetValuesFrm::ExpressionField() {
    return *ui_->ExprEd;
}

QCheckBox& TSetValuesFrm::SelectedBox() {
    return *ui_->SelectedBox;
}

QString TSetValuesFrm::PreviewText() const {
    return ui_->PreviewLbl->text();
}

QString TSetValuesFrm::RefusalsText() const {
    return ui_->RefusalsEd->toPlainText();
}

void TSetValuesFrm::Preview() {
    // Everything is reset first, so each early return below leaves an empty plan and OK disabled.
    planned_ = false;
    plan_ = {};
    ui_->RefusalsEd->clear();
    ui_->OKBtn->setEnabled(false);
    if (doc_ == nullptr) return;
    std::string expression;
    if (ui_->ExprEd->text().isEmpty()) {
        ui_->PreviewLbl->setText(QStringLiteral("Type an expression."));
        return;
    }
    // A true result means the text could not be converted.
    if (TryUtf8ToCp1252(ui_->ExprEd->text().toStdString(), expression, NonUtf8Bytes::Kept)) {
        ui_->PreviewLbl->setText(
            QStringLiteral("The expression holds a character a template cannot hold."));
        return;
    }
    try {
        const SetExpression parsed = ParseSetExpression(expression);
        // A tick with nothing selected falls back to all the hits.
        const bool selected = ui_->SelectedBox->isChecked() && !selected_.empty();
        plan_ = PlanValueSetting(*doc_, selected ? selected_ : all_, parsed, context_);
    } catch (const Error& error) {
        ui_->PreviewLbl->setText(FromBytes(error.what()));
        return;
    }
    planned_ = true;
    // With 12 changes, 3 unchanged and 1 class name this reads: 12 values change, 3 are so
    // already; skipped: 1 class name.
    QString text = Count(plan_.Changes.size(), "value changes", "values change");
    if (plan_.Unchanged > 0)
        text += QStringLiteral(", ") + Count(plan_.Unchanged, "is", "are") +
                QStringLiteral(" so already");
    QStringList skipped;
    if (plan_.ClassNames > 0) skipped << Count(plan_.ClassNames, "class name", "class names");
    if (plan_.OtherTypes > 0)
        skipped << Count(plan_.OtherTypes, "value of another type", "values of other types");
    if (!skipped.isEmpty())
        text += QStringLiteral("; skipped: ") + skipped.join(QStringLiteral(", "));
    text += QLatin1Char('.');
    if (plan_.Refused())
        text = Count(plan_.Refusals.size(), "value refuses", "values refuse") +
               QStringLiteral(" the expression, so nothing would change:");
    ui_->PreviewLbl->setText(text);
    QStringList refusals;
    for (std::size_t k = 0; k < plan_.Refusals.size() && k < ListedRefusals; ++k)
        refusals << FromBytes(plan_.Refusals[k]);
    // Of 250 refusals 200 are listed and the last line says 50 more; exactly 200 get no such line.
    if (plan_.Refusals.size() > ListedRefusals)
        refusals << QStringLiteral("... and %1 more").arg(plan_.Refusals.size() - ListedRefusals);
    ui_->RefusalsEd->setPlainText(refusals.join(QLatin1Char('\n')));
    ui_->OKBtn->setEnabled(!plan_.Refused() && !plan_.Changes.empty());
}

void TSetValuesFrm::OKBtnClick() {
    // After an input that gave no plan this tries once more, then tests again what enables the
    // button, so accept() is reached only with a plan that changes something and is not refused.
    if (!planned_) Preview();
    if (!planned_ || plan_.Refused() || plan_.Changes.empty()) return;
    accept();
}

} // namespace brenvik::ui
