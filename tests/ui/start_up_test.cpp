// The editor's start as a desktop application: its command line (also run as the real
// program, without a display), opening the file it names, a file dropped on the window, the
// window's icon and smallest size, and where an installed editor finds its side files.

#include "window_test_support.h"

#include "object_array_builder.h"

#include "build_config.h"
#include "document/template_file.h"
#include "ui/UMain.h"
#include "ui/Uoe.h"
#include "ui/editor_context.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui/start_up.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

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

QStringList ClassNames() {
    return ClassListTexts(MainFrm->ClassList());
}

bool SaveEnabled() {
    return MainFrm->findChild<QAction*>(QStringLiteral("Save1"))->isEnabled();
}

// Sends a drag carrying urls over the window and drops it; returns whether it was taken.
bool DropOnWindow(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = MainFrm->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainFrm, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainFrm, &drop);
    return drop.isAccepted();
}

QString VersionLine() {
    return QStringLiteral("brenvik ") + QString::fromLatin1(build::Version) + QLatin1Char('\n');
}

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// The real editor with no display at all: whatever it answers, it answers without a window.
ProgramRun RunBrenvik(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRENVIK_PATH), arguments);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void CommandLineIsReadBeforeAnyWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status"); // -1: the editor starts
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("toStandardError");
        const QString usage = QStringLiteral("Usage: brenvik [options] [FILE]\n");
        QTest::newRow("nothing") << QStringList{"brenvik"} << -1 << QString() << QString() << false;
        QTest::newRow("one file") << QStringList{"brenvik", "a b.tple"} << -1
                                  << QStringLiteral("a b.tple") << QString() << false;
        QTest::newRow("file after --") << QStringList{"brenvik", "--", "-odd.tple"} << -1
                                       << QStringLiteral("-odd.tple") << QString() << false;
        QTest::newRow("version") << QStringList{"brenvik", "--version"} << 0 << QString()
                                 << VersionLine() << false;
        QTest::newRow("version, short, with a file") << QStringList{"/usr/bin/brenvik", "x", "-v"}
                                                     << 0 << QString() << VersionLine() << false;
        QTest::newRow("two files") << QStringList{"brenvik", "a.tple", "b.tple"} << 2 << QString()
                                   << QStringLiteral("brenvik: Only one file can be opened.\n") +
                                          usage + "Try 'brenvik --help' for more information.\n"
                                   << true;
        QTest::newRow("unknown option")
            << QStringList{"/opt/bin/brenvik", "--open", "a.tple"} << 2 << QString()
            << QStringLiteral("brenvik: Unknown option 'open'.\n") + usage +
                   "Try 'brenvik --help' for more information.\n"
            << true;
    }

    void CommandLineIsReadBeforeAnyWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, file);
        QFETCH(QString, output);
        QFETCH(bool, toStandardError);
        const StartRequest request = ReadCommandLine(arguments);
        QCOMPARE(request.ExitStatus.value_or(-1), status);
        QCOMPARE(request.File.value_or(QString()), file);
        QCOMPARE(request.Output, output);
        QCOMPARE(request.ToStandardError, toStandardError);
    }

    void HelpNamesTheFileAndTheOptions() {
        const StartRequest request = ReadCommandLine({"brenvik", "--help"});
        QCOMPARE(request.ExitStatus.value_or(-1), 0);
        QVERIFY(request.Output.startsWith(QStringLiteral("Usage: brenvik [options] [FILE]\n")));
        for (const char* text : {"--help", "--version", "FILE"})
            QVERIFY2(request.Output.contains(QLatin1String(text)), text);
    }

    void RealProgramAnswersWithoutADisplay() {
        const ProgramRun version = RunBrenvik({"--version"});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out, VersionLine());
        QCOMPARE(version.err, QString());

        const ProgramRun help = RunBrenvik({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("--version")));

        for (const QStringList& wrong : {QStringList{"a.tple", "b.tple"}, QStringList{"--bogus"}}) {
            const ProgramRun run = RunBrenvik(wrong);
            QCOMPARE(run.status, 2);
            QCOMPARE(run.out, QString());
            QVERIFY2(run.err.contains(QStringLiteral("Usage: brenvik [options] [FILE]")),
                     qPrintable(run.err));
        }
    }

    void FileOnTheCommandLineIsOpenedAtStart() {
        EditorSession session;
        session.WriteTemplate("forest.tple", Forest());
        // relative to the current directory, which is the session's folder
        StartEditor(ReadCommandLine({"brenvik", "forest.tple"}));
        QVERIFY(MainFrm->isVisible());
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        QCOMPARE(ClassNames(), (QStringList{"Hero", "Tail"}));
        QVERIFY(SaveEnabled());
        QCOMPARE(session.Prompts.Messages, QStringList());
        QCOMPARE(MainFrm->State().FileName, (session.Folder() / "forest.tple").string());
        MainFrm->close();
    }

    void NonTemplateOnTheCommandLineIsRefusedAndLeavesTheEmptyWindow() {
        EditorSession session;
        WriteFile(session.Folder() / "notes.tple", Bytes("GENOMFIL and then some more bytes"));
        StartEditor(ReadCommandLine({"brenvik", FromPath(session.Folder() / "notes.tple")}));
        QVERIFY(MainFrm->isVisible());
        QCOMPARE(session.Prompts.Messages, QStringList{QStringLiteral("Not Duzov File!")});
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brenvik"));
        QCOMPARE(ClassNames(), QStringList());
        QVERIFY(!SaveEnabled());
        MainFrm->close();
    }

    void MissingFileOnTheCommandLineShowsTheErrorAndStarts() {
        EditorSession session;
        StartEditor(ReadCommandLine({"brenvik", "gone.tple"}));
        QVERIFY(MainFrm->isVisible());
        QCOMPARE(session.Prompts.Errors.size(), 1);
        QVERIFY2(session.Prompts.Errors.first().contains(QStringLiteral("gone.tple")),
                 qPrintable(session.Prompts.Errors.first()));
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brenvik"));
        MainFrm->close();
    }

    void DroppedFileIsOpened() {
        EditorSession session;
        const auto path = session.WriteTemplate("forest.tple", Forest());
        WriteFile(session.Folder() / "other.txt", Bytes("no template"));
        MainFrm->show();
        QVERIFY(DropOnWindow({QUrl::fromLocalFile(FromPath(path))}));
        QTRY_COMPARE(MainFrm->windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        QCOMPARE(ClassNames(), (QStringList{"Hero", "Tail"}));

        // Two files, or something that is no local file, are not taken.
        QVERIFY(!DropOnWindow({QUrl::fromLocalFile(FromPath(path)),
                               QUrl::fromLocalFile(FromPath(session.Folder() / "other.txt"))}));
        QVERIFY(!DropOnWindow({QUrl(QStringLiteral("https://example.org/forest.tple"))}));

        // A dropped file that is refused says so, as Open... does.
        QVERIFY(DropOnWindow({QUrl::fromLocalFile(FromPath(session.Folder() / "other.txt"))}));
        QTRY_COMPARE(session.Prompts.Messages, QStringList{QStringLiteral("Not Duzov File!")});
        MainFrm->close();
    }

    void WindowHasTheIconInEverySizeRendered() {
        EditorSession session;
        const QIcon icon = MainFrm->windowIcon();
        QVERIFY(!icon.isNull());
        QList<int> sizes;
        for (const QSize& size : icon.availableSizes())
            sizes.append(size.width());
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    }

    void WindowCannotBeShrunkUntilControlsOverlap() {
        EditorSession session;
        MainFrm->show();
        QWidget* client = MainFrm->centralWidget();
        const QList<QWidget*> controls =
            client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(controls.size() >= 6);
        // The pairs that lie apart as laid out must stay apart.
        std::vector<std::pair<QWidget*, QWidget*>> apart;
        for (QWidget* a : controls)
            for (QWidget* b : controls)
                if (a < b && !a->geometry().intersects(b->geometry())) apart.emplace_back(a, b);

        MainFrm->resize(1, 1);
        QTRY_VERIFY(MainFrm->size() == MainFrm->minimumSize());
        QVERIFY(client->width() >= 560 && client->height() >= 320);
        for (QWidget* control : controls) {
            QVERIFY2(client->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
            QVERIFY2(control->width() > 0 && control->height() > 0,
                     qPrintable(control->objectName()));
        }
        for (const auto& [a, b] : apart)
            QVERIFY2(!a->geometry().intersects(b->geometry()),
                     qPrintable(a->objectName() + " / " + b->objectName()));
        MainFrm->close();
    }

    // An installed editor: no data folder beside it, the user's folder and the system's.
    void InstalledEditorSearchesTheUsersFolderFirstAndWritesClassTemplatesThere() {
        EditorSession session;
        const auto user = session.Folder() / "home" / "brenvik";
        const auto system = session.Folder() / "usr" / "share" / "brenvik";
        SetDataLocations(
            ChooseDataLocations(session.Folder() / "usr" / "bin" / "data", user, system));
        std::filesystem::create_directories(system / "classes");
        std::filesystem::create_directories(system / "enum");
        std::filesystem::create_directories(user / "enum");
        WriteFile(system / "enum" / "gEMood.txt", Bytes("1=Shipped calm\r\n"));
        WriteFile(system / "enum" / "gEKind.txt", Bytes("2=Shipped kind\r\n"));
        WriteFile(user / "enum" / "gEMood.txt", Bytes("1=My calm\r\n"));

        TemplateLayout layout;
        layout.strings = {"gCBag", "Count", "int"};
        ObjectArrayLayout bag;
        bag.elements = {Element(Hex("01 02 11 22 33 44 03 04"), {ElementProperty(1, 2, I32(5))})};
        layout.classes = {{"Hero",
                           {{"Mood", "bTPropertyContainer<enum gEMood>", U16(201) + I32(1)},
                            {"Kind", "bTPropertyContainer<enum gEKind>", U16(201) + I32(2)},
                            {"Bag", "bTObjArray<class gCBag>", BuildObjectArray(bag)}}}};
        StartEditor(
            ReadCommandLine({"brenvik", FromPath(session.WriteTemplate("bag.tple", layout))}));
        SelectClassRow(MainFrm->ClassList(), 0);
        QTRY_COMPARE(MainFrm->Grid().DataRowCount(), 3);
        QCOMPARE(MainFrm->Grid().Value(0), QStringLiteral("1=My calm"));
        QCOMPARE(MainFrm->Grid().Value(1), QStringLiteral("2=Shipped kind"));

        // Opening the array editor writes the class template, into the user's folder only.
        MainFrm->Grid().SetCurrentRow(2);
        WhenModalOpens([](QWidget* modal) {
            modal->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        });
        MainFrm->VLEEditButtonClick();
        QVERIFY(std::filesystem::exists(user / "classes" / "_ gCBag.txt"));
        QVERIFY(std::filesystem::is_empty(system / "classes"));
        QCOMPARE(session.Prompts.Errors, QStringList());
        MainFrm->close();
    }

    // tple has no Qt: its reading of the XDG rules must name the folder the editor uses.
    void UsersFolderIsTheSameForTheEditorAndTple_data() {
        QTest::addColumn<QByteArray>("xdgDataHome"); // a null array: unset
        QTest::addColumn<QByteArray>("home");
        QTest::newRow("XDG_DATA_HOME set") << QByteArray("/data/alice") << QByteArray("/home/a");
        QTest::newRow("XDG_DATA_HOME with slash")
            << QByteArray("/data/a/") << QByteArray("/home/a");
        QTest::newRow("XDG_DATA_HOME unset") << QByteArray() << QByteArray("/home/alice");
        QTest::newRow("XDG_DATA_HOME empty") << QByteArray("") << QByteArray("/home/alice");
        QTest::newRow("XDG_DATA_HOME relative") << QByteArray("rel/data") << QByteArray("/home/a");
        QTest::newRow("HOME empty") << QByteArray() << QByteArray("");
    }

    void UsersFolderIsTheSameForTheEditorAndTple() {
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QByteArray, home);
        const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
        const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        if (xdgDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdgDataHome);
        qputenv("HOME", home);
        const std::filesystem::path editor = EditorUserDataFolder();
        const std::filesystem::path tple = UserDataFolder(
            xdgDataHome.isNull() ? nullptr : xdgDataHome.constData(), home.constData());
        if (hadXdg)
            qputenv("XDG_DATA_HOME", savedXdg);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", savedHome);
        QCOMPARE(FromPath(editor), FromPath(tple));
    }

    void cleanup() { SetDataLocations(std::nullopt); }
};

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
