#pragma once
// Describes an object array value as elements and properties and turns it into its bytes,
// so that tests show their case. Header only; it builds on the pieces of template_builder.h.

#include "template_builder.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brenvik::fixtures {

struct ElementPropertyLayout {
    std::uint16_t nameIndex = 0;
    std::uint16_t typeIndex = 0;
    Bytes value;
    std::uint16_t word = 30;                // the word the editor skips
    std::optional<std::uint32_t> sizeField; // overrides the size (to describe damage)
};

struct ElementLayout {
    Bytes header = Hex("C9 00 11 22 33 44 C9 00"); // 8 bytes: word, ClassId, word
    std::vector<ElementPropertyLayout> properties;
    std::uint16_t trailer = 201;
    std::optional<std::uint32_t> propertyCountField;
};

struct ObjectArrayLayout {
    std::uint8_t activeFlag = 1;
    std::vector<ElementLayout> elements;
    std::optional<std::uint32_t> elementCountField;
    Bytes trailing; // bytes after the last trailer
};

[[nodiscard]] inline ElementPropertyLayout ElementProperty(std::uint16_t nameIndex,
                                                           std::uint16_t typeIndex, Bytes value) {
    ElementPropertyLayout property;
    property.nameIndex = nameIndex;
    property.typeIndex = typeIndex;
    property.value = std::move(value);
    return property;
}

[[nodiscard]] inline ElementLayout Element(Bytes header,
                                           std::vector<ElementPropertyLayout> properties) {
    ElementLayout element;
    element.header = std::move(header);
    element.properties = std::move(properties);
    return element;
}

[[nodiscard]] inline Bytes BuildObjectArray(const ObjectArrayLayout& layout) {
    Bytes out = U8(layout.activeFlag);
    out += U32(layout.elementCountField ? *layout.elementCountField
                                        : static_cast<std::uint32_t>(layout.elements.size()));
    for (const ElementLayout& element : layout.elements) {
        out += element.header;
        out +=
            U32(element.propertyCountField ? *element.propertyCountField
                                           : static_cast<std::uint32_t>(element.properties.size()));
        for (const ElementPropertyLayout& property : element.properties) {
            out += U16(property.nameIndex);
            out += U16(property.typeIndex);
            out += U16(property.word);
            out += U32(property.sizeField ? *property.sizeField
                                          : static_cast<std::uint32_t>(property.value.size()));
            out += property.value;
        }
        out += U16(element.trailer);
    }
    out += layout.trailing;
    return out;
}

} // namespace brenvik::fixtures
