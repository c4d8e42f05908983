#include "ui/find_bar.h"

#include "document/errors.h"
#include "document/text.h"
#include "ui/editor_context.h"
#include "ui/qt_text.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace brenvik::ui {

namespace {

// A slice this long leaves the window answering well within a frame or two, even when the
// machine is busy and a slice takes a few times longer than the last.
constexpr double SliceMilliseconds = 5.0;

const QString StaleTip = QStringLiteral("Changed since it was found: it no longer matches");

// "property, type": the fields that matched, as tple names them.
QString MatchedText(unsigned fields) {
    QStringList names;
    for (const std::string_view name : SearchFieldNames(fields))
        names << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return names.join(QStringLiteral(", "));
}

} // namespace

// ---- the results --------------------------------------------------------------------------

FindResultsModel::FindResultsModel(const TemplateDocument& doc, QObject* parent)
    : QAbstractTableModel(parent), doc_(doc) {
}

int FindResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int FindResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ClassColumn:
        return QStringLiteral("Class");
    case PropertyColumn:
        return QStringLiteral("Property");
    case ValueColumn:
        return QStringLiteral("Value");
    case MatchedColumn:
        return QStringLiteral("Matched");
    default:
        return {};
    }
}

bool FindResultsModel::IsStale(int row) const {
    if (search_ == nullptr || row < 0 || row >= rowCount()) return false;
    const SearchHit& hit = Hit(row);
    if (hit.Inside >= 0) return Inside(row).Stale;
    const unsigned now = hit.Row < 0 ? search_->MatchClassName(hit.ClassIndex)
                                     : search_->MatchProperty(hit.ClassIndex, hit.Row);
    return now == 0;
}

QString FindResultsModel::ValueText(std::string_view typeName, ByteView data) const {
    ValueContext context = MakeValueContext(doc_.StringTable);
    if (!enumLists_) enumLists_ = std::make_unique<EnumListCache>(context.DataFolders);
    context.EnumLists = enumLists_.get();
    try {
        return FromBytes(FormatValue(typeName, data, context));
    } catch (const Error&) {
        // A list file that cannot be read: the number, as without one.
        context.EnumLists = nullptr;
        context.DataFolders = DataSearchPath();
        return FromBytes(FormatValue(typeName, data, context));
    }
}

const FindResultsModel::InsideTexts& FindResultsModel::Inside(int row) const {
    if (const auto known = inside_.find(row); known != inside_.end()) return known->second;
    // Rows come into view a screenful at a time: what was worked out for others goes once
    // there are many.
    if (inside_.size() >= 4096) inside_.clear();
    InsideTexts& texts = inside_[row];
    const SearchHit& hit = Hit(row);
    const TProperty& holder = doc_.ClassProperties.Item(hit.ClassIndex, hit.Row);
    const std::optional<ElementPropertyPlace> place =
        IsObjectArrayType(doc_.TypeNameOf(holder))
            ? FindElementPropertyAt(holder.Data(), hit.Inside, doc_.StringTable)
            : std::nullopt;
    if (!place) {
        // Edited away: the array's own name, and nothing that matches.
        texts.Path = FromBytes(doc_.NameOf(holder));
        texts.Stale = true;
        return texts;
    }
    ElementPath path = place->Path;
    path.Base = PathName(doc_.NameOf(holder));
    texts.Path = FromBytes(ElementPathText(path));
    const std::string_view typeName = place->TypeIndex < doc_.StringTable.size()
                                          ? std::string_view(doc_.StringTable[place->TypeIndex])
                                          : std::string_view();
    texts.Value = ValueText(typeName, place->Value);
    texts.Stale =
        search_ == nullptr || search_->MatchProperty(hit.ClassIndex, hit.Row, hit.Inside) == 0;
    return texts;
}

QVariant FindResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SearchHit& hit = Hit(index.row());
    if (role == Qt::ForegroundRole)
        return IsStale(index.row()) ? QVariant(QColor(Qt::gray)) : QVariant();
    if (role == Qt::ToolTipRole) return IsStale(index.row()) ? QVariant(StaleTip) : QVariant();
    if (role != Qt::DisplayRole) return {};
    if (index.column() == MatchedColumn) return MatchedText(hit.Fields);
    if (hit.ClassIndex >= static_cast<int>(doc_.ClassHeaders.size()) ||
        hit.ClassIndex >= doc_.ClassProperties.RowCount())
        return {};
    if (index.column() == ClassColumn)
        return FromBytes(
            doc_.ReadName(doc_.ClassHeaders[static_cast<std::size_t>(hit.ClassIndex)].NameIndex));
    if (hit.Row < 0 || hit.Row >= doc_.ClassProperties.ColCount(hit.ClassIndex)) return {};
    if (hit.Inside >= 0) {
        const InsideTexts& texts = Inside(index.row());
        return index.column() == PropertyColumn ? texts.Path : texts.Value;
    }
    const TProperty& property = doc_.ClassProperties.Item(hit.ClassIndex, hit.Row);
    if (index.column() == PropertyColumn) return FromBytes(doc_.NameOf(property));
    return ValueText(doc_.TypeNameOf(property), property.Data());
}

