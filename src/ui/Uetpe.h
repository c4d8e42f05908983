#pragma once
// The entity GUID dialog: an active flag and the GUID reference text.

#include "ui/dialog_base.h"

#include <memory>

namespace Ui {
class TEtpeFrm;
}

namespace brenvik::ui {

class TEtpeFrm : public EditorDialog {
    Q_OBJECT
public:
    TEtpeFrm(QWidget* parent, Prompts& prompts);
    ~TEtpeFrm() override;

public: // what the caller fills and reads back
    // Sets GUIDEd's text and ActBox's tick, GUIDEd enabled exactly when ticked.
    void SetReference(const QString& guidText, bool active);
    [[nodiscard]] QString GuidText() const;
    [[nodiscard]] bool IsActive() const;
    void SetActive(bool active);

public: // handlers
    void ActBoxClick();
    // Closes with OK once an active reference's text is a GUID reference; otherwise says why
    // (naming the field) and stays open with the text as typed.
    void OKBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<::Ui::TEtpeFrm> ui_;
};

} // namespace brenvik::ui
