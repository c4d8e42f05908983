// tple dump and the editor's grid show the same key and text for every property: both are
// built from the same core, and this checks that nothing on either side drifts apart.

#include "window_test_support.h"

#include "ui/UMain.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QListView>
#include <QProcess>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

// The text a dump line stands for: its escapes undone. \xNN names the character of that
// code (a control character; the editor maps the five undefined Windows-1252 bytes to the
// control characters of the same number too).
QString Unescape(const QByteArray& line) {
    QString text;
    QByteArray plain;
    auto flush = [&] {
        text += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            plain += line[i];
            continue;
        }
        flush();
        const char kind = line[++i];
        switch (kind) {
        case 't':
            text += QChar('\t');
            break;
        case 'n':
            text += QChar('\n');
            break;
        case 'r':
            text += QChar('\r');
            break;
        case '0':
            text += QChar(u'\0');
            break;
        case 'x':
            text += QChar(static_cast<char16_t>(line.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 2;
            break;
        default:
            text += QChar::fromLatin1(kind); // the backslash itself
        }
    }
    flush();
    return text;
}

// "[index] name", then "key<TAB>text" per property, as the editor shows them.
QStringList EditorListing(TMainFrm& window) {
    QStringList lines;
    QListView& classes = window.ClassList();
    const QStringList names = ClassListTexts(classes);
    for (int i = 0; i < names.size(); ++i) {
        SelectClassRow(classes, i);
        QCoreApplication::processEvents();
        lines.append(QStringLiteral("[%1] %2").arg(i).arg(names.at(i)));
        const KeyValueGrid& grid = window.Grid();
        for (int r = 0; r < grid.DataRowCount(); ++r)
            lines.append(grid.Key(r) + QChar('\t') + grid.Value(r));
    }
    return lines;
}

QStringList TpleListing(const std::filesystem::path& dataFolder,
                        const std::filesystem::path& file) {
    QProcess tple;
    tple.start(QStringLiteral(TPLE_PATH), {QStringLiteral("--data-dir"), FromPath(dataFolder),
                                           QStringLiteral("dump"), FromPath(file)});
    if (!tple.waitForFinished(60000) || tple.exitCode() != 0)
        qWarning("tple failed: %s", tple.readAllStandardError().constData());
    QStringList lines;
    for (const QByteArray& line : tple.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) lines.append(Unescape(line));
    return lines;
}

// Texts with characters the dump escapes or converts.
TemplateLayout Awkward() {
    TemplateLayout layout;
    layout.strings = {"tab\there, back\\slash, caf\xE9, \x80 and \x81"};
    layout.classes = {{"Odd\\Name\x01", {{"Note", "bCString", U16(0)}, {"N", "int", I32(-1)}}},
                      {"Blank", {}}};
    return layout;
}

} // namespace

class TpleAgreementTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void DumpShowsEveryKeyAndTextAsTheGrid_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("sample") << QStringLiteral("sample");
        QTest::newRow("awkward texts") << QStringLiteral("awkward");
    }

    void DumpShowsEveryKeyAndTextAsTheGrid() {
        QFETCH(QString, name);
        EditorSession session;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(BRENVIK_DATA_DIR) / "enum"))
            std::filesystem::copy_file(entry.path(),
                                       session.DataFolder() / "enum" / entry.path().filename());
        const std::filesystem::path file = name == "sample"
                                               ? std::filesystem::path(BRENVIK_SAMPLE_TEMPLATE)
                                               : session.WriteTemplate("awkward.tple", Awkward());

        session.Prompts.OpenAnswers.push_back(FromPath(file));
        session.Window().findChild<QAction*>(QStringLiteral("Open1"))->trigger();
        const QStringList editor = EditorListing(session.Window());
        const QStringList tple = TpleListing(session.DataFolder(), file);

        QVERIFY(editor.size() > 2);
        QCOMPARE(tple, editor);
    }
};

QTEST_MAIN(TpleAgreementTest)
#include "tple_agreement_test.moc"
