#include "ui/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>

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

QMessageBox::StandardButton RunBox(QMessageBox::Icon icon, const QString& text,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromLatin1(AppTitle), text, buttons, DialogParent());
    box.setDefaultButton(defaultButton);
    box.setTextFormat(Qt::PlainText);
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

QString TemplateFileFilters() {
    return QStringLiteral("Veldar template (*.tple);;All files (*)");
}

void DialogPrompts::ShowMessage(const QString& text) {
    RunBox(QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogPrompts::ShowError(const QString& text) {
    RunBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool DialogPrompts::Confirm(const QString& text) {
    return RunBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> DialogPrompts::OpenFileName() {
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog);
}

std::optional<QString> DialogPrompts::SaveFileName(const QString& suggested) {
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile); // the folder must exist; Qt asks before replacing
    if (!suggested.isEmpty()) dialog.selectFile(suggested);
    return RunFileDialog(dialog);
}

} // namespace brenvik::ui
