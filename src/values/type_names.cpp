/*
 * Sorts type names into value kinds and derives from the kind how a value may be handled.
 * KindOfType combines a table of exact names with two prefix tests, and most of the yes-or-no
 * questions build on it. StringIndexOffset and StringIndexIn start from a kind already determined
 * and locate the string table index within the value's bytes.
 */
#include "values/type_names.h"

#include "document/little_endian.h"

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
    // Exact names are tried before the prefixes, and the comparison is case-sensitive. A name that
    // matches nothing becomes Other rather than an error.
    for (const auto& [name, kind] : ExactTypeNames) {
        if (name == typeName) return kind;
    }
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

bool TakesTypedText(ValueKind kind) {
    switch (kind) {
    case ValueKind::Int:
    case ValueKind::Float:
    case ValueKind::Long:
    case ValueKind::Bool:
    case ValueKind::Enum:
        return true;
    // A kind not listed above takes no typed text, so a newly added kind stays closed to grid
    // editing until it is named here.
    default:
        return false;
    }
}

bool IsGridEditable(std::string_view typeName) {
    return TakesTypedText(KindOfType(typeName));
}

std::optional<std::size_t> StringIndexOffset(ValueKind kind, ByteView value) {
    switch (kind) {
    case ValueKind::StringRef:
    case ValueKind::UncheckedStringRef:
        if (value.size() >= 2) return 0;
        break;
    case ValueKind::ScriptProxy:
        // A zero first word holds a character; a zero flag, nothing.
        if (value.size() >= 5 && LoadU16(value.data()) != 0 && value[2] != '\0') return 3;
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> StringIndexIn(ValueKind kind, ByteView value) {
    // An offset is returned only when two bytes are present from there on, so this read stays
    // inside the value.
    if (const auto offset = StringIndexOffset(kind, value)) return LoadU16(value.data() + *offset);
    return std::nullopt;
}

// Drops the prefix, one character after it and the last character. With 25 characters skipped, a
// name of 30 leaves the 4 from position 25, and one of 26 or fewer leaves nothing. The prefix
// itself is not verified.
std::string_view EnumNameOf(std::string_view typeName) {
    constexpr std::size_t skipped = EnumTypePrefix.size() + 1;
    if (typeName.size() <= skipped + 1) return {};
    return typeName.substr(skipped, typeName.size() - skipped - 1);
}

} // namespace brenvik
