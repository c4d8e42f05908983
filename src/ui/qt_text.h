#pragma once
// The bridge between the core's single-byte texts and Qt's strings, and the editor's fonts.

#include <QFont>
#include <QString>

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace brenvik::ui {

// Single-byte template text (Windows-1252) to a QString and back, lossless for every byte.
[[nodiscard]] QString FromBytes(std::string_view bytes);
[[nodiscard]] std::string ToBytes(const QString& text);
// The same for text the user typed, which is taken exactly or not at all: a character that
// Windows-1252 cannot hold raises a ConversionError naming what (the field) and where.
[[nodiscard]] std::string TypedBytes(const QString& text, const QString& what);

// File system paths: UTF-8 on this platform, unlike template texts. ToPath takes Qt's '/'
// as the system's separator.
[[nodiscard]] QString FromPath(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path ToPath(const QString& path);
// A path the core holds as UTF-8 text (the session's file names). Not through
// std::filesystem::path's own conversion, which reads text in the C library's locale.
[[nodiscard]] QString FromPath(const std::string& utf8Path);

// A message whose encoding is not known: UTF-8 when it is valid UTF-8 (file names),
// Windows-1252 otherwise (a typed text quoted in a conversion error).
[[nodiscard]] QString FromMessage(std::string_view message);
// The message of an error: the core's errors say how the texts they quote are encoded;
// any other error's message is taken as FromMessage takes it.
[[nodiscard]] QString ErrorText(const std::exception& error);

// "Courier New" where it is installed, the platform's fixed-pitch font otherwise.
[[nodiscard]] QFont CourierFont();

} // namespace brenvik::ui
