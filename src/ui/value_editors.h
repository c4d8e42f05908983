#pragma once
// The editing behind a grid row's "..." button.

#include "document/document.h"
#include "ui/forms.h"

#include <QString>

#include <vector>

namespace brenvik::ui {

extern const char* const NotAvailableMessage; // names the build's version
inline constexpr const char* EmptyPropertyMessage = "Property is empty (this is strange)!";
inline constexpr const char* InactivePropertyMessage = "Property is not active!";

// Edits property (of class classIndex in doc, or -1 for an element property inside an
// object array) through the dialog its type calls for: the choose-string dialog for a
// string reference, the entity GUID dialog for an entity reference, the array editor for
// an object array, each one of dialogs; messages and questions go through prompts. Every
// change goes through doc.ReplaceValue. True when the
// caller must refresh what it shows (after OK and after Cancel); false when no dialog was shown and
// nothing changed. subject names the property in the dialog's caption ("gCChestSpec / Stock").
// For an object array, openAt gives the rows its editor opens on (see EditObjectArray).
bool EditValue(const EditorDialogs& dialogs, Prompts& prompts, TemplateDocument& doc,
               int classIndex, TProperty& property, const QString& subject = QString(),
               const std::vector<int>& openAt = {});

} // namespace brenvik::ui
