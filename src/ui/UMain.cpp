#include "ui/UMain.h"

#include "ui/UChanges.h"
#include "ui/UHex.h"
#include "ui/Uetpe.h"
#include "ui/Uoe.h"
#include "ui/Urse.h"
#include "ui/Use.h"
#include "ui/Uste.h"
#include "ui/anchors.h"
#include "ui/change_marks.h"
#include "ui/class_list_model.h"
#include "ui/command_guard.h"
#include "ui/editor_context.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui/reference_compare.h"
#include "ui/start_up.h"
#include "ui_UMain.h"
#include "values/lookup_files.h"

#include "build_config.h"

#include <QDockWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace brenvik::ui {

namespace {
// The client area the controls' rectangles were laid out for.
constexpr QSize DesignClientSize(729, 449);
// The widest key the window opens wide enough for: the longest of the sample's (an enum
// property's), with an offset of 8 hex digits, as the largest files show them.
const char* const WidestKeyName = "Heading: bTPropertyContainer<enum gEHeading>";
constexpr int OffsetDigits = 8;
// What the value column keeps at least when the screen is too narrow for both.
constexpr int LeastValueWidth = 200;
// The smallest client area: every control keeps a usable size and its place beside the
// others (the GUID fields still show a whole reference, the grid a few rows).
constexpr QSize MinimumClientSize(560, 320);

const char* const AboutText = "Brenvik v" BRENVIK_VERSION
                              "\n\rTemplate editor for Veldar\n\rMade by the Brenvik contributors";

// The platform's standard keys for a command, and key besides where they do not include it:
// the same keys on every system, as users of desktop editors expect them.
QList<QKeySequence> CommandKeys(QKeySequence::StandardKey standard, const QKeySequence& key) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (!keys.contains(key)) keys.append(key);
    return keys;
}
} // namespace

