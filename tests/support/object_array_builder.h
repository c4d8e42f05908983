#pragma once
// Describes an object array value as elements and properties and turns it into its bytes,
// so that tests show their case. Header only; it builds on the pieces of template_builder.h.

#include "template_builder.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brenvik::fixtures {

struct ElementPropertySpec {
    std::uint16_t nameIndex = 0;
    std::uint16_t typeIndex = 0;
    Bytes value;
    std::uint16_t word = 30;                // the word the editor skips
    std::optional<std::uint32_t> sizeField; // overrides the size (to describe damage)
};

struct ElementSpec {
    Bytes header = Hex("C9 00 11 22 33 44 C9 00"); // 8 bytes: word, ClassId, word
    std::vector<ElementPropertySpec> properties;
    std::uint16_t trailer = 201;
    std::optional<std::uint32_t> propertyCountField;
};

struct ObjectArraySpec {
    std::uint8_t activeFlag = 1;
    std::vector<ElementSpec> elements;
    std::optional<std::uint32_t> elementCountField;
    Bytes trailing; // bytes after the last trailer
};

[[nodiscard]] inline ElementPropertySpec ElementProperty(std::uint16_t nameIndex,
                                                         std::uint16_t typeIndex, Bytes value) {
    ElementPropertySpec property;
    property.nameIndex = nameIndex;
    property.typeIndex = typeIndex;
    property.value = std::move(value);
    return property;
}

[[nodiscard]] inline ElementSpec Element(Bytes header,
                                         std::vector<ElementPropertySpec> properties) {
    ElementSpec element;
    element.header = std::move(header);
    element.properties = std::move(properties);
    return element;
}

[[nodiscard]] inline Bytes BuildObjectArray(const ObjectArraySpec& spec) {
    Bytes out = U8(spec.activeFlag);
    out += U32(spec.elementCountField ? *spec.elementCountField
                                      : static_cast<std::uint32_t>(spec.elements.size()));
    for (const ElementSpec& element : spec.elements) {
        out += element.header;
        out +=
            U32(element.propertyCountField ? *element.propertyCountField
                                           : static_cast<std::uint32_t>(element.properties.size()));
        for (const ElementPropertySpec& property : element.properties) {
            out += U16(property.nameIndex);
            out += U16(property.typeIndex);
            out += U16(property.word);
            out += U32(property.sizeField ? *property.sizeField
                                          : static_cast<std::uint32_t>(property.value.size()));
            out += property.value;
        }
        out += U16(element.trailer);
    }
    out += spec.trailing;
    return out;
}

} // namespace brenvik::fixtures
