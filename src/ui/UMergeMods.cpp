/*
 * Merges several mods' versions of a template into the original and lets the user settle where
 * they conflict. Each change of the inputs runs a trial merge for its conflicts and rebuilds the
 * grid from them. Ticks and typed values go into choices_, by where the conflict is, so they
 * outlive both the grid and the conflict list. The final merge starts again from the original with
 * these choices, and its document is kept only when no conflict is left. Choices name a mod by its
 * row in mods_, so removing or moving a mod must renumber them.
 */
#include "ui/UMergeMods.h"

#include "document/errors.h"
#include "document/template_file.h"
#include "ui/command_guard.h"
#include "ui/editor_context.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui_UMergeMods.h"
#include "values/value_entry.h"
#include "values/value_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>

namespace brenvik::ui {

namespace {

TemplateDocument ReadComplete(const QString& path) {
    TemplateDocument doc;
    const std::string file = ToPath(path).string();
    const ReadResult result = ReadTemplate(doc, file);
    // Every outcome but Completed is thrown as a refusal that names the file, so a partly read
    // document never reaches the cache in Read.
    if (result.Outcome != ReadOutcome::Completed)
        throw Refusal(file + ": " + result.Message, MessageEncoding::Utf8);
    return doc;
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TMergeModsFrm::TMergeModsFrm(QWidget* parent, Prompts& prompts, QString startFolder)
    : EditorDialog(parent, prompts), ui_(std::make_unique<::Ui::TMergeModsFrm>()),
      folder_(std::move(startFolder)) {
    ui_->setupUi(this);
    ui_->OKBtn->setDefault(true);
    SetMainField(ui_->OrigBtn);
    const auto guarded = [this](void (TMergeModsFrm::*command)()) {
        return [this, command] { RunCommand(prompts_, [&] { (this->*command)(); }); };
    };
    connect(ui_->OrigBtn, &QPushButton::clicked, this, guarded(&TMergeModsFrm::ChooseOriginal));
    connect(ui_->AddBtn, &QPushButton::clicked, this, guarded(&TMergeModsFrm::ChooseMod));
    connect(ui_->RemoveBtn, &QPushButton::clicked, this, guarded(&TMergeModsFrm::RemoveMod));
    connect(ui_->UpBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [&] { MoveMod(-1); }); });
    connect(ui_->DownBtn, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [&] { MoveMod(1); }); });
    connect(ui_->AllBtn, &QPushButton::clicked, this, guarded(&TMergeModsFrm::AllFromThisMod));
    connect(ui_->OKBtn, &QPushButton::clicked, this, guarded(&TMergeModsFrm::Merge));
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->ConflictGrid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        RunCommand(prompts_, [&] { CellChanged(row, column); });
    });
    ModsChanged();
}

TMergeModsFrm::~TMergeModsFrm() = default;

void TMergeModsFrm::SetOriginal(const QString& path) {
    // The absolute path with native separators is also the name under which Read caches the
    // document, so original_ and mods_ must both be spelled this way.
    original_ = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    ui_->OrigEd->setText(original_);
    folder_ = QFileInfo(path).absolutePath();
    ModsChanged();
}

