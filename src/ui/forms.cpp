/*
 * Ties the main window's life to a Forms object.
 */
#include "ui/forms.h"

#include "ui/UMain.h"

namespace brenvik::ui {

Forms::Forms(Prompts& prompts) : mainWindow_(std::make_unique<TMainFrm>(prompts)) {
}

// Defined here, where TMainFrm is complete, because unique_ptr cannot delete a type that is only
// declared.
Forms::~Forms() = default;

} // namespace brenvik::ui
