#include "references.h"

#include "document/codecs.h"

namespace brenvik {

Bytes StringRefBytes(std::uint16_t index) {
    return BytesOf(index, 2);
}

int StringRefSelection(ByteView value, std::size_t stringCount) {
    // A value too short for a whole index preselects nothing rather than half a number.
    if (value.size() < StringRefSize) return -1;
    const std::uint16_t index = ReadU16(value);
    return index < stringCount ? static_cast<int>(index) : -1;
}

bool IsEditableEntityRef(ByteView value) {
    return value.size() >= EntityRefHeadSize;
}

EntityRefView ReadEntityRef(ByteView value) {
    EntityRefView view;
    view.LeadWord = Bytes(value.substr(0, 2));
    view.Active = value.size() > 2 && value[2] != '\0';
    if (view.Active) {
        // GuidRefToText reads at most 20 bytes and takes missing ones as zero.
        view.GuidText = GuidRefToText(value.substr(EntityRefHeadSize));
    }
    return view;
}

Bytes EntityRefBytes(ByteView leadWord, bool active, std::string_view guidText) {
    if (guidText.empty()) active = false;
    Bytes value(leadWord.substr(0, 2));
    value.resize(2, '\0');
    if (!active) {
        value += '\0';
        return value;
    }
    value += '\x01';
    value += TextToGuidRef(guidText);
    return value;
}

} // namespace brenvik