void TMergeModsFrm::AddMod(const QString& path) {
    mods_.append(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    folder_ = QFileInfo(path).absolutePath();
    ModsChanged();
    ui_->ModList->setCurrentRow(static_cast<int>(mods_.size()) - 1);
}

void TMergeModsFrm::ChooseOriginal() {
    if (const auto path = prompts_.OpenFileName(folder_)) SetOriginal(*path);
}

void TMergeModsFrm::ChooseMod() {
    if (const auto path = prompts_.OpenFileName(folder_)) AddMod(*path);
}

void TMergeModsFrm::RemoveMod() {
    const int row = ui_->ModList->currentRow();
    if (row < 0) return;
    mods_.removeAt(row);
    // The choices of the mod removed go; those of the mods after it follow them up.
    const auto removed = static_cast<std::size_t>(row);
    // A typed choice has no Mod and stays. With row 1 of three removed, choices of mod 1 go, those
    // of mod 2 become mod 1 and those of mod 0 keep their number.
    std::erase_if(choices_, [removed](const auto& entry) { return entry.second.Mod == removed; });
    for (auto& [where, choice] : choices_)
        if (choice.Mod && *choice.Mod > removed) --*choice.Mod;
    ModsChanged();
}

// by must be -1 or 1: the choices are renumbered by a plain swap, which would leave the rows in
// between wrong on a longer move.
void TMergeModsFrm::MoveMod(int by) {
    const int row = ui_->ModList->currentRow();
    const int to = row + by;
    // Row -1, nothing selected, needs its own test: moving down from it gives 0, which is within
    // range.
    if (row < 0 || to < 0 || to >= mods_.size()) return;
    mods_.move(row, to);
    // A choice stays with its mod: the two swapped places.
    for (auto& [where, choice] : choices_)
        if (choice.Mod == static_cast<std::size_t>(row))
            choice.Mod = static_cast<std::size_t>(to);
        else if (choice.Mod == static_cast<std::size_t>(to))
            choice.Mod = static_cast<std::size_t>(row);
    ModsChanged();
    // ModsChanged cleared the list and its selection; putting it back lets a second press move the
    // same mod on.
    ui_->ModList->setCurrentRow(to);
}

void TMergeModsFrm::ModsChanged() {
    // What the list no longer names is read again should it come back.
    std::erase_if(read_, [this](const auto& entry) {
        return entry.first != original_ && !mods_.contains(entry.first);
    });
    ui_->ModList->clear();
    for (const QString& mod : mods_)
        ui_->ModList->addItem(QFileInfo(mod).fileName() + QStringLiteral("  (") + mod +
                              QLatin1Char(')'));
    conflicts_.clear();
    const bool ready = !original_.isEmpty() && !mods_.isEmpty();
    ui_->OKBtn->setEnabled(ready);
    if (ready) {
        // A failure to read or merge still gets the grid rebuilt before the exception goes on,
        // because ModColumn and TypedColumn already follow the new mods_ while the old columns
        // would not.
        try {
            FindConflicts();
        } catch (...) {
            FillGrid();
            throw;
        }
    }
    FillGrid();
}

// The reference stays valid while other paths are read, as std::map does not move its elements on
// insertion; RunMerge relies on this when it collects pointers. A failed read throws before
// anything is stored, so the next call tries the file again.
const TemplateDocument& TMergeModsFrm::Read(const QString& path) {
    auto found = read_.find(path);
    if (found == read_.end()) found = read_.emplace(path, ReadComplete(path)).first;
    return found->second;
}

void TMergeModsFrm::FindConflicts() {
    TemplateDocument result;
    std::vector<ModConflict> conflicts;
    (void)RunMerge(result, conflicts);
    conflicts_ = std::move(conflicts);
}

bool TMergeModsFrm::RunMerge(TemplateDocument& result, std::vector<ModConflict>& conflicts) {
    // A copy, since the merge writes into result and the cached original must serve later runs.
    result = Read(original_);
    std::vector<ModInput> inputs;
    for (const QString& mod : mods_)
        inputs.push_back({&Read(mod), ToBytes(QFileInfo(mod).fileName())});
    ValueSettings settings;
    settings.DataFolders = DataFolders();
    settings.DecimalSeparator = DecimalSeparator();
    const ModMergeReport report = MergeMods(
        result, inputs, ConflictPolicy::Stop, settings,
        [&](const ModConflict& conflict) -> std::optional<ModChoice> {
            // Answers a conflict from choices_: a chosen mod by its number, otherwise the typed
            // text encoded for the conflict's type. No entry, or a text that gives no bytes,
            // returns nullopt, which makes no choice.
            const auto chosen = choices_.find(conflict.Where);
            if (chosen == choices_.end()) return std::nullopt;
            if (chosen->second.Mod) return ModChoice{chosen->second.Mod, std::nullopt};
            const auto bytes = EncodeTypedText(
                conflict.Type, TypedBytes(chosen->second.Typed, QStringLiteral("Typed value")),
                settings.DecimalSeparator);
            if (!bytes) return std::nullopt;
            return ModChoice{std::nullopt, *bytes};
        });
    conflicts = report.Conflicts;
    if (report.TakenWhole)
        throw Refusal("A mod has other classes than the original; the editor merges mods of one "
                      "structure (tple merge-mods takes such a mod whole)");
    return report.Settled();
}

void TMergeModsFrm::FillGrid() {
    // setItem emits cellChanged, and CellChanged must not take the filling for edits: the empty
    // typed cell of a row would erase the tick just restored from choices_.
    filling_ = true;
    QTableWidget& grid = *ui_->ConflictGrid;
    grid.clear();
    // With two mods the columns are 0 where, 1 original, 2 and 3 the mods and 4 the typed value,
    // so TypedColumn() is 4 and the count 5.
    grid.setColumnCount(TypedColumn() + 1);
    grid.setRowCount(static_cast<int>(conflicts_.size()));
    QStringList titles{QStringLiteral("Where"), QStringLiteral("Original")};
    for (const QString& mod : mods_)
        titles.append(QFileInfo(mod).fileName());
    titles.append(QStringLiteral("Typed value"));
    grid.setHorizontalHeaderLabels(titles);
    for (int r = 0; r < static_cast<int>(conflicts_.size()); ++r) {
        const ModConflict& conflict = conflicts_[static_cast<std::size_t>(r)];
        const Choice* choice = nullptr;
        if (const auto found = choices_.find(conflict.Where); found != choices_.end())
            choice = &found->second;
        const auto fixed = [](const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return item;
        };
        QString where = Utf8(conflict.Where);
        if (!conflict.Type.empty()) where += QStringLiteral(" (") + Utf8(conflict.Type) + ')';
        auto* whereItem = fixed(where);
        whereItem->setToolTip(Utf8(conflict.Why));
        grid.setItem(r, 0, whereItem);
        grid.setItem(r, 1, fixed(Utf8(conflict.Original)));
        // Each mod gets a blank fixed cell first; only a mod with a value in this conflict has it
        // replaced by one that can be ticked.
        for (int m = 0; m < static_cast<int>(mods_.size()); ++m)
            grid.setItem(r, ModColumn(m), fixed(QString()));
        for (const ModConflict::ModValue& value : conflict.Mods) {
            auto* item = new QTableWidgetItem(Utf8(value.Text));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            const bool chosen = choice && choice->Mod == value.Mod;
            item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
            grid.setItem(r, ModColumn(static_cast<int>(value.Mod)), item);
        }
        auto* typed = new QTableWidgetItem(choice && !choice->Mod ? choice->Typed : QString());
        typed->setFlags(conflict.Typeable
                            ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                            : Qt::ItemFlags());
        grid.setItem(r, TypedColumn(), typed);
    }
    grid.resizeColumnsToContents();
    // Counts conflicts without an entry in choices_, not the entries, because choices_ may still
    // hold some for conflicts no longer listed. Five conflicts with three chosen give 2 open.
    std::size_t open = 0;
    for (const ModConflict& conflict : conflicts_)
        open += !choices_.contains(conflict.Where);
    ui_->ConflictLbl->setText(
        original_.isEmpty() || mods_.isEmpty() ? QStringLiteral("Choose the original and the mods.")
        : conflicts_.empty()
            ? QStringLiteral("The mods do not conflict.")
            : QStringLiteral("%1 conflicts, %2 not settled: tick a mod's value or type one.")
                  .arg(conflicts_.size())
                  .arg(open));
    filling_ = false;
}

// Turns one edited cell into a change of choices_. The rebuild is queued before the text is
// checked, so it follows even a throw, and it waits for the event loop because FillGrid deletes
// the very item being signalled.
void TMergeModsFrm::CellChanged(int row, int column) {
    if (filling_ || row < 0 || row >= static_cast<int>(conflicts_.size())) return;
    // The grid shows the choices as they stand afterwards, a refused text gone.
    QTimer::singleShot(0, this, [this] { FillGrid(); });
    const ModConflict& conflict = conflicts_[static_cast<std::size_t>(row)];
    QTableWidgetItem* item = ui_->ConflictGrid->item(row, column);
    if (column == TypedColumn()) {
        const QString text = item->text();
        if (text.isEmpty()) {
            choices_.erase(conflict.Where);
        } else {
            // Refused at once, as the grid refuses it.
            (void)EncodeTypedText(conflict.Type, TypedBytes(text, QStringLiteral("Typed value")),
                                  DecimalSeparator());
            choices_[conflict.Where] = {std::nullopt, text};
        }
    } else if (column >= ModColumn(0) && column < TypedColumn()) {
        const auto mod = static_cast<std::size_t>(column - ModColumn(0));
        // A tick replaces whatever was chosen for the conflict, a typed text included. Taking a
        // tick away drops the choice only if it is this mod's, so a change in another mod's cell
        // leaves it.
        if (item->checkState() == Qt::Checked)
            choices_[conflict.Where] = {mod, QString()};
        else if (choices_.contains(conflict.Where) && choices_[conflict.Where].Mod == mod)
            choices_.erase(conflict.Where);
    }
}

// Goes by the column of the current cell; its row does not matter. Conflicts in which the mod has
// a value lose any earlier choice, typed ones too; the others keep theirs.
void TMergeModsFrm::AllFromThisMod() {
    const int column = ui_->ConflictGrid->currentColumn();
    if (column < ModColumn(0) || column >= TypedColumn()) {
        prompts_.ShowMessage(QStringLiteral("Select a value of the mod to take everything from."));
        return;
    }
    const auto mod = static_cast<std::size_t>(column - ModColumn(0));
    for (const ModConflict& conflict : conflicts_)
        for (const ModConflict::ModValue& value : conflict.Mods)
            if (value.Mod == mod) choices_[conflict.Where] = {mod, QString()};
    FillGrid();
}

void TMergeModsFrm::Merge() {
    TemplateDocument result;
    std::vector<ModConflict> conflicts;
    const bool settled = RunMerge(result, conflicts);
    if (!settled) {
        conflicts_ = std::move(conflicts);
        FillGrid();
        std::size_t open = 0;
        for (const ModConflict& conflict : conflicts_)
            open += !conflict.Settled();
        prompts_.ShowMessage(QStringLiteral("%1 of the conflicts are not settled yet.").arg(open));
        return;
    }
    // Stored only for a settled merge and before accept(), so a caller that sees the dialog
    // accepted finds both set.
    originalPath_ = ToPath(original_).string();
    merged_ = std::move(result);
    accept();
}

int TMergeModsFrm::ConflictCount() const {
    return static_cast<int>(conflicts_.size());
}

QString TMergeModsFrm::Cell(int row, int column) const {
    const QTableWidgetItem* item = ui_->ConflictGrid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace brenvik::ui
