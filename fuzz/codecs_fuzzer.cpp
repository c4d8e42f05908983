// The byte, hex and GuidRef codecs on any input: nothing reads beyond its input, and the
// round trips the codecs promise hold.

#include "document/codecs.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Readers never look beyond the value, however short.
    (void)ReadBool(input);
    (void)ReadU16(input);
    (void)ReadI32(input);
    (void)ReadU32(input);
    (void)ReadFloat(input);
    (void)ReadVec3(input);

    const Bytes decoded = HexDecode(input);
    FUZZ_CHECK(decoded.size() == (size + 1) / 2, "HexDecode gives one byte per pair");
    const std::string encoded = HexEncode(input);
    FUZZ_CHECK(encoded.size() == 2 * size, "HexEncode gives two digits per byte");
    FUZZ_CHECK(HexDecode(encoded) == input, "HexDecode(HexEncode(b)) must be b");

    const std::uint32_t number = HexToInt(input);
    const std::string numberText = IntToHexText(number);
    FUZZ_CHECK(HexToInt(numberText) == number, "IntToHexText must read back");
    FUZZ_CHECK(numberText.size() <= 8 && (numberText == "0" || numberText[0] != '0'),
               "IntToHexText has no leading zeros: " + numberText);

    const Bytes guid = TextToGuidRef(input);
    if (size >= MinGuidRefTextLength)
        FUZZ_CHECK(guid.size() == GuidRefSize, "TextToGuidRef gives 20 bytes");

    const std::string guidText = GuidRefToText(input);
    if (size >= GuidRefSize) {
        FUZZ_CHECK(guidText.size() >= 40 && guidText.size() <= 47, "GuidRef text length");
        FUZZ_CHECK(TextToGuidRef(guidText) == input.substr(0, GuidRefSize),
                   "TextToGuidRef(GuidRefToText(b)) must be b");
        FUZZ_CHECK(GuidRefToText(TextToGuidRef(guidText)) == guidText,
                   "GuidRefToText(TextToGuidRef(t)) must be t");
    }
    return 0;
}
