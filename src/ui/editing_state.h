#pragma once
// What the window keeps about its editing besides the session: the class the grid shows.

#include "document/document.h"

#include <cstdint>

namespace brenvik::ui {

struct EditingState {
    // The class the grid shows; -1 for none.
    std::int32_t CurrentClass = -1;

    // True when CurrentClass names a class of doc: the grid's commands act only then.
    [[nodiscard]] bool HasCurrentClass(const TemplateDocument& doc) const {
        return CurrentClass >= 0 && CurrentClass < doc.ClassProperties.RowCount();
    }
};

} // namespace brenvik::ui