void FindResultsModel::Start(const TemplateSearch* search) {
    beginResetModel();
    search_ = search;
    hits_.clear();
    inside_.clear();
    enumLists_.reset(); // list files are read afresh for each search
    endResetModel();
}

void FindResultsModel::Append(const std::vector<SearchHit>& hits) {
    if (hits.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(hits.size()) - 1);
    hits_.insert(hits_.end(), hits.begin(), hits.end());
    endInsertRows();
}

void FindResultsModel::Clear() {
    Start(nullptr);
}

void FindResultsModel::DocumentChanged() {
    inside_.clear();
    if (hits_.empty()) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// ---- the bar --------------------------------------------------------------------------------

TFindBar::TFindBar(const TemplateDocument& doc, std::function<void(const SearchHit&)> goTo,
                   QWidget* parent)
    : QWidget(parent), doc_(doc), goTo_(std::move(goTo)) {
    setObjectName(QStringLiteral("FindBar"));
    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("FindEd"));
    query_->setPlaceholderText(QStringLiteral("Find in names, types and values"));
    query_->setClearButtonEnabled(true);
    auto box = [this](const char* name, const char* text, bool checked) {
        auto* check = new QCheckBox(QString::fromLatin1(text), this);
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(checked);
        connect(check, &QCheckBox::toggled, this, &TFindBar::Restart);
        return check;
    };
    classes_ = box("ClassesBox", "Classes", true);
    properties_ = box("PropertiesBox", "Properties", true);
    types_ = box("TypesBox", "Types", true);
    values_ = box("ValuesBox", "Values", true);
    wholeWord_ = box("WholeWordBox", "Whole word", false);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FindCount"));
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QStringLiteral("9,999,999 results, searching...")));

    model_ = new FindResultsModel(doc_, this);
    results_ = new QTreeView(this);
    results_->setObjectName(QStringLiteral("FindList"));
    results_->setModel(model_);
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true); // hundreds of thousands of results cost nothing
    results_->setAllColumnsShowFocus(true);
    // Several results can be selected, for Set values...
    results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The value takes the room that is left; what matched is a word or three at the end.
    results_->header()->setStretchLastSection(false);
    results_->header()->setSectionResizeMode(FindResultsModel::ValueColumn, QHeaderView::Stretch);
    results_->setMinimumHeight(8 * results_->fontMetrics().height()); // a few results in view
    results_->setColumnWidth(FindResultsModel::ClassColumn, 160);
    results_->setColumnWidth(FindResultsModel::PropertyColumn, 140);
    results_->setColumnWidth(
        FindResultsModel::MatchedColumn,
        results_->fontMetrics().horizontalAdvance(QStringLiteral("property, type, value")) + 16);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Find:"), this));
    row->addWidget(query_, 1);
    for (QCheckBox* check : {classes_, properties_, types_, values_, wholeWord_})
        row->addWidget(check);
    row->addWidget(count_);
    setValues_ = new QPushButton(QStringLiteral("Set values..."), this);
    setValues_->setObjectName(QStringLiteral("SetValuesBtn"));
    setValues_->setEnabled(false);
    connect(setValues_, &QPushButton::clicked, this, &TFindBar::SetValuesClick);
    row->addWidget(setValues_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addLayout(row);
    layout->addWidget(results_, 1);

    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &TFindBar::RunSlice);
    connect(query_, &QLineEdit::textChanged, this, &TFindBar::Restart);
    connect(query_, &QLineEdit::returnPressed, this, [this] { GoToNext(1); });
    connect(results_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { GoToRow(index.row()); });
    query_->installEventFilter(this);
    results_->installEventFilter(this);
    ShowCount();
}

TFindBar::~TFindBar() = default;

