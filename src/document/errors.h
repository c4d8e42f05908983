#pragma once
// The errors the core raises. Each carries the exact text the user sees; the editor's
// command guard and tple's main are the only places that catch them.

#include <stdexcept>
#include <string>
#include <utility>

namespace brenvik {

// How the texts a message quotes are encoded. Template texts, typed entries and the lines of
// side files are single-byte text (Windows-1252), like everything else in a template; file
// names and command-line arguments are the platform's UTF-8. A message quotes texts of one
// kind only, so that a front end can show every character as it is.
enum class MessageEncoding { SingleByte, Utf8 };

// Base of every error the core raises on purpose.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message,
                   MessageEncoding encoding = MessageEncoding::SingleByte)
        : std::runtime_error(message), encoding_(encoding) {}
    [[nodiscard]] MessageEncoding Encoding() const noexcept { return encoding_; }
    // The one file the message quotes, for a front end that names the file itself: it shows
    // WithoutSubject(), the same message without the quoted name. Empty when the message
    // names no file or several.
    [[nodiscard]] const std::string& Subject() const noexcept { return subject_; }
    [[nodiscard]] const std::string& WithoutSubject() const noexcept { return withoutSubject_; }
    void SetSubject(std::string path, std::string withoutSubject) {
        subject_ = std::move(path);
        withoutSubject_ = std::move(withoutSubject);
    }

private:
    MessageEncoding encoding_;
    std::string subject_;
    std::string withoutSubject_;
};

// A text that cannot be turned into a number ("'%s' is not a valid integer value", ...).
class ConversionError : public Error {
public:
    using Error::Error;
};

// An index outside a list: "List index out of bounds (%d)".
class ListIndexError : public Error {
public:
    explicit ListIndexError(long long index);
    [[nodiscard]] long long index() const { return index_; }

private:
    long long index_;
};

// A failure the file system reported while opening, seeking, reading, writing or closing.
// Its message names files: UTF-8.
class IoError : public Error {
public:
    explicit IoError(const std::string& message) : Error(message, MessageEncoding::Utf8) {}
    // About one file: the message is ACTION "PATH": REASON.
    IoError(const std::string& action, const std::string& path, const std::string& reason)
        : Error(action + " \"" + path + "\": " + reason, MessageEncoding::Utf8) {
        SetSubject(path, action + ": " + reason);
    }
};

// A file whose counts, sizes or offsets cannot be right: "Damaged template: ...".
class DamagedFileError : public Error {
public:
    using Error::Error;
};

// A command that declines to go on and says why in a plain message (not an error box):
// a header reference too short to save, a damaged object array value, a save that could
// not keep the old file safe (UTF-8: it names folders), ...
class Refusal : public Error {
public:
    using Error::Error;
};

} // namespace brenvik
