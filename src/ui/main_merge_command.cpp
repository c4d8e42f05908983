// File -> Merge mods...: the dialog, then its result as an untitled document.

#include "ui/UMain.h"
#include "ui/UMergeMods.h"
#include "ui/busy_cursor.h"
#include "ui/class_list_model.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"
#include "ui/reference_compare.h"
#include "ui_UMain.h"

namespace brenvik::ui {

void TMainFrm::Mergemods1Click() {
    if (!MayDiscardDocument()) return;
    TMergeModsFrm dialog(this, prompts_, DialogFolder());
    if (dialog.exec() != QDialog::Accepted) return;
    const int mods = static_cast<int>(dialog.Mods().size());
    const std::string title = "Merge of " + std::to_string(mods) + (mods == 1 ? " mod" : " mods");
    // No search may look at a document while it is being replaced.
    findBar_->DocumentReplaced();
    struct SearchAgain {
        TFindBar& bar;
        ~SearchAgain() { bar.DocumentReady(); }
    } searchAgain{*findBar_};
    const BusyCursor busy;
    reference_->Stop(); // a reference read under way would replace the original
    session_.OpenMerged(dialog.OriginalPath(), dialog.Merged(), title,
                        "merge of " + std::to_string(mods) + (mods == 1 ? " mod" : " mods"));
    ui_->VLE->Clear();
    state_.CurrentClass = -1;
    classes_->ShowClasses(Document().ClassProperties.RowCount());
    ui_->Strings1->setEnabled(true);
    ShowGuidFields();
}

} // namespace brenvik::ui
