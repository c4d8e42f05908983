#include "ui/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

namespace brenvik::ui {

namespace {

// The window a box opens over, centred on it: the active one, else the editor's main window.
QWidget* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Right after a file dialog has closed no window is active yet.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QMainWindow*>(window)) return window;
    return nullptr;
}

// Besides the title, a title bar holds the window's icon and up to three buttons, each
// about as wide as the bar is high.
constexpr int TitleBarControls = 4;

// A message box sizes itself to its text and buttons, which for a short text leaves its
// title cut off: a spacer as wide as the title bar needs keeps it from getting narrower.
void KeepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int controls =
        TitleBarControls * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const QMargins margins = grid->contentsMargins();
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + controls -
                      margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

struct BoxButtons {
    QMessageBox::StandardButtons all;
    QMessageBox::StandardButton byDefault;
    QMessageBox::StandardButton escape = QMessageBox::NoButton; // NoButton: Qt's choice
};

QMessageBox::StandardButton RunBox(const QString& title, QMessageBox::Icon icon,
                                   const QString& text, const QString& detail,
                                   const BoxButtons& buttons) {
    QMessageBox box(icon, title, text, buttons.all, DialogParent());
    box.setDefaultButton(buttons.byDefault);
    if (buttons.escape != QMessageBox::NoButton) box.setEscapeButton(buttons.escape);
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        box.setInformativeText(detail);
        // A file name is shown as it is, never read as markup.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    KeepTitleWhole(box); // last: setting the texts lays the box out anew
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> RunFileDialog(QFileDialog& dialog) {
    dialog.setNameFilters(
        {QStringLiteral("Veldar template (*.tple)"), QStringLiteral("All files (*)")});
    dialog.selectNameFilter(QStringLiteral("Veldar template (*.tple)"));
    dialog.setDefaultSuffix(QString());
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString SaveChangesQuestion(const QString& fileName) {
    return QStringLiteral("Save changes to %1?").arg(QFileInfo(fileName).fileName());
}

QString DiscardChangesQuestion(const QString& fileName) {
    return QStringLiteral("Discard the changes to %1?").arg(QFileInfo(fileName).fileName());
}

QString TemplateFileFilters() {
    return QStringLiteral("Veldar template (*.tple);;All files (*)");
}

DialogPrompts::DialogPrompts(QString title) : title_(std::move(title)) {
}

void DialogPrompts::ShowMessage(const QString& text, const QString& detail) {
    RunBox(title_, QMessageBox::NoIcon, text, detail, {QMessageBox::Ok, QMessageBox::Ok});
}

void DialogPrompts::ShowError(const QString& text) {
    RunBox(title_, QMessageBox::Critical, text, QString(), {QMessageBox::Ok, QMessageBox::Ok});
}

void DialogPrompts::ShowWarning(const QString& text, const QString& detail) {
    RunBox(title_, QMessageBox::Warning, text, detail, {QMessageBox::Ok, QMessageBox::Ok});
}

bool DialogPrompts::Confirm(const QString& text, Answer defaultAnswer) {
    const auto byDefault = defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No;
    return RunBox(title_, QMessageBox::Question, text, QString(),
                  {QMessageBox::Yes | QMessageBox::No, byDefault}) == QMessageBox::Yes;
}

SaveChanges DialogPrompts::AskSaveChanges(const QString& fileName) {
    switch (RunBox(title_, QMessageBox::Question, SaveChangesQuestion(fileName), QString(),
                   {QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    QMessageBox::Save, QMessageBox::Cancel})) {
    case QMessageBox::Save:
        return SaveChanges::Save;
    case QMessageBox::Discard:
        return SaveChanges::Discard;
    default:
        return SaveChanges::Cancel;
    }
}

bool DialogPrompts::AskDiscardChanges(const QString& fileName) {
    return RunBox(title_, QMessageBox::Question, DiscardChangesQuestion(fileName), QString(),
                  {QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel,
                   QMessageBox::Cancel}) == QMessageBox::Discard;
}

std::optional<QString> DialogPrompts::OpenFileName(const QString& startFolder) {
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt would start in the folder its last dialog showed, which need not be ours.
    dialog.setDirectory(startFolder);
    return RunFileDialog(dialog);
}

std::optional<QString> DialogPrompts::SaveFileName(const QString& suggested) {
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile); // the folder must exist; Qt asks before replacing
    const QFileInfo suggestion(suggested);
    if (suggestion.isDir()) {
        dialog.setDirectory(suggested);
    } else if (!suggested.isEmpty()) {
        dialog.setDirectory(suggestion.absolutePath());
        dialog.selectFile(suggestion.fileName());
    }
    return RunFileDialog(dialog);
}

} // namespace brenvik::ui
