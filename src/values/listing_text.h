#pragma once
// Texts as listings, edits files and messages show them: single-byte text (or UTF-8) as
// UTF-8 in which every control character and the backslash are escaped, so that a line of
// a listing is always one line and reads back exactly.

#include <exception>
#include <string>
#include <string_view>

namespace brenvik {

// Single-byte text as UTF-8 for a listing: backslash as \\, tab, line feed, carriage return
// and NUL as \t, \n, \r, \0, and every other control character (the C0 and C1 ranges and
// DEL, including the five bytes Windows-1252 leaves undefined) as \xNN.
[[nodiscard]] std::string EscapeText(std::string_view bytes);
// UTF-8 text (a file name, an argument) escaped by the same rules: control characters, the
// C1 range included, and the backslash; a byte that is not part of well-formed UTF-8 as
// \xNN.
[[nodiscard]] std::string EscapeUtf8(std::string_view utf8);
// A path (UTF-8) as a message names it: as EscapeUtf8, except that on Windows the backslash
// stays as it is, since it separates the folders of every path and is part of no name.
[[nodiscard]] std::string EscapePath(std::string_view utf8);
// The listing's escapes undone, and UTF-8 made single-byte text: how a text written in an edits
// file or a path reads back. Refusal for a backslash that begins none of the escapes, and
// ConversionError for a character single-byte text cannot hold.
[[nodiscard]] std::string UnescapeText(std::string_view utf8);
// An error's message as UTF-8, escaped as listings are. The core's messages quote
// single-byte texts (an entry, a name from the file) or UTF-8 ones (file names), as the
// error says.
[[nodiscard]] std::string MessageText(const std::exception& error);

} // namespace brenvik
