// The size the main window opens with: wide enough for the keys of the sample, with offsets
// of 8 hex digits, and for a whole GUID reference, within the screen it opens on. The
// offscreen platform is given two screens of known sizes, a laptop's and a small one, so that
// the test does not depend on the machine's.

#include "window_test_support.h"

#include "main_window_helpers.h"

#include "ui/UMain.h"
#include "ui/key_value_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <cstdlib>
#include <fstream>

using namespace brenvik;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

constexpr QSize Laptop(1366, 768);
constexpr QSize Small(640, 480);

QScreen* ScreenOfSize(QSize size) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().size() == size) return screen;
    qFatal("no screen of %dx%d", size.width(), size.height());
}

// The key column's width: enough for key, as the grid's delegate draws it.
bool KeyFits(const KeyValueGrid& grid, const QString& key) {
    return grid.KeyColumnWidthFor(key) <= grid.columnWidth(KeyValueModel::KeyColumn);
}

} // namespace

class WindowSizeTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void OpensWideEnoughForTheKeysOfTheSample() {
        EditorSession session;
        TMainFrm& window = session.Window();
        window.setScreen(ScreenOfSize(Laptop));
        Open(session, BRENVIK_SAMPLE_TEMPLATE);
        ShowMainWindow(window);
        QTRY_VERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
        KeyValueGrid& grid = Grid(window);
        const QAbstractItemView& view = grid; // where the size hints are public
        // The user may still drag the border.
        QCOMPARE(grid.horizontalHeader()->sectionResizeMode(KeyValueModel::KeyColumn),
                 QHeaderView::Interactive);
        const QRegularExpression offset(QStringLiteral("\\[0x[0-9A-F]+\\]$"));
        for (int c = 0; c < CatList(window).model()->rowCount(); ++c) {
            ClickClass(window, c);
            QVERIFY(grid.DataRowCount() > 0);
            QVERIFY2(view.sizeHintForColumn(KeyValueModel::KeyColumn) <=
                         grid.columnWidth(KeyValueModel::KeyColumn),
                     qPrintable(QString::number(c)));
            for (int r = 0; r < grid.DataRowCount(); ++r) {
                QString key = grid.Key(r);
                for (const char* digits : {"7FFFFFFF", "DDDDDDDD", "88888888"}) {
                    key.replace(offset, QStringLiteral("[0x%1]").arg(QLatin1String(digits)));
                    QVERIFY2(KeyFits(grid, key), qPrintable(key));
                }
            }
            QVERIFY(grid.columnWidth(KeyValueModel::ValueColumn) >= 200);
        }
        for (const char* field : {"G1Ed", "G2Ed"}) {
            auto* edit = Child<QLineEdit>(&window, field);
            QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) < edit->width(), field);
        }
        window.hide();
    }

    // On a screen too small for it the window keeps within the screen; the key column then
    // gives way before the value column does.
    void KeepsWithinASmallScreen() {
        EditorSession session;
        TMainFrm& window = session.Window();
        // Where the desktop opens it.
        window.setScreen(ScreenOfSize(Small));
        window.move(ScreenOfSize(Small)->geometry().topLeft());
        ShowMainWindow(window);
        QCOMPARE(window.screen(), ScreenOfSize(Small));
        QTRY_VERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
        const KeyValueGrid& grid = Grid(window);
        QVERIFY(grid.columnWidth(KeyValueModel::KeyColumn) >= 150);
        QTRY_VERIFY(grid.columnWidth(KeyValueModel::ValueColumn) >= 200);
        window.hide();
    }
};

int main(int argc, char* argv[]) {
    // The two screens, one beside the other, for the offscreen platform. The file is named
    // relative to the working folder (the build's): the platform's arguments are separated by
    // colons, so a path with a drive letter could not be given.
    const std::string config = "brenvik-screens-" + std::to_string(::getpid()) + ".json";
    {
        std::ofstream out(config);
        const auto screen = [](const char* name, int x, QSize size) {
            return "{\"name\":\"" + std::string(name) + "\",\"x\":" + std::to_string(x) +
                   ",\"y\":0,\"width\":" + std::to_string(size.width()) +
                   ",\"height\":" + std::to_string(size.height()) +
                   ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}";
        };
        out << "{\"screens\":[" << screen("laptop", 0, Laptop) << ','
            << screen("small", Laptop.width(), Small) << "]}\n";
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    int status = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        WindowSizeTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    std::filesystem::remove(config);
    return status;
}

#include "window_size_test.moc"
