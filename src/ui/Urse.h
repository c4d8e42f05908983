#pragma once
// The skill requirement dialog: a required value and a skill number shown with its name.
// No command shows it.

#include "document/text.h"
#include "ui/dialog_base.h"

#include <memory>

namespace Ui {
class TRseFrm;
}

namespace brenvik::ui {

class TRseFrm : public EditorDialog {
    Q_OBJECT
public:
    TRseFrm(QWidget* parent, Prompts& prompts, const StringList& skills);
    ~TRseFrm() override;

public: // handlers
    void SkEdChange();

private:
    std::unique_ptr<::Ui::TRseFrm> ui_;
    const StringList& skills_;
};

} // namespace brenvik::ui
