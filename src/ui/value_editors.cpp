/*
 * Chooses an editor by the property's type name and writes the accepted value back to the
 * document. EditValue tests for a string reference, an entity reference and an object array in
 * turn, and any other type gets only a message. The two helpers fill a dialog, run it and read it
 * after OK; their result tells whether the dialog ran, not whether the value changed.
 */
#include "ui/value_editors.h"

#include "document/errors.h"
#include "document/object_array_codec.h"
#include "ui/Uetpe.h"
#include "ui/Uoe.h"
#include "ui/Use.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "values/references.h"
#include "values/type_names.h"

#include "build_config.h"

#include <limits>
#include <string>

namespace brenvik::ui {

// The pieces join at compile time, so BRENVIK_VERSION must be a string literal.
const char* const NotAvailableMessage = "Not available in this version (v" BRENVIK_VERSION ")!";

namespace {

bool EditStringRef(TSeFrm& seFrm, TemplateDocument& doc, int classIndex, TProperty& property,
                   const QString& subject) {
    seFrm.SetSubject(subject);
    seFrm.SetStrings(doc.StringTable, StringRefSelection(property.Data(), doc.StringTable.size()));
    if (seFrm.exec() == QDialog::Accepted) {
        const int selected = seFrm.SelectedIndex();
        // Checked before the cast to 16 bits, where 65536 would turn into 0 and name the first
        // string.
        if (selected > std::numeric_limits<std::uint16_t>::max())
            throw Refusal("String " + std::to_string(selected) +
                          " cannot be chosen: a string reference reaches strings 0 to 65535 only");
        // A negative index means no choice: the value stays, yet the caller is still told to
        // refresh.
        if (selected >= 0)
            doc.ReplaceValue(classIndex, property,
                             StringRefBytes(static_cast<std::uint16_t>(selected)));
    }
    return true;
}

bool EditEntityRef(TEtpeFrm& etpeFrm, TemplateDocument& doc, int classIndex, TProperty& property) {
    // Turned away before the dialog is filled, without a message from here.
    if (!IsEditableEntityRef(property.Data())) return false;
    const EntityRefView view = ReadEntityRef(property.Data());
    etpeFrm.SetReference(FromBytes(view.GuidText), view.Active);
    if (etpeFrm.exec() != QDialog::Accepted) return true;
    const std::string text = ToBytes(etpeFrm.GuidText());
    // An entity reference without GUID text is stored as inactive, whatever was ticked. LeadWord
    // comes from the old value, since the dialog is never given it.
    if (text.empty()) etpeFrm.SetActive(false);
    doc.ReplaceValue(classIndex, property, EntityRefBytes(view.LeadWord, etpeFrm.IsActive(), text));
    return true;
}

} // namespace

bool EditValue(const EditorDialogs& dialogs, Prompts& prompts, TemplateDocument& doc,
               int classIndex, TProperty& property, const QString& subject,
               const std::vector<int>& openAt) {
    const std::string_view typeName = doc.TypeNameIn(classIndex, property);
    if (IsStringRefType(typeName))
        return EditStringRef(dialogs.SeFrm, doc, classIndex, property, subject);
    if (IsEntityRefType(typeName)) return EditEntityRef(dialogs.EtpeFrm, doc, classIndex, property);
    if (IsObjectArrayType(typeName)) {
        // This test has to come first, because front() on an empty value is undefined.
        if (property.Data().empty()) {
            prompts.ShowMessage(QString::fromLatin1(EmptyPropertyMessage));
            return false;
        }
        if (property.Data().front() == '\0') {
            prompts.ShowMessage(QString::fromLatin1(InactivePropertyMessage));
            return false;
        }
        // A value that does not decode is damaged, and said so as the other damage is.
        if (std::string damage; !TryDecodeObjectArrayView(property.Data(), &damage)) {
            prompts.ShowWarning(FromBytes(damage));
            return false;
        }
        return EditObjectArray(dialogs, prompts, doc, classIndex, property, subject, openAt);
    }
    prompts.ShowMessage(QString::fromLatin1(NotAvailableMessage));
    return false;
}

} // namespace brenvik::ui
