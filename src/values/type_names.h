#pragma once
// The vocabulary of property types: every part that shows or edits a value asks here.
// Type names are compared exactly, letter case significant.

#include <string_view>

namespace brenvik {

inline constexpr std::string_view EnumTypePrefix = "bTPropertyContainer<enum";
inline constexpr std::string_view ObjectArrayTypePrefix = "bTObjArray<class";

enum class ValueKind {
    Int,                // "int"
    Float,              // "float"
    Long,               // "long"
    Bool,               // "bool"
    StringRef,          // "bCString", "eCLocString", "gCBookLocString", "gCLetterLocString"
    UncheckedStringRef, // "bCSpeedTreeResourceString", "eCGuiBitmapProxy2"
    EntityRef,          // "eCTemplateEntityProxy", "eCEntityProxy"
    ScriptProxy,        // "eCScriptProxyScript", "gCScriptProxyAIState"
    Vector,             // "bCVector"
    Range,              // "bCRange1"
    Enum,               // begins with "bTPropertyContainer<enum"
    ObjectArray,        // begins with "bTObjArray<class"
    Other,              // shown as hex
};

// The first matching row of the type table, tested from the top.
[[nodiscard]] ValueKind KindOfType(std::string_view typeName);

[[nodiscard]] bool IsEnumType(std::string_view typeName);
[[nodiscard]] bool IsObjectArrayType(std::string_view typeName);
// The six string-reference types that the choose-string dialog edits.
[[nodiscard]] bool IsStringRefType(std::string_view typeName);
[[nodiscard]] bool IsEntityRefType(std::string_view typeName);
// "int", "float", "long", "bool" and enum types: the kinds value entry re-encodes.
[[nodiscard]] bool IsGridEditable(std::string_view typeName);

} // namespace brenvik
