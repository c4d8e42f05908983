/*
 * Converts between stored text and the one-line form that listings and messages show. The escaping
 * functions share NeedsEscape and AppendEscape and differ in how they walk the input: EscapeText
 * by single bytes, EscapeUtf8Keeping by decoded characters. MessageText chooses between the two
 * from the encoding an error carries. UnescapeText goes the other way and must know every form
 * AppendEscape writes, so the two switches have to change together.
 */
#include "values/listing_text.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/text.h"
#include "platform/process.h"

#include <cstdint>

namespace brenvik {

namespace {

// Bytes that a listing shows escaped: C0 controls, DEL, the C1 range that has no
// Windows-1252 character (0x81, 0x8D, 0x8F, 0x90, 0x9D map to C1 control code points), and
// the backslash that introduces the escapes.
bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '\\' || byte == 0x81 || byte == 0x8D ||
           byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// The forms can be told apart without looking past them: \0 is one character after the backslash
// and \x always has two digits. Byte 0x1B followed by the letter A becomes \x1BA, which reads back
// as 1B and then A.
void AppendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\\':
        out += "\\\\";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\0':
        out += "\\0";
        return;
    default: {
        static constexpr char digits[] = "0123456789ABCDEF";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    }
}

} // namespace

std::string EscapeText(std::string_view bytes) {
    // Looks for the first byte that needs an escape, so that text with none is converted in one
    // call and the piecewise loop is skipped.
    std::size_t plainEnd = 0;
    while (plainEnd < bytes.size() && !NeedsEscape(static_cast<unsigned char>(bytes[plainEnd])))
        ++plainEnd;
    if (plainEnd == bytes.size()) return Cp1252ToUtf8(bytes);

    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t runStart = 0;
    // Scanning resumes at plainEnd, but runStart stays 0 so the plain bytes already passed still
    // belong to the first run. For "ab", tab, "c", the loop converts "ab" at i = 2, adds \t and
    // sets runStart to 3; the "c" is left for the line after the loop.
    for (std::size_t i = plainEnd; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!NeedsEscape(byte)) continue;
        // The run is empty when two escaped bytes are adjacent or the text starts with one.
        if (i > runStart) out += Cp1252ToUtf8(bytes.substr(runStart, i - runStart));
        AppendEscape(out, byte);
        runStart = i + 1;
    }
    if (runStart < bytes.size()) out += Cp1252ToUtf8(bytes.substr(runStart));
    return out;
}

namespace {

std::string EscapeUtf8Keeping(std::string_view utf8, bool keepBackslash) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            // keepBackslash exempts the backslash alone; control characters in a path are still
            // escaped.
            if (NeedsEscape(byte) && !(keepBackslash && byte == '\\'))
                AppendEscape(out, byte);
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(utf8, i, codePoint);
        // A length of 0 means no character could be decoded here. Just one byte is consumed, so
        // decoding is tried again at the very next byte and a valid character after a stray byte
        // survives.
        if (length == 0) {
            AppendEscape(out, byte);
            ++i;
        } else if (codePoint < 0xA0) {
            // Below 0xA0 the code point fits in one byte, so the cast loses nothing: U+0085,
            // stored as C2 85, becomes \x85.
            AppendEscape(out, static_cast<unsigned char>(codePoint)); // a C1 control
            i += length;
        } else {
            out.append(utf8.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace

std::string EscapeUtf8(std::string_view utf8) {
    return EscapeUtf8Keeping(utf8, false);
}

std::string EscapePath(std::string_view utf8) {
    return EscapeUtf8Keeping(utf8, platform::IsWindows);
}

std::string MessageText(const std::exception& error) {
    const auto* ours = dynamic_cast<const Error*>(&error);
    if (ours != nullptr && ours->Encoding() == MessageEncoding::SingleByte)
        return EscapeText(error.what());
    // The file the message names keeps the system's separators (a backslash on Windows).
    const std::string text = error.what();
    const std::size_t at =
        ours == nullptr || ours->Subject().empty() ? std::string::npos : text.find(ours->Subject());
    // Without a subject, or when the message does not contain it, the whole text gets the ordinary
    // rules, backslashes included.
    if (at == std::string::npos) return EscapeUtf8(text);
    const std::size_t end = at + ours->Subject().size();
    // Only the first occurrence of the subject is treated as a path; the text on both sides is
    // escaped separately.
    return EscapeUtf8(std::string_view(text).substr(0, at)) + EscapePath(ours->Subject()) +
           EscapeUtf8(std::string_view(text).substr(end));
}

std::string UnescapeText(std::string_view utf8) {
    // Conversion comes before the escapes are undone, so a byte written as \xNN goes straight into
    // the result and is never looked up as a character.
    const std::string text = TypedCp1252(utf8, "text");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end yields NUL here, which matches no case (the case '0' is the
        // digit) and so reaches the refusal.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        ++i;
        switch (next) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            // i now stands on the x. For \x41 the digits give 4 * 16 + 1 = 65, the letter A, and i
            // then moves to the last digit for the loop to step past.
            if (i + 2 < text.size() && HexDigitValue(text[i + 1]) < 16 &&
                HexDigitValue(text[i + 2]) < 16) {
                out +=
                    static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
                i += 2;
                break;
            }
            [[fallthrough]];
        default:
            // Quotes the UTF-8 argument rather than the converted text, to agree with the encoding
            // given to the Refusal.
            throw Refusal("bad escape in \"" + std::string(utf8) +
                              "\": a backslash must be followed by another one, t, n, r, 0 or "
                              "x and two hex digits",
                          MessageEncoding::Utf8);
        }
    }
    return out;
}

} // namespace brenvik
