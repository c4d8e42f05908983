// File names as users have them: any Unicode character, opened by argument, through Open...
// (answered by script and in Qt's own dialog) and by drag and drop, then saved in place; on Windows
// also a file that another program holds open while the editor saves.

#include "main_window_helpers.h"

#include "ui/start_up.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

TemplateLayout Forest() {
    TemplateLayout layout;
    layout.strings = {"Forest.tple"};
    layout.classes = {{"Hero", {{"Count", "int", I32(7)}}}, {"Tail", {}}};
    return layout;
}

constexpr int Hero = 0, Tail = 1, Count = 0;

void Drop(TMainFrm& window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre = window.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

// The names' files in the session's folder, none of them left behind by a save.
QStringList FolderNames(const std::filesystem::path& folder) {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.append(FromPath(entry.path().filename()));
    names.sort();
    return names;
}

} // namespace

class FileNamesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void NameWithAnyCharacterOpensAndSaves_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        const QStringList names = {
            QString::fromUtf8("\u017B\u00F3\u0142w \u20AC.tple"),       // beyond Windows-1252
            QString::fromUtf8("\u68EE \u30C6\u30B9\u30C8.tple"),        // CJK
            QString::fromUtf8("\U0001F422 and \u2603 - copy (2).tple"), // beyond UTF-16's BMP
        };
        for (const QString& name : names)
            for (const char* way : {"argument", "dialog", "Qt's dialog", "drop"})
                QTest::newRow(qPrintable(name + QStringLiteral(" by ") + QLatin1String(way)))
                    << name << QString::fromLatin1(way);
    }
    void NameWithAnyCharacterOpensAndSaves() {
        QFETCH(QString, name);
        QFETCH(QString, way);
        EditorSession session;
        TMainFrm& window = session.Window();
        const std::filesystem::path path = session.Folder() / ToPath(name);
        WriteFile(path, BuildTemplate(Forest()));
        window.show();
        if (way == QStringLiteral("argument")) {
            StartEditor(window, ReadCommandLine({QStringLiteral("brenvik"), FromPath(path)}));
        } else if (way == QStringLiteral("dialog")) {
            Open(session, path);
        } else if (way == QStringLiteral("Qt's dialog")) {
            RealDialogs real(session.Prompts);
            WhenModalOpens([&path](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                dialog->selectFile(FromPath(path));
                static_cast<QDialog*>(dialog)->accept(); // as the Open button does
            });
            Action(window, "Open1").trigger();
        } else {
            Drop(window, FromPath(path));
        }
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("Brenvik - ") + name);
        QCOMPARE(ClassListTexts(window.ClassList()), (QStringList{"Hero", "Tail"}));
        QCOMPARE(QString::fromStdString(window.Session().FileName()), FromPath(path));

        ShowMainWindow(window);
        ClickClass(window, Hero);
        TypeIntoRow(window, Count, QStringLiteral("42"));
        ClickClass(window, Tail);
        Action(window, "Save1").trigger();
        QCOMPARE(session.Prompts.Errors, QStringList());
        QCOMPARE(session.Prompts.Messages, QStringList());
        QCOMPARE(ReadBack(path).ClassProperties.Item(Hero, Count).Data(), I32(42));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - ") + name);
        QCOMPARE(FolderNames(session.Folder()), QStringList{name});
        window.hide();
    }

#ifdef _WIN32 // only Windows lets a program keep others from replacing a file it has open
    // The game holds the template open and shares neither writing nor deleting: Save says so
    // as tple does, and the file on disk and the edit in the window are both kept.
    void SaveOfAFileHeldOpenByAnotherProgramIsRefusedAndKeepsIt() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const std::filesystem::path path =
            session.Folder() / ToPath(QString::fromUtf8("h\u00E9ld \u20AC.tple"));
        const Bytes original = BuildTemplate(Forest());
        WriteFile(path, original);
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, Hero);
        TypeIntoRow(window, Count, QStringLiteral("42"));
        ClickClass(window, Tail);

        const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        Action(window, "Save1").trigger();
        ::CloseHandle(held);

        QCOMPARE(session.Prompts.Errors.size(), 1);
        const QString error = session.Prompts.Errors.first();
        QVERIFY2(error.contains(QStringLiteral("\"") + FromPath(path) + QStringLiteral("\"")),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral(
                     "The file is open in another program that does not let it be changed; "
                     "close it there and try again")),
                 qPrintable(error));
        QCOMPARE(ReadFile(path), original);
        QCOMPARE(FolderNames(session.Folder()), QStringList{FromPath(path.filename())});
        QVERIFY(window.windowTitle().endsWith(QLatin1Char('*')));

        // Closed there, the same Save goes through.
        Action(window, "Save1").trigger();
        QCOMPARE(session.Prompts.Errors.size(), 1);
        QCOMPARE(ReadBack(path).ClassProperties.Item(Hero, Count).Data(), I32(42));
        window.hide();
    }
#endif
};

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
