/*
 * Classifies a property type name by searching a table of exact names, then testing two prefixes,
 * and otherwise answering Other. The string-reference, entity-reference and grid-editing questions
 * are answered from that same classification, so a new table row reaches them without further
 * change. The two prefix tests look only at the start of the name.
 */
#include "values/type_names.h"

#include <utility>

namespace brenvik {

namespace {

constexpr std::pair<std::string_view, ValueKind> ExactTypeNames[] = {
    {"int", ValueKind::Int},
    {"float", ValueKind::Float},
    {"long", ValueKind::Long},
    {"bool", ValueKind::Bool},
    {"bCString", ValueKind::StringRef},
    {"eCLocString", ValueKind::StringRef},
    {"gCBookLocString", ValueKind::StringRef},
    {"gCLetterLocString", ValueKind::StringRef},
    {"bCSpeedTreeResourceString", ValueKind::UncheckedStringRef},
    {"eCGuiBitmapProxy2", ValueKind::UncheckedStringRef},
    {"eCTemplateEntityProxy", ValueKind::EntityRef},
    {"eCEntityProxy", ValueKind::EntityRef},
    {"eCScriptProxyScript", ValueKind::ScriptProxy},
    {"gCScriptProxyAIState", ValueKind::ScriptProxy},
    {"bCVector", ValueKind::Vector},
    {"bCRange1", ValueKind::Range},
};

} // namespace

ValueKind KindOfType(std::string_view typeName) {
    for (const auto& [name, kind] : ExactTypeNames) {
        if (name == typeName) return kind;
    }
    // These names carry a varying class name after the prefix, so no table row can list them:
    // "bTPropertyContainer<enum gEVeldarMood>" becomes Enum here.
    if (IsEnumType(typeName)) return ValueKind::Enum;
    if (IsObjectArrayType(typeName)) return ValueKind::ObjectArray;
    return ValueKind::Other;
}

bool IsEnumType(std::string_view typeName) {
    return typeName.starts_with(EnumTypePrefix);
}

bool IsObjectArrayType(std::string_view typeName) {
    return typeName.starts_with(ObjectArrayTypePrefix);
}

bool IsStringRefType(std::string_view typeName) {
    const ValueKind kind = KindOfType(typeName);
    return kind == ValueKind::StringRef || kind == ValueKind::UncheckedStringRef;
}

bool IsEntityRefType(std::string_view typeName) {
    return KindOfType(typeName) == ValueKind::EntityRef;
}

// The kinds accepted here must match the cases of EncodeValueText, which returns nullopt for the
// rest. A newly added kind is not editable until listed.
bool IsGridEditable(std::string_view typeName) {
    switch (KindOfType(typeName)) {
    case ValueKind::Int:
    case ValueKind::Float:
    case ValueKind::Long:
    case ValueKind::Bool:
    case ValueKind::Enum:
        return true;
    default:
        return false;
    }
}

} // namespace brenvik
