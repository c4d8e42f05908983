#include "ui/qt_text.h"

#include "document/errors.h"
#include "document/text.h"

#include <QFontDatabase>
#include <QStringDecoder>
#include <QStringList>

namespace brenvik::ui {

QString FromBytes(std::string_view bytes) {
    const std::string utf8 = Cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string TypedBytes(const QString& text, const QString& what) {
    std::string bytes = ToBytes(text);
    if (FromBytes(bytes) == text) return bytes;
    qsizetype position = 0;
    for (const char32_t code : text.toUcs4()) {
        ++position;
        const QString character = QString::fromUcs4(&code, 1);
        if (FromBytes(ToBytes(character)) == character) continue;
        const QString message =
            QStringLiteral("%1: '%2' (U+%3) at position %4 cannot be stored: a template holds "
                           "Windows-1252 characters only")
                .arg(what, character,
                     QStringLiteral("%1")
                         .arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'))
                         .toUpper())
                .arg(position);
        const QByteArray utf8 = message.toUtf8();
        throw ConversionError(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                              MessageEncoding::Utf8);
    }
    return bytes;
}

QString FromPath(const std::filesystem::path& path) {
    const std::string& native = path.native();
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

std::filesystem::path ToPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(
        std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FromMessage(std::string_view message) {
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
