#pragma once
// The string table editor: append, rename in place and delete the last entry, so that
// every surviving string keeps its index.

#include "compare/string_usage.h"
#include "document/text.h"
#include "ui/dialog_base.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TSteFrm;
}

namespace brenvik::ui {

class Anchors;

class TSteFrm : public EditorDialog {
    Q_OBJECT
public:
    TSteFrm(QWidget* parent, Prompts& prompts);
    ~TSteFrm() override;

public: // what the caller fills and reads back
    // StList := strings with entry selected (none when it is not a position of the list);
    // StEd shows the selected entry, or nothing.
    void SetStrings(const StringList& strings, int selected);
    [[nodiscard]] StringList Strings() const;
    [[nodiscard]] int SelectedIndex() const; // -1 for none
    // What uses string entry index in the document, so that Delete last... can say so;
    // nullopt when that is not known (an entry the document does not have yet).
    using UsageCounter = std::function<std::optional<StringUsage>(std::size_t index)>;
    void SetUsageCounter(UsageCounter counter) { usage_ = std::move(counter); }

public: // handlers
    void StListClick();
    void AddBtnClick();
    void DelBtnClick();
    void ChangeBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<::Ui::TSteFrm> ui_;
    UsageCounter usage_;
};

// The question Delete last... asks about entry index, holding text, used as usage says.
[[nodiscard]] QString DeleteLastQuestion(std::size_t index, const QString& text,
                                         const std::optional<StringUsage>& usage);

} // namespace brenvik::ui
