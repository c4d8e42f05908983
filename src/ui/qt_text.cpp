/*
 * Converts between the core's Windows-1252 or UTF-8 texts and Qt's strings, with UTF-8 as the step
 * between them, and picks a fixed-pitch font. Template texts and paths take separate routes
 * because the same bytes mean different characters in each. ErrorText chooses a route by the
 * encoding an Error declares and leaves other exceptions to FromMessage, which tries UTF-8 first.
 */
#include "ui/qt_text.h"

#include "document/errors.h"
#include "document/text.h"
#include "platform/files.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringDecoder>
#include <QStringList>

namespace brenvik::ui {

QString FromBytes(std::string_view bytes) {
    // QString::fromLatin1 would not do here: Windows-1252 has printable characters between 0x80
    // and 0x9F, such as the euro sign at 0x80, where Latin-1 has control codes.
    const std::string utf8 = Cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string TypedBytes(const QString& text, const QString& what) {
    const QByteArray utf8 = text.toUtf8();
    const QByteArray name = what.toUtf8();
    return TypedCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                       std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
}

QString FromPath(const std::filesystem::path& path) {
    const std::string utf8 = platform::Utf8FromPath(path);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString FromPath(const std::string& utf8Path) {
    return QString::fromUtf8(utf8Path.data(), static_cast<qsizetype>(utf8Path.size()));
}

std::filesystem::path ToPath(const QString& path) {
    // Qt's own paths (its dialogs', a drop's) separate with '/' everywhere; the system's
    // separator is what messages show and what is kept.
    const QByteArray utf8 = QDir::toNativeSeparators(path).toUtf8();
    return platform::PathFromUtf8(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FromMessage(std::string_view message) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. A message ending in the lone byte 0xE9 is therefore read as Windows-1252,
    // giving "é".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text =
        decoder.decode(QByteArrayView(message.data(), static_cast<qsizetype>(message.size())));
    if (!decoder.hasError()) return text;
    return FromBytes(message);
}

QString ErrorText(const std::exception& error) {
    const std::string_view message = error.what();
    const auto* ours = dynamic_cast<const Error*>(&error);
    if (!ours) return FromMessage(message);
    if (ours->Encoding() == MessageEncoding::SingleByte) return FromBytes(message);
    return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

QFont CourierFont() {
    static const QString family = QStringLiteral("Courier New");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        // A font made from the family name alone has a default size, so the size is taken from the
        // system's general font.
        font = QFont(family);
        font.setPointSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize());
    }
    // Ask for fixed pitch either way, so that font matching never falls back to a
    // proportional face.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace brenvik::ui
