#include "ui/forms.h"

#include "ui/UMain.h"

#include <cassert>

namespace brenvik::ui {

TMainFrm* MainFrm = nullptr;

Forms::Forms() {
    assert(MainFrm == nullptr);
    mainWindow_ = std::make_unique<TMainFrm>();
    MainFrm = mainWindow_.get();
}

Forms::~Forms() {
    MainFrm = nullptr;
    mainWindow_.reset();
}

} // namespace brenvik::ui
