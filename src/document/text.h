#pragma once
// Helpers for the single-byte texts of templates and side files.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

using StringList = std::vector<std::string>;

// The entry at index, or the empty text when the list has none there (an index from a file).
[[nodiscard]] inline std::string_view NameIn(const StringList& names, std::uint32_t index) {
    return index < names.size() ? std::string_view(names[index]) : std::string_view();
}

// Compares two single-byte texts without regard to letter case (Windows-1252 letters).
[[nodiscard]] bool SameText(std::string_view a, std::string_view b);

// Index of the first entry equal to text, letter case ignored; -1 when there is none.
[[nodiscard]] int IndexOfText(const StringList& list, std::string_view text);

// text with every letter in lower case (the folding SameText compares by).
[[nodiscard]] std::string FoldedText(std::string_view text);
// That folding byte by byte, for loops that cannot afford a call per byte.
[[nodiscard]] const std::array<unsigned char, 256>& CaseFoldTable();

// Splits a text into lines at CR LF, LF and CR. LF followed by CR is two line ends; a last
// line without a line end counts, a final line end adds no empty line; a NUL byte ends
// the text.
[[nodiscard]] StringList SplitLines(std::string_view text);

// Windows-1252 <-> UTF-8, lossless for every byte: a byte with no Windows-1252
// character maps to the code point of the same number, and back.
[[nodiscard]] std::string Cp1252ToUtf8(std::string_view bytes);
// Code points that no byte stands for become '?'. Malformed UTF-8 is taken byte by byte.
[[nodiscard]] std::string Utf8ToCp1252(std::string_view utf8);

// Why a UTF-8 text has no exact Windows-1252 form: where, and which character (or that the
// bytes there are not UTF-8).
struct Cp1252Failure {
    std::size_t Offset = 0; // of the first byte that cannot be stored
    std::size_t Length = 0; // of that character in the text (1 for malformed bytes)
    std::uint32_t CodePoint = 0;
    bool Malformed = false; // the bytes at Offset are no well-formed UTF-8
};
// What becomes of bytes that are not UTF-8: refused (JSON, which is UTF-8 by definition), or
// kept as the single bytes they are (edits files and arguments, as everywhere in the core).
enum class NonUtf8Bytes { Refused, Kept };
// The exact single-byte form of utf8, appended to out, or nullopt when every character has
// one; otherwise out is left as it was and the first character that has none is described.
[[nodiscard]] std::optional<Cp1252Failure>
TryUtf8ToCp1252(std::string_view utf8, std::string& out,
                NonUtf8Bytes nonUtf8 = NonUtf8Bytes::Refused);
// The failure as a message about what, positions counted in characters from 1:
// `what: 'Ż' (U+017B) at position 3 cannot be stored: a template holds Windows-1252
// characters only`, or `what: byte 0xFF at position 3 is not UTF-8` (UTF-8 text).
[[nodiscard]] std::string Cp1252FailureMessage(std::string_view what, std::string_view utf8,
                                               const Cp1252Failure& failure);
// The exact single-byte form, or a ConversionError with Cp1252FailureMessage (UTF-8).
// Strict refuses bytes that are not UTF-8; Typed keeps them, for typed text and edits files.
[[nodiscard]] std::string StrictUtf8ToCp1252(std::string_view utf8, std::string_view what);
[[nodiscard]] std::string TypedCp1252(std::string_view utf8, std::string_view what);

// Decodes the well-formed UTF-8 sequence at text[i] into codePoint; its length, or 0 when
// the bytes there are malformed (overlong forms and surrogates included).
[[nodiscard]] std::size_t DecodeUtf8(std::string_view text, std::size_t i,
                                     std::uint32_t& codePoint);

} // namespace brenvik
