/*
 * Converts text between Windows-1252 and UTF-8 and compares, folds and splits single-byte text.
 * Two constant tables drive it: one folds letter case, the other gives the code points of bytes
 * 0x80 to 0x9F and is searched backwards for the way back. Bytes go to UTF-8 through CodePointOf
 * and AppendUtf8; UTF-8 goes to bytes through DecodeUtf8 and ByteOf. The lenient conversion
 * substitutes what it cannot store, while the exact ones share TryUtf8ToCp1252, whose failure
 * becomes the message of a thrown ConversionError.
 */
#include "text.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace brenvik {

namespace {

// Windows-1252 lower-case folding of one byte.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
    // The table starts as the identity, so a byte that no rule below touches folds to itself.
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c + 32);
    // 0xC4 becomes 0xE4, for example. The range stops at 0xDE because 0xDF, the sharp s, is
    // already lower case.
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) // the multiplication sign has no lower case
            table[c] = static_cast<unsigned char>(c + 32);
    // These four letters lie outside the two ranges above and their lower case is not 32 further
    // on, so each is set by hand.
    table[0x8A] = 0x9A; // S caron
    table[0x8C] = 0x9C; // OE ligature
    table[0x8E] = 0x9E; // Z caron
    table[0x9F] = 0xFF; // Y diaeresis
    return table;
}
constexpr auto FoldTable = MakeFoldTable();

// The cast matters where char is signed: byte 0xC4 would otherwise be a negative index.
unsigned char Fold(char c) {
    return FoldTable[static_cast<unsigned char>(c)];
}

// Code points of the bytes 0x80..0x9F; the five unassigned bytes keep their own number.
constexpr std::array<std::uint16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint32_t CodePointOf(unsigned char byte) {
    // Byte 0x80 gives U+20AC from the table, while 0xE9 falls through and is U+00E9 by its own
    // number.
    if (byte >= 0x80 && byte <= 0x9F) return HighControlRange[byte - 0x80];
    return byte;
}

// Three bytes are enough here, as CodePointOf yields nothing above 0x2122. U+20AC takes the last
// branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The byte that stands for cp, or -1.
int ByteOf(std::uint32_t cp) {
    // Code points 0x80 to 0x9F are left to the table search: U+0081 is found at index 1 and gives
    // 0x81, but U+0080 is not in the table and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (HighControlRange[i] == cp) return 0x80 + i;
    return -1;
}

} // namespace

// Requires i < text.size(). A plain ASCII byte starts no longer sequence and also returns 0, so
// callers must deal with it themselves. After a return of 0, cp may hold a partial value and must
// not be used.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t min;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms, and those
    // above 0xF4 because they would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this check also keeps the loop below
    // within bounds.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the minimum 0x800,
    // ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool SameText(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different length cannot be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

const std::array<unsigned char, 256>& CaseFoldTable() {
    return FoldTable;
}

std::string FoldedText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(Fold(c));
    return out;
}

int IndexOfText(const StringList& list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i], text)) return static_cast<int>(i);
    return -1;
}

