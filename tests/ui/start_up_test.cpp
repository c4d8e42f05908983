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
#include <QFileInfo>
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

// Hero comes before Tail and carries one property, Count, an int of 7, while Tail has none. Tests
// that open this layout expect the class list to read exactly Hero, Tail, so a change here must be
// repeated in them.
TemplateLayout Forest() {
    TemplateLayout layout;
    layout.strings = {"Forest.tple"};
    layout.classes = {{"Hero", {{"Count", "int", I32(7)}}}, {"Tail", {}}};
    return layout;
}

QStringList ClassNames(TMainFrm& window) {
    return ClassListTexts(window.ClassList());
}

// The action is looked up by its object name, so this helper depends on the window keeping an
// action called Save1.
bool SaveEnabled(TMainFrm& window) {
    return window.findChild<QAction*>(QStringLiteral("Save1"))->isEnabled();
}

// Sends a drag carrying urls over the window and drops it; returns whether it was taken.
bool DropOnWindow(TMainFrm& window, const QList<QUrl>& urls) {
    // Both events only point at this object and do not own it. It can live on the stack because
    // sendEvent delivers at once and returns after the window has handled the event.
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = window.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // Qt sends no drop to a widget that refused the drag on entry, so the helper stops here too.
    // Drop events start out ignored, so an accepted one means the window's handler took it.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

// Takes the number from the build configuration, so a new version needs no change in the tests.
// The line break belongs to it because the output is compared whole.
QString VersionLine() {
    return QStringLiteral("brenvik ") + QString::fromLatin1(build::Version) + QLatin1Char('\n');
}

struct ProgramRun {
    // Stays -1 when the program fails to start, runs too long or crashes, so a comparison with 0
    // or 2 fails in those cases.
    int status = -1;
    QString out;
    QString err;
};

// The real editor with no display at all: whatever it answers, it answers without a window.
ProgramRun RunBrenvik(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and the xcb platform forced, a program that set up its GUI
    // before answering would fail to connect and abort. Forcing xcb also replaces a platform such
    // as offscreen inherited from the test run, which would hide that mistake.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRENVIK_PATH), arguments);
    ProgramRun run;
    // Also false when the program could not be started. After thirty seconds the process is
    // killed, and the second wait lets it end before the QProcess object is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // The exit code means something only after a normal exit; after a crash, status keeps its -1.
    if (process.exitStatus() == QProcess::NormalExit) run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

// Qt Test runs the private slots as tests, feeds a test from the slot of the same name ending in
// _data, and calls cleanup after each test. Tests that need a window build their own
// EditorSession, so no window state passes between them.
class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    // The first argument is the program's own name, as in argv. An empty file column stands for no
    // file, and -1 for no exit status, matching the fallbacks used when the rows are checked.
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
        // After the bare double dash a name that starts with a dash is a file, not an option.
        QTest::newRow("file after --") << QStringList{"brenvik", "--", "-odd.tple"} << -1
                                       << QStringLiteral("-odd.tple") << QString() << false;
        QTest::newRow("version") << QStringList{"brenvik", "--version"} << 0 << QString()
                                 << VersionLine() << false;
        // The version request wins over the file: the status is 0 and no file is reported,
        // although x was given.
        QTest::newRow("version, short, with a file") << QStringList{"/usr/bin/brenvik", "x", "-v"}
                                                     << 0 << QString() << VersionLine() << false;
        QTest::newRow("two files") << QStringList{"brenvik", "a.tple", "b.tple"} << 2 << QString()
                                   << QStringLiteral("brenvik: Only one file can be opened.\n") +
                                          usage + "Try 'brenvik --help' for more information.\n"
                                   << true;
        // The expected message starts with plain brenvik although the program was called as
        // /opt/bin/brenvik, so the folder is dropped. It also names the option without its dashes,
        // and the valid file a.tple is not passed on.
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

    // Only the usage line and the presence of the names are checked, so the descriptions in the
    // help text can be reworded freely.
    void HelpNamesTheFileAndTheOptions() {
        const StartRequest request = ReadCommandLine({"brenvik", "--help"});
        QCOMPARE(request.ExitStatus.value_or(-1), 0);
        QVERIFY(request.Output.startsWith(QStringLiteral("Usage: brenvik [options] [FILE]\n")));
        for (const char* text : {"--help", "--version", "FILE"})
            QVERIFY2(request.Output.contains(QLatin1String(text)), text);
    }

    void RealProgramAnswersWithoutADisplay() {
        // Answers that were asked for go to standard output with status 0, and complaints go to
        // standard error with status 2. The checks on the empty stream keep the two from mixing.
        const ProgramRun version = RunBrenvik({"--version"});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out, VersionLine());
        QCOMPARE(version.err, QString());

        const ProgramRun help = RunBrenvik({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("--version")));

        // The program names itself as it was started: brenvik, or brenvik.exe on Windows.
        const QString usage = QStringLiteral("Usage: ") +
                              QFileInfo(QStringLiteral(BRENVIK_PATH)).fileName() +
                              QStringLiteral(" [options] [FILE]\n");
        for (const QStringList& wrong : {QStringList{"a.tple", "b.tple"}, QStringList{"--bogus"}}) {
            const ProgramRun run = RunBrenvik(wrong);
            QCOMPARE(run.status, 2);
            QCOMPARE(run.out, QString());
            QVERIFY2(run.err.contains(usage), qPrintable(run.err));
        }
    }

    void FileOnTheCommandLineIsOpenedAtStart() {
        EditorSession session;
        TMainFrm& window = session.Window();
        session.WriteTemplate("forest.tple", Forest());
        // relative to the current directory, which is the session's folder
        StartEditor(window, ReadCommandLine({"brenvik", "forest.tple"}));
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Tail"}));
        QVERIFY(SaveEnabled(window));
        QCOMPARE(session.Prompts.Messages, QStringList());
        // The relative argument ends up as the session folder joined with the file name, not as
        // the bare forest.tple that was passed in.
        QCOMPARE(window.Session().FileName(), (session.Folder() / "forest.tple").string());
        window.hide();
    }

    void NonTemplateOnTheCommandLineIsRefusedAndLeavesTheEmptyWindow() {
        EditorSession session;
        TMainFrm& window = session.Window();
        // The name has the template extension, so the refusal must come from the content. It
        // arrives as a message with the path in its details, not as an error.
        WriteFile(session.Folder() / "notes.tple", Bytes("GENOMFIL and then some more bytes"));
        StartEditor(window,
                    ReadCommandLine({"brenvik", FromPath(session.Folder() / "notes.tple")}));
        QVERIFY(window.isVisible());
        QCOMPARE(session.Prompts.Messages, QStringList{QStringLiteral("Not Duzov File!")});
        QCOMPARE(session.Prompts.MessageDetails,
                 QStringList{FromPath(session.Folder() / "notes.tple")});
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik"));
        QCOMPARE(ClassNames(window), QStringList());
        QVERIFY(!SaveEnabled(window));
        window.hide();
    }

    void MissingFileOnTheCommandLineShowsTheErrorAndStarts() {
        EditorSession session;
        TMainFrm& window = session.Window();
        StartEditor(window, ReadCommandLine({"brenvik", "gone.tple"}));
        QVERIFY(window.isVisible());
        // Checked before first() is called, which must not be used on an empty list. A missing
        // file is reported through Errors, unlike a file with the wrong content, which goes to
        // Messages.
        QCOMPARE(session.Prompts.Errors.size(), 1);
        QVERIFY2(session.Prompts.Errors.first().contains(QStringLiteral("gone.tple")),
                 qPrintable(session.Prompts.Errors.first()));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik"));
        window.hide();
    }

    void DroppedFileIsOpened() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Forest());
        // This file really exists, so the refusal of the two-file drop below cannot be blamed on a
        // missing file.
        WriteFile(session.Folder() / "other.txt", Bytes("no template"));
        window.show();
        QVERIFY(DropOnWindow(window, {QUrl::fromLocalFile(FromPath(path))}));
        // Polled, so the test also passes when the window opens the file only after the drop event
        // has returned.
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Tail"}));

        // Two files, or something that is no local file, are not taken.
        QVERIFY(
            !DropOnWindow(window, {QUrl::fromLocalFile(FromPath(path)),
                                   QUrl::fromLocalFile(FromPath(session.Folder() / "other.txt"))}));
        QVERIFY(!DropOnWindow(window, {QUrl(QStringLiteral("https://example.org/forest.tple"))}));

        // A dropped file that is refused says so, as Open... does.
        QVERIFY(
            DropOnWindow(window, {QUrl::fromLocalFile(FromPath(session.Folder() / "other.txt"))}));
        // The drop itself is accepted because it is a single local file; its content is refused
        // afterwards. The list holds exactly one message, so the two drops turned away earlier
        // added none.
        QTRY_COMPARE(session.Prompts.Messages, QStringList{QStringLiteral("Not Duzov File!")});
        window.hide();
    }

    void WindowHasTheIconInEverySizeRendered() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const QIcon icon = window.windowIcon();
        QVERIFY(!icon.isNull());
        QList<int> sizes;
        for (const QSize& size : icon.availableSizes())
            sizes.append(size.width());
        // The order in which the icon lists its sizes does not matter here, but the set does:
        // adding or removing one means changing the expected list.
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    }

    void WindowCannotBeShrunkUntilControlsOverlap() {
        EditorSession session;
        TMainFrm& window = session.Window();
        window.show();
        QWidget* client = window.centralWidget();
        // Only direct children are taken because geometry() is relative to the parent, so
        // rectangles can be compared only between siblings.
        const QList<QWidget*> controls =
            client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Without a minimum count, the loops below would pass on an empty window without checking
        // anything.
        QVERIFY(controls.size() >= 6);
        // The pairs that lie apart as laid out must stay apart.
        std::vector<std::pair<QWidget*, QWidget*>> apart;
        // Comparing the pointers takes each pair once and skips a control paired with itself.
        // Pairs that already overlap are left out, so they may go on overlapping.
        for (QWidget* a : controls)
            for (QWidget* b : controls)
                if (a < b && !a->geometry().intersects(b->geometry())) apart.emplace_back(a, b);

        // Asks for far less than is allowed, so the window should stop at its minimum size.
        window.resize(1, 1);
        QTRY_VERIFY(window.size() == window.minimumSize());
        QVERIFY(client->width() >= 560 && client->height() >= 320);
        for (QWidget* control : controls) {
            QVERIFY2(client->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
            // A control squeezed to nothing would lie inside the client area and overlap no other,
            // so the other checks would miss it.
            QVERIFY2(control->width() > 0 && control->height() > 0,
                     qPrintable(control->objectName()));
        }
        for (const auto& [a, b] : apart)
            QVERIFY2(!a->geometry().intersects(b->geometry()),
                     qPrintable(a->objectName() + " / " + b->objectName()));
        window.hide();
    }

    // An installed editor: no data folder beside it, the user's folder and the system's.
    void InstalledEditorSearchesTheUsersFolderFirstAndWritesClassTemplatesThere() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto user = session.Folder() / "home" / "brenvik";
        const auto system = session.Folder() / "usr" / "share" / "brenvik";
        // The first folder, usr/bin/data, is never created, which is what makes this an installed
        // editor. The locations must be set before StartEditor opens the file.
        SetDataLocations(
            ChooseDataLocations(session.Folder() / "usr" / "bin" / "data", user, system));
        // Created empty so that the later check can show nothing was written there. The user's
        // classes folder is deliberately not created by the test, so the editor has to make it.
        std::filesystem::create_directories(system / "classes");
        std::filesystem::create_directories(system / "enum");
        std::filesystem::create_directories(user / "enum");
        // gEMood.txt exists in both places and gEKind.txt only in the system's. The search
        // therefore goes file by file: Mood with value 1 shows the user's "1=My calm", while Kind
        // with value 2 falls back to "2=Shipped kind".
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
        StartEditor(window, ReadCommandLine(
                                {"brenvik", FromPath(session.WriteTemplate("bag.tple", layout))}));
        SelectClassRow(window.ClassList(), 0);
        QTRY_COMPARE(window.Grid().DataRowCount(), 3);
        QCOMPARE(window.Grid().Value(0), QStringLiteral("1=My calm"));
        QCOMPARE(window.Grid().Value(1), QStringLiteral("2=Shipped kind"));

        // Opening the array editor writes the class template, into the user's folder only.
        window.Grid().SetCurrentRow(2);
        // Must be arranged before the button click, because the modal dialog holds up that call
        // until it is closed.
        WhenModalOpens([](QWidget* modal) {
            modal->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        });
        window.VLEEditButtonClick();
        // The dialog was cancelled, so the class template is written on opening the array editor
        // and does not depend on accepting it.
        QVERIFY(std::filesystem::exists(user / "classes" / "_ gCBag.txt"));
        QVERIFY(std::filesystem::is_empty(system / "classes"));
        QCOMPARE(session.Prompts.Errors, QStringList());
        window.hide();
    }

    // Runs even after a failed check, which leaves its test early, so the folders chosen for the
    // installed editor do not carry over into another test.
    void cleanup() { SetDataLocations(std::nullopt); }
};

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