QCheckBox& TFindBar::FieldBox(SearchField field) {
    switch (field) {
    case ClassNameField:
        return *classes_;
    case PropertyNameField:
        return *properties_;
    case TypeNameField:
        return *types_;
    default:
        return *values_;
    }
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == query_ && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // Escape stops a running search; with none running it leaves the bar.
        if (Running()) {
            Stop();
            ShowCount();
        } else if (parentWidget() != nullptr) {
            parentWidget()->hide();
        }
        return true;
    }
    if (watched == results_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        GoToRow(results_->currentIndex().row());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

SearchQuery TFindBar::CurrentQuery() const {
    SearchQuery query;
    // A character no template can hold matches nothing (the text stays empty).
    if (TryUtf8ToCp1252(query_->text().toStdString(), query.Text, NonUtf8Bytes::Kept))
        query.Text.clear();
    query.Fields = (classes_->isChecked() ? ClassNameField : 0u) |
                   (properties_->isChecked() ? PropertyNameField : 0u) |
                   (types_->isChecked() ? TypeNameField : 0u) |
                   (values_->isChecked() ? ValueTextField : 0u);
    query.WholeWord = wholeWord_->isChecked();
    return query;
}

void TFindBar::Stop() {
    timer_.stop();
}

void TFindBar::Restart() {
    Stop();
    model_->Clear();
    search_.reset();
    nextClass_ = 0;
    const SearchQuery query = CurrentQuery();
    if (documentReady_ && !query.Text.empty() && query.Fields != 0) {
        search_ = std::make_unique<TemplateSearch>(doc_, query, MakeValueContext(doc_.StringTable));
        model_->Start(search_.get());
        timer_.start();
    }
    ShowCount();
}

void TFindBar::RunSlice() {
    if (!search_ || !documentReady_) {
        Stop();
        return;
    }
    const int classCount = search_->ClassCount();
    int end = nextClass_;
    std::int64_t properties = 0;
    while (end < classCount && properties < propertiesPerSlice_)
        properties += doc_.ClassProperties.ColCount(end++) + 1;
    const auto start = std::chrono::steady_clock::now();
    std::vector<SearchHit> hits;
    search_->Search(nextClass_, end, hits);
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    nextClass_ = end;
    model_->Append(hits);
    // The next slice sized to take about SliceMilliseconds at this slice's pace, growing by
    // no more than half at a time.
    if (properties > 0)
        propertiesPerSlice_ = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(static_cast<double>(properties) * SliceMilliseconds /
                                      std::max(took, 0.05)),
            1000, std::clamp<std::int64_t>(properties + properties / 2, 1000, 2'000'000));
    if (nextClass_ >= classCount) Stop();
    ShowCount();
}

void TFindBar::ShowCount() {
    const int count = model_->rowCount();
    QString text;
    if (search_) {
        text = QLocale().toString(count) +
               (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
        if (Running()) {
            text += QStringLiteral(", searching...");
        } else if (nextClass_ < search_->ClassCount()) {
            text += QStringLiteral(" (stopped)");
        }
    }
    count_->setText(text);
    setValues_->setEnabled(setValuesHandler_ && !Running() && model_->rowCount() > 0);
}

void TFindBar::SetSetValuesHandler(SetValuesHandler handler) {
    setValuesHandler_ = std::move(handler);
    ShowCount();
}

void TFindBar::SetValuesClick() {
    if (!setValuesHandler_ || Running()) return;
    std::vector<SearchHit> all;
    all.reserve(static_cast<std::size_t>(model_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r)
        all.push_back(model_->Hit(r));
    QModelIndexList rows = results_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<SearchHit> selected;
    for (const QModelIndex& index : rows)
        selected.push_back(model_->Hit(index.row()));
    setValuesHandler_(all, selected);
}

void TFindBar::FocusQuery() {
    query_->setFocus(Qt::ShortcutFocusReason);
    query_->selectAll();
}

void TFindBar::GoToRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    results_->setCurrentIndex(model_->index(row, 0));
    results_->scrollTo(results_->currentIndex()); // F3 walks the list: the result stays in view
    // A copy: the search goes on while a dialog that going there opens is shown, and what it
    // finds moves the results.
    const SearchHit hit = model_->Hit(row);
    goTo_(hit);
}

void TFindBar::GoToNext(int direction) {
    const int count = model_->rowCount();
    if (count == 0) return;
    const int current = results_->currentIndex().isValid() ? results_->currentIndex().row() : -1;
    int row = current < 0 ? (direction > 0 ? 0 : count - 1) : current + direction;
    row = ((row % count) + count) % count;
    GoToRow(row);
}

void TFindBar::DocumentReplaced() {
    documentReady_ = false;
    Stop();
    model_->Clear();
    search_.reset();
    ShowCount();
}

void TFindBar::DocumentReady() {
    documentReady_ = true;
    Restart();
}

void TFindBar::DocumentChanged() {
    model_->DocumentChanged();
}

} // namespace brenvik::ui
