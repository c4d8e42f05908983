#pragma once
// The errors the core raises. Each carries the exact text the user sees; the editor's
// command guard and tple's main are the only places that catch them.

#include <stdexcept>
#include <string>

namespace brenvik {

// Base of every error the core raises on purpose.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
class IoError : public Error {
public:
    using Error::Error;
};

// A file whose counts, sizes or offsets cannot be right: "Damaged template: ...".
class DamagedFileError : public Error {
public:
    using Error::Error;
};

// A command that declines to go on and says why in a plain message (not an error box):
// a header reference too short to save, a damaged object array value, ...
class Refusal : public Error {
public:
    using Error::Error;
};

} // namespace brenvik
