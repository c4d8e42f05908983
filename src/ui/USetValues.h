#pragma once
// The search bar's "Set values...": one expression for the values of the results listed (or
// of those selected), with a preview of how many values it changes and every value that
// refuses it. OK is taken only when every value takes it; the caller then sets them all as one
// step.

#include "search/template_search.h"
#include "search/value_setting.h"
#include "ui/dialog_base.h"
#include "values/value_context.h"

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TSetValuesFrm;
}

class QCheckBox;
class QLineEdit;

namespace brenvik::ui {

class TSetValuesFrm : public EditorDialog {
    Q_OBJECT
public:
    TSetValuesFrm(QWidget* parent, Prompts& prompts);
    ~TSetValuesFrm() override;

public: // what the caller fills and reads back
    // The results to set, of doc, which must not change while the dialog is open; selected
    // are those the list has selected (the check box offers them when there are any).
    void SetResults(const TemplateDocument& doc, std::vector<SearchHit> all,
                    std::vector<SearchHit> selected, const ValueContext& context);
    // After OK: what is to be set, every value having taken the expression.
    [[nodiscard]] const ValueSettingPlan& Plan() const { return plan_; }
    [[nodiscard]] QString ExpressionText() const;

public: // for tests
    [[nodiscard]] QLineEdit& ExpressionField();
    [[nodiscard]] QCheckBox& SelectedBox();
    [[nodiscard]] QString PreviewText() const;
    [[nodiscard]] QString RefusalsText() const;

public: // handlers
    // The preview of what the expression typed does to the results chosen.
    void Preview();
    // Closes with OK when every value takes the expression and one changes at least.
    void OKBtnClick();

private:
    std::unique_ptr<::Ui::TSetValuesFrm> ui_;
    const TemplateDocument* doc_ = nullptr;
    std::vector<SearchHit> all_;
    std::vector<SearchHit> selected_;
    ValueContext context_;
    ValueSettingPlan plan_;
    bool planned_ = false; // plan_ is the expression's as typed
};

} // namespace brenvik::ui
