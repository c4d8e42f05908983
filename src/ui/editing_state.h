#pragma once
// What the window keeps about its editing besides the document: the file Save writes to and
// the class the grid shows.

#include "document/document.h"

#include <cstdint>
#include <string>

namespace brenvik::ui {

struct EditingState {
    // The file the last completed read came from, or Save as gave; empty before either.
    std::string FileName;
    // The class the grid shows; -1 for none.
    std::int32_t CurrentClass = -1;

    // True when CurrentClass names a class of doc: the grid's commands act only then.
    [[nodiscard]] bool HasCurrentClass(const TemplateDocument& doc) const {
        return CurrentClass >= 0 && CurrentClass < doc.ClassProperties.RowCount();
    }
};

} // namespace brenvik::ui
