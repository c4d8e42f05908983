// The byte, hex and GuidRef codecs on any input: nothing reads beyond its input, the
// round trips the codecs promise hold, and the strict parsers of typed text either refuse a
// text or read it as the lenient decoders do.

#include "document/codecs.h"
#include "document/errors.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

    // Typed hex is taken exactly when it is pairs of digits with whitespace between them, and
    // then as the lenient decoder reads the digits.
    std::string digits;
    bool onlyDigitsAndSpace = true;
    for (char c : input) {
        if (HexDigitValue(c) < 16)
            digits += c;
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            onlyDigitsAndSpace = false;
    }
    const bool hexValid = onlyDigitsAndSpace && digits.size() % 2 == 0;
    try {
        const Bytes parsed = ParseHexText(input);
        FUZZ_CHECK(hexValid, "ParseHexText took a text that is not pairs of hex digits");
        FUZZ_CHECK(parsed == HexDecode(digits), "ParseHexText reads the digits otherwise");
    } catch (const ConversionError&) {
        FUZZ_CHECK(!hexValid, "ParseHexText refused pairs of hex digits");
    }

    // A typed GUID reference likewise: every digit place a hex digit, at most 8 after the
    // colon, and then the bytes the lenient reader gives.
    bool guidValid = size >= MinGuidRefTextLength && size <= 47;
    for (std::size_t i = 0; guidValid && i < size; ++i) {
        const bool separator =
            i == 0 || i == 9 || i == 14 || i == 19 || i == 24 || i == 37 || i == 38;
        if (!separator && HexDigitValue(input[i]) > 15) guidValid = false;
    }
    try {
        const Bytes parsed = ParseGuidRefText(input, "GUID1");
        FUZZ_CHECK(guidValid, "ParseGuidRefText took a text that is no GUID reference");
        FUZZ_CHECK(parsed == TextToGuidRef(input), "ParseGuidRefText reads the text otherwise");
    } catch (const ConversionError& error) {
        FUZZ_CHECK(!guidValid,
                   std::string("ParseGuidRefText refused a GUID reference: ") + error.what());
    }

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
