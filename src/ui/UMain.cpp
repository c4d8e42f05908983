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

namespace brenvik::ui {

namespace {
// The client area the controls' rectangles were laid out for.
constexpr QSize DesignClientSize(729, 449);
// The smallest client area: every control keeps a usable size and its place beside the
// others (the GUID fields still show a whole reference, the grid a few rows).
constexpr QSize MinimumClientSize(560, 320);

const char* const AboutText = "Brenvik v" BRENVIK_VERSION
                              "\n\rTemplate editor for Veldar\n\rMade by the Brenvik contributors";
} // namespace

TMainFrm::TMainFrm(Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), ui_(std::make_unique<::Ui::TMainFrm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("MainFrm"));
    classes_ = new ClassListModel(session_, this);
    ui_->CatList->setModel(classes_);
    ui_->CatList->setIconSize(ChangeMark().size());
    // Undo and Redo keep the standard keys of the platform, Ctrl+Y besides.
    ui_->Undo1->setShortcuts(QKeySequence::Undo);
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    ui_->Redo1->setShortcuts(redoKeys);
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

void TMainFrm::Exit1Click() {
    close();
}

void TMainFrm::About1Click() {
    prompts_.ShowMessage(QString::fromLatin1(AboutText));
}

} // namespace brenvik::ui
