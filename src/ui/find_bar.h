#pragma once
// Edit -> Find...: the search bar under the grid and its list of results.
//
// The search runs on the window's own thread in slices of a few milliseconds (each slice
// spread over the machine's cores while the window waits for it), so the window repaints and
// takes keys between slices and no edit ever meets a search half-way through the document.
// Results show the document as it is now: a value edited since it was found shows its new
// text, and a result that no longer matches is marked.

#include "document/document.h"
#include "search/template_search.h"
#include "values/lookup_files.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QTreeView;

namespace brenvik::ui {

// One row per result: class, property (for one inside an array, the path to it:
// "Stock[1].ItemName"), value text, and what matched when it was found.
class FindResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ClassColumn, PropertyColumn, ValueColumn, MatchedColumn, ColumnCount };

    explicit FindResultsModel(const TemplateDocument& doc, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // Results of search, which must outlive them (until Clear or the next Start).
    void Start(const TemplateSearch* search);
    void Append(const std::vector<SearchHit>& hits);
    void Clear();
    [[nodiscard]] const SearchHit& Hit(int row) const {
        return hits_[static_cast<std::size_t>(row)];
    }
    // The result no longer matches as the document is now.
    [[nodiscard]] bool IsStale(int row) const;
    // The document changed: the rows in view ask again.
    void DocumentChanged();

private:
    // What a row shows of a property inside an array, worked out once for the document as
    // it is (decoding the array is not repeated for every paint).
    struct InsideTexts {
        QString Path;
        QString Value;
        bool Stale = false;
    };
    [[nodiscard]] const InsideTexts& Inside(int row) const;
    [[nodiscard]] QString ValueText(std::string_view typeName, ByteView data) const;

    const TemplateDocument& doc_;
    const TemplateSearch* search_ = nullptr;
    std::vector<SearchHit> hits_;
    mutable std::unique_ptr<EnumListCache> enumLists_;
    mutable std::unordered_map<int, InsideTexts> inside_;
};

class TFindBar : public QWidget {
    Q_OBJECT
public:
    // doc is the window's document, the same object for the window's whole life; goTo shows
    // a result: its class and row in the grid, and a property inside an array in the array
    // editor.
    TFindBar(const TemplateDocument& doc, std::function<void(const SearchHit& hit)> goTo,
             QWidget* parent = nullptr);
    ~TFindBar() override;

public: // what the window asks of it
    // Focuses the query field with its text selected.
    void FocusQuery();
    // Goes to the next (or previous) result after the current one, wrapping around.
    void GoToNext(int direction);
    // The document is about to be refilled: the search stops and its results go.
    void DocumentReplaced();
    // Refilled: the query runs again on the new document.
    void DocumentReady();
    // An edit or a string change: results show the document as it is now.
    void DocumentChanged();
    [[nodiscard]] bool Running() const { return timer_.isActive(); }
    // How far the search got: the classes before this one are searched.
    [[nodiscard]] int ClassesSearched() const { return nextClass_; }
    void Stop();
    // "Set values..." hands the results listed and those selected (both in list order) to
    // handler; without one the button stays disabled.
    using SetValuesHandler = std::function<void(const std::vector<SearchHit>& all,
                                                const std::vector<SearchHit>& selected)>;
    void SetSetValuesHandler(SetValuesHandler handler);

public: // for tests and the screenshot
    [[nodiscard]] QLineEdit& QueryField() { return *query_; }
    [[nodiscard]] QTreeView& ResultList() { return *results_; }
    [[nodiscard]] FindResultsModel& Results() { return *model_; }
    [[nodiscard]] QLabel& CountLabel() { return *count_; }
    [[nodiscard]] QCheckBox& FieldBox(SearchField field);
    [[nodiscard]] QCheckBox& WholeWordBox() { return *wholeWord_; }
    [[nodiscard]] QPushButton& SetValuesButton() { return *setValues_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restart();
    void RunSlice();
    void ShowCount();
    void GoToRow(int row);
    void SetValuesClick();
    [[nodiscard]] SearchQuery CurrentQuery() const;

    const TemplateDocument& doc_;
    std::function<void(const SearchHit&)> goTo_;
    QLineEdit* query_ = nullptr;
    QCheckBox* classes_ = nullptr;
    QCheckBox* properties_ = nullptr;
    QCheckBox* types_ = nullptr;
    QCheckBox* values_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* setValues_ = nullptr;
    SetValuesHandler setValuesHandler_;
    QTreeView* results_ = nullptr;
    FindResultsModel* model_ = nullptr;
    std::unique_ptr<TemplateSearch> search_;
    QTimer timer_;
    int nextClass_ = 0;
    // Sized from the last slice's time so that a slice takes about SliceTime.
    std::int64_t propertiesPerSlice_ = 20000;
    bool documentReady_ = true;
};

} // namespace brenvik::ui
