#pragma once
// The object array editor: one grid row per element property, Add and Clear, and the rows'
// own "..." button. Each edit keeps its state in the dialog only while it runs; an array
// met inside an element opens a second editor of its own.

#include "document/document.h"
#include "ui/array_reference_marks.h"
#include "ui/dialog_base.h"
#include "ui/forms.h"
#include "values/object_array.h"

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TOeFrm;
}

namespace brenvik::ui {

class KeyValueGrid;

class TOeFrm : public EditorDialog {
    Q_OBJECT
public:
    TOeFrm(QWidget* parent, Prompts& prompts);
    ~TOeFrm() override;

    [[nodiscard]] KeyValueGrid& Grid();
    // True while an array is being edited in this editor.
    [[nodiscard]] bool IsEditing() const { return edit_.has_value(); }

public: // the editing of one array value
    // Opens the editor on property (of class classIndex, or -1 inside another array):
    // refuses a damaged value and reads or writes the class template before showing. The
    // rows' "..." buttons edit through dialogs, asking through the editor's prompts. True
    // after OK (the value rebuilt) and after Cancel (the value untouched).
    // subject names the array in the caption; its rows' dialogs name their element properties
    // after it ("gCChestSpec / Stock[1].Label"). openAt: the row the editor opens on (the
    // first one when empty or past the rows) and, when it names more, the rows of the array on
    // that row, which opens in turn once the editor shows, as its "..." button would open it.
    bool Edit(const EditorDialogs& dialogs, TemplateDocument& doc, int classIndex,
              TProperty& property, const QString& subject = QString(),
              const std::vector<int>& openAt = {});

    // What the editor holds while it is open; empty otherwise.
    [[nodiscard]] const ObjectArrayEdit* State() const { return edit_ ? &*edit_ : nullptr; }

    // The reference's value of the array that the next editor to open (this one, or one
    // opened over it) shows: its rows are marked against it. Taken by that editor's Edit;
    // nothing marks none.
    static void SetNextReference(std::optional<ArrayReference> reference);

public: // handlers
    // Commits the grid; the dialog closes with OK only when every edited text converts.
    void OKBtnClick();
    void AddBtnClick();
    void DelBtnClick();
    void VLEEditButtonClick();
    // Applies the texts of the rows the user edited to their element properties, in row
    // order. A refused text makes its row current and raises its ConversionError.
    void CommitGrid();

private:
    // The rows CommitGrid applies: every edited one, or only the one given.
    void CommitGridRows(std::optional<int> only);
    void AppendElementRows(int element);
    // The "..." button of grid row row, the array there opening on openAt.
    void EditRow(int row, const std::vector<int>& openAt);
    // The subject of the element property at grid row r.
    [[nodiscard]] QString RowSubject(int element, int property) const;

    std::unique_ptr<::Ui::TOeFrm> ui_;
    const EditorDialogs* dialogs_ = nullptr;
    TemplateDocument* doc_ = nullptr;
    std::optional<ObjectArrayEdit> edit_;
    QString subject_;
    std::optional<ArrayReferenceMarks> reference_;
};

// The object-array branch of EditValue: the single editor OeFrm serves an array of the
// document, and an array inside an element that editor shows gets a fresh editor over it,
// asking through prompts. openAt as for TOeFrm::Edit.
bool EditObjectArray(const EditorDialogs& dialogs, Prompts& prompts, TemplateDocument& doc,
                     int classIndex, TProperty& property, const QString& subject = QString(),
                     const std::vector<int>& openAt = {});

} // namespace brenvik::ui
