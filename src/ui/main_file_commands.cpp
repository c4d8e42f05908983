// The main window's file commands: Open..., Save and Save as..., and the question about
// unsaved changes before the document goes.

#include "document/template_file.h"
#include "ui/UMain.h"
#include "ui/busy_cursor.h"
#include "ui/class_list_model.h"
#include "ui/editor_context.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui_UMain.h"

#include "ui/command_guard.h"

#include <QCloseEvent>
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

    void ReadCompleted(const std::string&) override {
        Ui::TMainFrm& ui = *window_.ui_;
        ShowClassesRead();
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
    if (!session_.FileName().empty())
        return QFileInfo(FromPath(session_.FileName())).absolutePath();
    if (!lastFolder_.isEmpty()) return lastFolder_;
    return QDir::currentPath();
}

void TMainFrm::Open1Click() {
    const std::optional<QString> path = prompts_.OpenFileName(DialogFolder());
    if (!path) return;
    OpenFile(*path);
}

void TMainFrm::OpenFile(const QString& path) {
    if (!MayDiscardDocument()) return;
    // No search may look at a document while it is being refilled.
    findBar_->DocumentReplaced();
    struct SearchAgain {
        TFindBar& bar;
        ~SearchAgain() { bar.DocumentReady(); }
    } searchAgain{*findBar_};
    ReadProgress progress(*this);
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    ReadResult result;
    {
        const BusyCursor busy;
        try {
            result = session_.Open(ToPath(fullPath).string(), progress);
        } catch (...) {
            progress.ShowClassesRead(); // a failed read leaves what it read in place
            throw;
        }
        progress.ShowClassesRead();
    }
    ShowGuidFields();
    lastFolder_ = QFileInfo(fullPath).absolutePath();
    switch (result.Outcome) {
    case ReadOutcome::Refused:
        prompts_.ShowMessage(FromMessage(result.Message), fullPath);
        break;
    case ReadOutcome::Stopped:
        prompts_.ShowWarning(StoppedReadMessage(result.StopOffset));
        break;
    case ReadOutcome::Completed:
        break;
    }
}

void TMainFrm::OpenFileGuarded(const QString& path) {
    RunGuarded([&] { OpenFile(path); });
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
    // A document no file holds yet (a merge) is saved as a new file.
    if (session_.FileName().empty() && session_.CanSaveAs()) return Saveas1Click();
    CommitPendingEdits();
    const BusyCursor busy;
    session_.Save();
}

void TMainFrm::Saveas1Click() {
    const QString fileName = FromPath(session_.FileName());
    const std::optional<QString> path =
        prompts_.SaveFileName(fileName.isEmpty() ? DialogFolder() : fileName);
    if (!path) return;
    CommitPendingEdits();
    const BusyCursor busy;
    // The file name, the title and the renamed strings follow only a write that succeeded.
    session_.SaveAs(ToPath(*path).string());
    lastFolder_ = QFileInfo(*path).absolutePath();
}

bool TMainFrm::MayDiscardDocument() {
    if (session_.ShownFile().empty() || !IsModified()) return true;
    const QString name = QFileInfo(FromPath(session_.ShownFile())).fileName();
    // Offering Save for a document no save can write would only lead to its refusal.
    if (!session_.CanBeSaved()) return prompts_.AskDiscardChanges(name);
    switch (prompts_.AskSaveChanges(name)) {
    case SaveChanges::Save:
        // A Save as whose file dialog was cancelled saved nothing: the document stays.
        return RunGuarded([this] { Save1Click(); }) && !IsModified();
    case SaveChanges::Discard:
        return true;
    case SaveChanges::Cancel:
        break;
    }
    return false;
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (MayDiscardDocument())
        event->accept();
    else
        event->ignore();
}

} // namespace brenvik::ui
