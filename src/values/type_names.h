#pragma once
// The vocabulary of property types: what each type means is said here once, and every part
// that shows, edits, compares or finds a value asks here. Type names are compared exactly,
// letter case significant.

#include "document/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
[[nodiscard]] bool TakesTypedText(ValueKind kind);
[[nodiscard]] bool IsGridEditable(std::string_view typeName);

// Where a value refers to a string-table entry, as its display shows that entry: a string
// reference's first two bytes; a script proxy's bytes 3 and 4 when its first word and its
// flag are not zero. nullopt for a value that refers to none.
[[nodiscard]] std::optional<std::size_t> StringIndexOffset(ValueKind kind, ByteView value);
[[nodiscard]] std::optional<std::uint16_t> StringIndexIn(ValueKind kind, ByteView value);

// The name of an enum type's value list: the type name without its first 25 characters and
// its last one ("bTPropertyContainer<enum gEMood>" names "gEMood"); empty when too short.
[[nodiscard]] std::string_view EnumNameOf(std::string_view typeName);

} // namespace brenvik
