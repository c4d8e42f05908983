#pragma once
// The hex data dialog: a value's bytes as hex text. OK takes the text exactly or refuses it,
// naming the character and its position; the dialog then stays open with the text as typed.

#include "ui/dialog_base.h"

#include "document/bytes.h"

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
    // After OK: the bytes the text gave.
    [[nodiscard]] const Bytes& HexBytes() const { return bytes_; }

public: // handlers
    void FormCreate();
    // Takes the text as bytes and closes with OK, or says why it cannot and stays open.
    void OKBtnClick();

private:
    std::unique_ptr<::Ui::THexFrm> ui_;
    Bytes bytes_;
};

// Typed hex text as bytes: hex digits in either case, two per byte, with spaces, tabs and
// line breaks anywhere between them. Anything else, or an odd number of digits, raises a
// ConversionError naming the character and its position (counted from 1).
[[nodiscard]] Bytes TypedHexBytes(const QString& text);

} // namespace brenvik::ui
