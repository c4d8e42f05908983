// Opens a template in the editor as a user would, selects a class and saves a picture of
// the main window: the README's screenshots are made with it under a virtual X server.
//
//   brenvik_screenshot <template> <class row> <output.png> [--compare REFERENCE] [--find TEXT]
//                      [ROW=TEXT...]
//
// Each ROW=TEXT is typed into that row of the class and taken in before the picture, so that
// the picture shows the change marks. --compare REFERENCE compares the template with
// REFERENCE through File -> Compare with..., so that the picture shows the marks of what
// differs from it. --find TEXT opens Edit -> Find..., searches for TEXT and goes to its second
// result, so that the picture shows the search bar. With BRENVIK_SHOT_FRAME set, the picture
// is read back from the screen and takes in the window's frame as the system draws it (the
// Windows picture, under Wine's own desktop).
// Run it from the repo root so that data/skills.txt is found.

#include "ui/UMain.h"
#include "ui/find_bar.h"
#include "ui/forms.h"
#include "ui/key_value_grid.h"
#include "ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

// Answers the open dialog with the given files in turn; any other question ends the run.
class OpenOnly : public brenvik::ui::Prompts {
public:
    explicit OpenOnly(QStringList paths) : paths_(std::move(paths)) {}
    void ShowMessage(const QString& text, const QString&) override { Fail(text); }
    void ShowError(const QString& text) override { Fail(text); }
    void ShowWarning(const QString& text, const QString&) override { Fail(text); }
    bool Confirm(const QString& text, brenvik::ui::Answer) override {
        Fail(text);
        return false;
    }
    brenvik::ui::SaveChanges AskSaveChanges(const QString& fileName) override {
        Fail(brenvik::ui::SaveChangesQuestion(fileName));
        return brenvik::ui::SaveChanges::Cancel;
    }
    bool AskDiscardChanges(const QString& fileName) override {
        Fail(brenvik::ui::DiscardChangesQuestion(fileName));
        return false;
    }
    std::optional<QString> OpenFileName(const QString&) override {
        if (paths_.isEmpty()) return std::nullopt;
        return paths_.takeFirst();
    }
    std::optional<QString> SaveFileName(const QString&) override { return std::nullopt; }

private:
    static void Fail(const QString& text) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        std::exit(1);
    }
    QStringList paths_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brenvik"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: brenvik_screenshot <template> <class row> <output.png> "
                             "[--compare REFERENCE] [--find TEXT] [ROW=TEXT...]\n");
        return 2;
    }
    int firstEdit = 4;
    QString findText;
    QString reference;
    for (bool option = true; option && argc > firstEdit + 1;) {
        const QString name = QString::fromLocal8Bit(argv[firstEdit]);
        option = name == QStringLiteral("--find") || name == QStringLiteral("--compare");
        if (!option) break;
        (name == QStringLiteral("--find") ? findText : reference) =
            QString::fromLocal8Bit(argv[firstEdit + 1]);
        firstEdit += 2;
    }
    QStringList answers{QString::fromLocal8Bit(argv[1])};
    if (!reference.isEmpty()) answers << reference;
    OpenOnly prompts(answers);
    brenvik::ui::Forms forms(prompts);
    brenvik::ui::TMainFrm& window = forms.MainWindow();
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.findChild<QAction*>(QStringLiteral("Open1"))->trigger();

    QListView& classes = window.ClassList();
    const int row = QString::fromLocal8Bit(argv[2]).toInt();
    const int count = classes.model()->rowCount();
    if (row < 0 || row >= count) {
        std::fprintf(stderr, "the template has %d classes\n", count);
        return 1;
    }
    const auto clickClass = [&] {
        QTest::mouseClick(classes.viewport(), Qt::LeftButton, {},
                          classes.visualRect(classes.model()->index(row, 0)).center());
        QTest::qWait(100);
    };
    if (!reference.isEmpty()) {
        window.findChild<QAction*>(QStringLiteral("CompareWith1"))->trigger();
        for (int waited = 0; window.ComparisonRunning() && waited < 10000; waited += 10)
            QTest::qWait(10);
    }
    clickClass();
    if (argc > firstEdit) {
        for (int i = firstEdit; i < argc; ++i) {
            const QString edit = QString::fromLocal8Bit(argv[i]);
            const qsizetype equals = edit.indexOf(QLatin1Char('='));
            window.Grid().SetValue(edit.left(equals).toInt(), edit.mid(equals + 1));
        }
        clickClass(); // selecting the class again takes the texts in
    }
    window.Grid().setFocus();
    window.Grid().SetCurrentRow(1);
    if (!findText.isEmpty()) {
        window.resize(window.width(), window.height() + 180);
        window.findChild<QAction*>(QStringLiteral("Find1"))->trigger();
        brenvik::ui::TFindBar& bar = window.FindBar();
        QTest::keyClicks(&bar.QueryField(), findText);
        for (int waited = 0; bar.Running() && waited < 10000; waited += 10)
            QTest::qWait(10);
        window.FindNext1Click();
        window.FindNext1Click();
    }
    QTest::qWait(200);
    QPixmap picture = window.grab();
    if (qEnvironmentVariableIsSet("BRENVIK_SHOT_FRAME")) {
        const QRect frame = window.frameGeometry();
        picture =
            window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    if (!picture.save(QString::fromLocal8Bit(argv[3]))) return 1;
    return 0;
}
