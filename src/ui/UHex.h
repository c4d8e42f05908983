#pragma once
// The hex data dialog: a value's bytes as hex text, neither checked nor reformatted here.

#include "ui/dialog_base.h"

#include <memory>

namespace Ui {
class THexFrm;
}

namespace brenvik::ui {

class THexFrm : public EditorDialog {
    Q_OBJECT
public:
    THexFrm(QWidget* parent, Prompts& prompts);
    ~THexFrm() override;

public: // what the caller fills and reads back
    void SetHexText(const QString& text);
    [[nodiscard]] QString HexText() const; // the whole text, line breaks included

public: // handlers
    void FormCreate();

private:
    std::unique_ptr<::Ui::THexFrm> ui_;
};

} // namespace brenvik::ui
