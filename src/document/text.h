#pragma once
// Helpers for the single-byte texts of templates and side files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

using StringList = std::vector<std::string>;

// Compares two single-byte texts without regard to letter case (Windows-1252 letters).
[[nodiscard]] bool SameText(std::string_view a, std::string_view b);

// Index of the first entry equal to text, letter case ignored; -1 when there is none.
[[nodiscard]] int IndexOfText(const StringList& list, std::string_view text);

// text with every letter in lower case (the folding SameText compares by).
[[nodiscard]] std::string FoldedText(std::string_view text);

// Splits a text into lines at CR LF, LF and CR. LF followed by CR is two line ends; a last
// line without a line end counts, a final line end adds no empty line; a NUL byte ends
// the text.
[[nodiscard]] StringList SplitLines(std::string_view text);

// Windows-1252 <-> UTF-8, lossless for every byte: a byte with no Windows-1252
// character maps to the code point of the same number, and back.
[[nodiscard]] std::string Cp1252ToUtf8(std::string_view bytes);
// Code points that no byte stands for become '?'. Malformed UTF-8 is taken byte by byte.
[[nodiscard]] std::string Utf8ToCp1252(std::string_view utf8);

// Strict, for typed text: the bytes for utf8, or a ConversionError naming the first character
// Windows-1252 cannot hold, its code point and its position counted in characters from 1, with
// what in front ("TEXT: ..."). Bytes that are not UTF-8 stand for themselves, as above.
[[nodiscard]] std::string TypedCp1252(std::string_view utf8, std::string_view what);

// Decodes the well-formed UTF-8 sequence at text[i] into codePoint; its length, or 0 when
// the bytes there are malformed (overlong forms and surrogates included).
[[nodiscard]] std::size_t DecodeUtf8(std::string_view text, std::size_t i,
                                     std::uint32_t& codePoint);

} // namespace brenvik