StringList SplitLines(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    StringList lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            ++i;
            // CR LF is stepped over as one line end. "a\r\nb" gives "a" and "b", whereas "\n\r"
            // gives two empty lines.
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // After a final line end start equals the size, so no empty line is added; an empty text gives
    // an empty list.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    // Plain ASCII, the most common text, is its own UTF-8.
    const auto high = std::find_if(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::string out;
    // The 8 extra bytes are only a first allowance: a high byte grows to two or three, and the
    // string reallocates when there are many.
    out.reserve(bytes.size() + 8);
    out.append(bytes.begin(), high);
    for (auto c = high; c != bytes.end(); ++c)
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(*c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::uint32_t cp = 0;
        const std::size_t length = DecodeUtf8(utf8, i, cp);
        // ASCII bytes come this way too, since DecodeUtf8 returns 0 for them, and are copied
        // unchanged.
        if (length == 0) {
            out += utf8[i]; // malformed: the byte as it stands
            ++i;
            continue;
        }
        const int byte = ByteOf(cp);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += length;
    }
    return out;
}

std::optional<Cp1252Failure> TryUtf8ToCp1252(std::string_view utf8, std::string& out,
                                             NonUtf8Bytes nonUtf8) {
    // out may already hold text of the caller's; a failure cuts it back to this length.
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Plain ASCII runs need no decoding.
        const auto c = static_cast<unsigned char>(utf8[i]);
        // ASCII has to be taken before decoding, or the 0 from DecodeUtf8 would make it count as
        // malformed.
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t length = DecodeUtf8(utf8, i, cp);
        if (length == 0 && nonUtf8 == NonUtf8Bytes::Kept) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // ByteOf is skipped for malformed bytes, as cp then means nothing; the failure reports the
        // raw byte in its place.
        const int byte = length == 0 ? -1 : ByteOf(cp);
        if (byte < 0) {
            out.resize(start);
            return Cp1252Failure{i, length == 0 ? 1 : length, length == 0 ? c : cp, length == 0};
        }
        out += static_cast<char>(byte);
        i += length;
    }
    return std::nullopt;
}

namespace {

// The position of the character at offset, counted in characters from 1; a byte that is not
// UTF-8 counts as one.
std::size_t CharacterPosition(std::string_view utf8, std::size_t offset) {
    // Walks from the start of the text, so offset must lie on a character boundary. In "aéŻ" the
    // last letter is at offset 3, reached after one and two bytes, and its position is 3.
    std::size_t position = 1;
    for (std::size_t i = 0; i < offset;) {
        std::uint32_t cp = 0;
        const std::size_t length = DecodeUtf8(utf8, i, cp);
        i += length == 0 ? 1 : length;
        ++position;
    }
    return position;
}

} // namespace

std::string Cp1252FailureMessage(std::string_view what, std::string_view utf8,
                                 const Cp1252Failure& failure) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string message = what.empty() ? std::string() : std::string(what) + ": ";
    const std::string position = std::to_string(CharacterPosition(utf8, failure.Offset));
    if (failure.Malformed) {
        // The byte is read from utf8 again, so this must be the same text the failure was found
        // in.
        const auto byte = static_cast<unsigned char>(utf8[failure.Offset]);
        message += "byte 0x";
        message += Digits[byte >> 4];
        message += Digits[byte & 15];
        message += " at position " + position + " is not UTF-8";
        return message;
    }
    std::string code;
    // Digits come out lowest first and are put in front, with zeros up to four: 0x17B gives 017B,
    // 0x1F600 gives 1F600.
    for (std::uint32_t cp = failure.CodePoint; cp != 0 || code.size() < 4; cp >>= 4)
        code.insert(code.begin(), Digits[cp & 15]);
    message += "'";
    message += utf8.substr(failure.Offset, failure.Length);
    message += "' (U+" + code + ") at position " + position +
               " cannot be stored: a template holds Windows-1252 characters only";
    return message;
}

namespace {

std::string ExactCp1252(std::string_view utf8, std::string_view what, NonUtf8Bytes nonUtf8) {
    std::string out;
    out.reserve(utf8.size());
    // The message quotes the offending character from the UTF-8 input, hence the encoding passed
    // with it.
    if (const auto failure = TryUtf8ToCp1252(utf8, out, nonUtf8))
        throw ConversionError(Cp1252FailureMessage(what, utf8, *failure), MessageEncoding::Utf8);
    return out;
}

} // namespace

std::string StrictUtf8ToCp1252(std::string_view utf8, std::string_view what) {
    return ExactCp1252(utf8, what, NonUtf8Bytes::Refused);
}

// A lone byte 0xE9 passes here and throws in StrictUtf8ToCp1252; a well-formed character without a
// Windows-1252 byte throws in both.
std::string TypedCp1252(std::string_view utf8, std::string_view what) {
    return ExactCp1252(utf8, what, NonUtf8Bytes::Kept);
}

} // namespace brenvik