TMainFrm::TMainFrm(Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), ui_(std::make_unique<::Ui::TMainFrm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("MainFrm"));
    classes_ = new ClassListModel(session_, this);
    ui_->CatList->setModel(classes_);
    ui_->CatList->setIconSize(ChangeMark().size());
    ui_->Open1->setShortcuts(CommandKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
    ui_->Save1->setShortcuts(CommandKeys(QKeySequence::Save, Qt::CTRL | Qt::Key_S));
    ui_->Saveas1->setShortcuts(CommandKeys(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ui_->Exit1->setShortcuts(CommandKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    // Undo and Redo keep the standard keys of the platform, Ctrl+Y besides.
    ui_->Undo1->setShortcuts(QKeySequence::Undo);
    ui_->Redo1->setShortcuts(CommandKeys(QKeySequence::Redo, Qt::CTRL | Qt::Key_Y));
    // A row's context menu: Revert to original.
    ui_->VLE->addAction(ui_->Reverttooriginal1);
    ui_->VLE->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui_->ClientArea->resize(DesignClientSize);
    // Wider captions push the GUID fields to the right; the fields keep their right edges.
    if (const int growth = WidenToText({ui_->Label1, ui_->Label2}); growth > 0)
        for (QWidget* field : {ui_->G1Ed, ui_->G2Ed})
            field->setGeometry(field->geometry().adjusted(growth, 0, 0, 0));
    ui_->ClientArea->setMinimumSize(MinimumClientSize);
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    auto* anchors = new Anchors(ui_->ClientArea, DesignClientSize);
    anchors->Add(ui_->CatList, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    anchors->Add(ui_->Label1, Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(ui_->G1Ed, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->Add(ui_->Label2, Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(ui_->G2Ed, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->Add(ui_->VLE, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    // The design size; the first showing sizes the window for its screen (SizeForScreen).
    resize(DesignClientSize.width(), DesignClientSize.height() + menuBar()->sizeHint().height());
    // The search bar: docked under the grid and the class list, without a title of its own.
    findDock_ = new QDockWidget(this);
    findDock_->setObjectName(QStringLiteral("FindDock"));
    findDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    findDock_->setTitleBarWidget(new QWidget(findDock_));
    findBar_ = new TFindBar(
        Document(), [this](const SearchHit& hit) { RunGuarded([&] { GoToResult(hit); }); },
        findDock_);
    findDock_->setWidget(findBar_);
    addDockWidget(Qt::BottomDockWidgetArea, findDock_);
    findDock_->hide();
    ConnectCommands();
    ConnectReferenceCommands();
    FormCreate();
    CreateDialogs();
}

TMainFrm::~TMainFrm() = default;

KeyValueGrid& TMainFrm::Grid() {
    return *ui_->VLE;
}

QListView& TMainFrm::ClassList() {
    return *ui_->CatList;
}

void TMainFrm::FormCreate() {
    ui_->G1Ed->setFont(CourierFont());
    ui_->G2Ed->setFont(CourierFont());
    SkillsLoad load = LoadSkills(SkillsFiles());
    skills_ = std::move(load.Skills);
    if (!load.Message.empty()) prompts_.ShowMessage(FromMessage(load.Message));
    state_.CurrentClass = -1;
}

void TMainFrm::CreateDialogs() {
    // In this order: the choose-string dialog opens the string table editor made before it.
    auto* rse = new TRseFrm(this, prompts_, skills_);
    auto* ste = new TSteFrm(this, prompts_);
    auto* se = new TSeFrm(this, prompts_, *ste);
    auto* oe = new TOeFrm(this, prompts_);
    auto* etpe = new TEtpeFrm(this, prompts_);
    auto* hex = new THexFrm(this, prompts_);
    dialogs_ =
        std::make_unique<const EditorDialogs>(EditorDialogs{*rse, *ste, *se, *oe, *etpe, *hex});
    changesFrm_ = new TChangesFrm(this, prompts_);
    // Delete last... says what still uses the string it would delete.
    ste->SetUsageCounter([this](std::size_t index) -> std::optional<StringUsage> {
        if (index >= Document().StringTable.size()) return std::nullopt;
        return CountUsesOfString(Document(), index);
    });
}

void TMainFrm::ConnectCommands() {
    const auto guarded = [this](void (TMainFrm::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ui_->Open1, &QAction::triggered, this, guarded(&TMainFrm::Open1Click));
    connect(ui_->Save1, &QAction::triggered, this, guarded(&TMainFrm::Save1Click));
    connect(ui_->Saveas1, &QAction::triggered, this, guarded(&TMainFrm::Saveas1Click));
    connect(ui_->Exit1, &QAction::triggered, this, guarded(&TMainFrm::Exit1Click));
    connect(ui_->HexData1, &QAction::triggered, this, guarded(&TMainFrm::HexData1Click));
    connect(ui_->Strings1, &QAction::triggered, this, guarded(&TMainFrm::Strings1Click));
    connect(ui_->About1, &QAction::triggered, this, guarded(&TMainFrm::About1Click));
    connect(ui_->Undo1, &QAction::triggered, this, guarded(&TMainFrm::Undo1Click));
    connect(ui_->Redo1, &QAction::triggered, this, guarded(&TMainFrm::Redo1Click));
    connect(ui_->Reverttooriginal1, &QAction::triggered, this,
            guarded(&TMainFrm::Reverttooriginal1Click));
    connect(ui_->Changes1, &QAction::triggered, this, guarded(&TMainFrm::Changes1Click));
    connect(ui_->Mergemods1, &QAction::triggered, this, guarded(&TMainFrm::Mergemods1Click));
    connect(ui_->Find1, &QAction::triggered, this, guarded(&TMainFrm::Find1Click));
    // Going to a result runs inside the guard of its own.
    connect(ui_->FindNext1, &QAction::triggered, this, &TMainFrm::FindNext1Click);
    connect(ui_->FindPrevious1, &QAction::triggered, this, &TMainFrm::FindPrevious1Click);
    // A GUID field's text becomes a step of the history once its editing is finished.
    for (QLineEdit* field : {ui_->G1Ed, ui_->G2Ed}) {
        connect(field, &QLineEdit::editingFinished, this, guarded(&TMainFrm::CommitGuidFields));
        connect(field, &QLineEdit::textEdited, this, &TMainFrm::RefreshTitle);
    }
    connect(ui_->VLE, &KeyValueGrid::editButtonClicked, this,
            guarded(&TMainFrm::VLEEditButtonClick));
    // A cell's text becomes a step of the history once its editing ends.
    ui_->VLE->SetCellCommit([this](int row) { return TakeInGridRow(row); });
    // Typed text shows in the title at once, and the row decides what Revert can do.
    connect(ui_->VLE, &KeyValueGrid::valueTextChanged, this, &TMainFrm::RefreshCommands);
    connect(ui_->VLE->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainFrm::RefreshCommands);

    connect(ui_->CatList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ClassSelectionEvent(SelectionRun::AfterInput); });
    ui_->CatList->installEventFilter(this);
    ui_->CatList->viewport()->installEventFilter(this);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (ClassListInput(watched, event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

void TMainFrm::showEvent(QShowEvent* event) {
    if (!shownBefore_) {
        shownBefore_ = true;
        SizeForScreen();
    }
    QMainWindow::showEvent(event);
}

QString TMainFrm::WidestKey() const {
    const QFontMetrics metrics = ui_->VLE->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest)) widest = digit;
    return QString::fromLatin1(WidestKeyName) + QStringLiteral("[0x") +
           QString(OffsetDigits, widest) + QLatin1Char(']');
}

void TMainFrm::SizeForScreen() {
    // As wide as the widest key needs beside the value column the controls were laid out
    // with, but not beyond the screen (with room for the window's frame).
    KeyValueGrid& grid = *ui_->VLE;
    const int keyWidth = grid.KeyColumnWidthFor(WidestKey());
    const int growth = std::max(0, keyWidth - grid.columnWidth(KeyValueModel::KeyColumn));
    QSize wanted(DesignClientSize.width() + growth,
                 DesignClientSize.height() + menuBar()->sizeHint().height());
    if (const QScreen* screen = this->screen()) {
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const QSize room = screen->availableGeometry().size() - QSize(2 * 8, titleBar + 8);
        wanted = wanted.boundedTo(room).expandedTo(minimumSizeHint());
    }
    // The key column takes what the window gained, the value column keeping some room. (The
    // grid follows the window's width once the resize arrives, which for a shown window may
    // be later.)
    const int gridWidth = grid.width() + wanted.width() - ui_->ClientArea->width() -
                          2 * grid.frameWidth() - grid.verticalScrollBar()->sizeHint().width();
    const int keyColumn = grid.columnWidth(KeyValueModel::KeyColumn);
    grid.setColumnWidth(KeyValueModel::KeyColumn,
                        std::max(keyColumn, std::min(keyWidth, gridWidth - LeastValueWidth)));
    resize(wanted);
}

void TMainFrm::Exit1Click() {
    close();
}

void TMainFrm::About1Click() {
    prompts_.ShowMessage(QString::fromLatin1(AboutText));
}

} // namespace brenvik::ui
