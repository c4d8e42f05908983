// The main window's file commands: Open..., Save and Save as...

#include "document/template_file.h"
#include "ui/UMain.h"
#include "ui/busy_cursor.h"
#include "ui/class_list_model.h"
#include "ui/editor_context.h"
#include "ui/key_value_grid.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui_UMain.h"

#include "ui/command_guard.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace brenvik::ui {

// Shows the read as it goes: a stopped read leaves the window as far as it got. The class
// list shows the classes named so far once the read has put its document in place
// (ShowClassesRead), however the read ends.
class TMainFrm::ReadProgress : public ReadObserver {
public:
    explicit ReadProgress(TMainFrm& window) : window_(window) {}

    void DocumentDiscarded() override {
        Ui::TMainFrm& ui = *window_.ui_;
        ui.Save1->setEnabled(false);
        ui.Saveas1->setEnabled(false);
        discarded_ = true;
        window_.classes_->ShowClasses(0);
        ui.VLE->Clear();
        window_.state_.CurrentClass = -1;
    }

    void HeaderGuidsRead(const std::string& guid1, const std::string& guid2) override {
        window_.ui_->G1Ed->setText(FromBytes(guid1));
        window_.ui_->G2Ed->setText(FromBytes(guid2));
    }

    void ClassNameRead(const std::string&) override { ++classesNamed_; }

    void ReadCompleted(const std::string& path) override {
        Ui::TMainFrm& ui = *window_.ui_;
        ShowClassesRead();
        const QString fullPath = FromPath(path);
        window_.setWindowTitle(QStringLiteral("Brenvik - ") + QFileInfo(fullPath).fileName());
        window_.state_.FileName = path;
        window_.state_.CurrentClass = -1;
        ui.Save1->setEnabled(true);
        ui.Saveas1->setEnabled(true);
        ui.Strings1->setEnabled(true);
    }

    // Once the read has ended (its document is then the window's): the classes it named.
    // Nothing when the read did not get past the header checks.
    void ShowClassesRead() {
        if (discarded_) window_.classes_->ShowClasses(classesNamed_);
        discarded_ = false;
    }

private:
    TMainFrm& window_;
    bool discarded_ = false;
    int classesNamed_ = 0;
};

namespace {
// What the user is told once when a read stops at a class without its end marker.
QString StoppedReadMessage(std::int64_t offset) {
    return QStringLiteral("Reading stopped at offset %1: a class does not end with its end "
                          "marker. The classes read so far are shown; the file cannot be saved.")
        .arg(offset);
}
} // namespace

QString TMainFrm::DialogFolder() const {
    if (!state_.FileName.empty()) return QFileInfo(FromPath(state_.FileName)).absolutePath();
    if (!lastFolder_.isEmpty()) return lastFolder_;
    return QDir::currentPath();
}

void TMainFrm::Open1Click() {
    const std::optional<QString> path = prompts_.OpenFileName(DialogFolder());
    if (!path) return;
    OpenFile(*path);
}

void TMainFrm::OpenFile(const QString& path) {
    ReadProgress progress(*this);
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    ReadResult result;
    {
        const BusyCursor busy;
        try {
            result = ReadTemplate(doc_, ToPath(fullPath).string(), progress);
        } catch (...) {
            progress.ShowClassesRead(); // a failed read leaves what it read in place
            throw;
        }
        progress.ShowClassesRead();
    }
    lastFolder_ = QFileInfo(fullPath).absolutePath();
    switch (result.Outcome) {
    case ReadOutcome::Refused:
        prompts_.ShowMessage(FromMessage(result.Message), fullPath);
        break;
    case ReadOutcome::Stopped:
        prompts_.ShowMessage(StoppedReadMessage(result.StopOffset));
        break;
    case ReadOutcome::Completed:
        break;
    }
}

void TMainFrm::OpenFileGuarded(const QString& path) {
    RunCommand(prompts_, [&] { OpenFile(path); });
}

namespace {
// The one local file a drag carries, or nothing.
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
    return urls.first().toLocalFile();
}
} // namespace

void TMainFrm::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TMainFrm::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = DroppedFile(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // Opened once the drop is over: a message box must not open while the drag is still
    // under way in the program it came from.
    QTimer::singleShot(0, this, [this, file = *path] { OpenFileGuarded(file); });
}

void TMainFrm::Save1Click() {
    CommitGrid();
    doc_.HeaderGuid1 = ToBytes(ui_->G1Ed->text());
    doc_.HeaderGuid2 = ToBytes(ui_->G2Ed->text());
    const BusyCursor busy;
    WriteTemplate(doc_, state_.FileName);
}

namespace {
// The name without its extension: the last "." and everything after it.
QString WithoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}
} // namespace

void TMainFrm::Saveas1Click() {
    const std::optional<QString> path =
        prompts_.SaveFileName(state_.FileName.empty() ? DialogFolder() : FromPath(state_.FileName));
    if (!path) return;
    const QString oldName = QFileInfo(FromPath(state_.FileName)).fileName();
    state_.FileName = ToPath(*path).string();
    lastFolder_ = QFileInfo(*path).absolutePath();
    const QString newName = QFileInfo(*path).fileName();
    setWindowTitle(QStringLiteral("Brenvik - ") + newName);
    RenameFirstString(oldName, newName);
    RenameFirstString(WithoutExtension(oldName), WithoutExtension(newName));
    Save1Click();
}

void TMainFrm::RenameFirstString(const QString& oldName, const QString& newName) {
    // A name that is all extension (".tple") leaves nothing to look for; an empty entry of
    // the table is not the file's name.
    if (oldName.isEmpty()) return;
    const int index = IndexOfText(doc_.StringTable, ToBytes(oldName));
    if (index >= 0) doc_.StringTable[static_cast<std::size_t>(index)] = ToBytes(newName);
}

} // namespace brenvik::ui
