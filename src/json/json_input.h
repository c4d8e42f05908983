#pragma once
// The JSON text of an import, pulled from a TextSource in large blocks (read ahead, and worked
// through on other threads, where the source allows) and taken apart token by token: the
// import never holds the whole text, nor a tree of it. Syntax errors name the line and the
// column in our own words.

#include "json/json_export.h"
#include "document/codecs.h"
#include "document/errors.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::json_form {

// A JSON path, made into text only for a message: most fields never need theirs.
class PathRef {
public:
    // Any path text is one.
    PathRef(const std::string& path) : base_(path) {} // NOLINT(google-explicit-constructor)
    PathRef(const char* path) : base_(path) {}        // NOLINT(google-explicit-constructor)
    PathRef(const std::string& array, std::int32_t index, const char* key = nullptr)
        : base_(array), index_(index), key_(key) {}

    [[nodiscard]] std::string Text() const {
        std::string text(base_);
        if (index_ >= 0) {
            text += '[';
            text += std::to_string(index_);
            text += ']';
        }
        if (key_ != nullptr) {
            text += '.';
            text += key_;
        }
        return text;
    }

private:
    std::string_view base_;
    std::int32_t index_ = -1;
    const char* key_ = nullptr;
};

// A number token of the JSON text.
struct Number {
    std::string Text;   // as written, for messages
    bool Whole = false; // no fraction, no exponent
    bool Fits = true;   // within 64 bits
    std::int64_t Value = 0;
};

// What a parser works out ahead of time from a block of the text, on a thread of its own,
// for when the parser reaches that block.
class BlockNotes {
public:
    virtual ~BlockNotes() = default;
};
// Makes the notes of one block (the bytes of the text it holds, which may end inside a
// token) in notes, which holds nothing or the notes of an earlier block to be made over (so
// that their memory serves again); called on threads of their own, each block once.
using Prereader = std::function<void(std::string_view block, std::unique_ptr<BlockNotes>& notes)>;

class BlocksAhead;

// How JsonInput reads its source: as the parser asks (a pipe may wait for its writer), or
// ahead of the parser on a thread of its own, for a source that never waits long (a file,
// text in memory), each block then worked through by the prereader, if any, on others.
struct JsonReading {
    bool Ahead = false;
    Prereader Prepare;
};

// Pulls the JSON text from a TextSource, a byte at a time for the parser, in large blocks
// from the source. Counts lines and columns for syntax errors.
class JsonInput {
public:
    JsonInput(const TextSource& source, std::string prefix, JsonReading reading = {});
    ~JsonInput();
    JsonInput(const JsonInput&) = delete;
    JsonInput& operator=(const JsonInput&) = delete;

    // The next byte after white space, not taken; -1 at the end of the text.
    int Peek() {
        if (pos_ != end_) {
            if (static_cast<unsigned char>(*pos_) > ' ') return static_cast<unsigned char>(*pos_);
            // One space, as after every ':' and ',' of an export.
            if (*pos_ == ' ' && end_ - pos_ > 1 && static_cast<unsigned char>(pos_[1]) > ' ')
                return static_cast<unsigned char>(*++pos_);
        }
        return PeekSlowly();
    }
    int PeekSlowly() {
        for (;;) {
            if (pos_ == end_ && !Refill()) return -1;
            const char c = *pos_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                ++pos_;
                ++line_;
                lineStart_ = Offset();
            } else {
                return static_cast<unsigned char>(c);
            }
        }
    }
    // Takes c after white space, or stops with "expected <what>".
    void Take(char c, const char* what) {
        if (pos_ != end_ && *pos_ == c) {
            ++pos_;
            return;
        }
        if (Peek() != static_cast<unsigned char>(c)) SyntaxError(std::string("expected ") + what);
        ++pos_;
    }
    // The prereader's notes of the block the read position is in, if it made any; valid
    // until the next read.
    [[nodiscard]] const BlockNotes* Notes() const { return notes_; }
    // Where that block begins in the text: it tells one block from another.
    [[nodiscard]] std::int64_t BlockStart() const { return before_; }
    // The read position in that block.
    [[nodiscard]] std::size_t PlaceInBlock() const {
        return static_cast<std::size_t>(pos_ - begin_);
    }

    // The text read and not yet taken, as far as the block read goes: for a parser's quick
    // path over text in the form it expects, which takes what it used with Advance and
    // leaves anything else to the functions above.
    [[nodiscard]] std::string_view Ahead() const {
        return {pos_, static_cast<std::size_t>(end_ - pos_)};
    }
    // Takes the first count bytes of Ahead(), which hold no line feed.
    void Advance(std::size_t count) { pos_ += count; }

    // Takes the key "key" and its ':' when they come next, written as they stand (white
    // space only between the two) and whole in the block read; false, and nothing taken,
    // otherwise. The parser tries the key it expects so, before it reads whatever key is there.
    bool TakeKey(std::string_view key) {
        if (Peek() != '"') return false;
        const char* p = pos_ + 1;
        if (static_cast<std::size_t>(end_ - p) < key.size() + 2 ||
            std::memcmp(p, key.data(), key.size()) != 0 || p[key.size()] != '"')
            return false;
        p += key.size() + 1;
        while (p != end_ && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        if (p == end_ || *p != ':') return false;
        pos_ = p + 1;
        return true;
    }
    bool TakeIf(char c) {
        if (Peek() != static_cast<unsigned char>(c)) return false;
        ++pos_;
        return true;
    }
    // After a member or an element: true for ',', false for the closing bracket.
    bool More(char close) {
        const int c = Peek();
        if (c == ',') {
            ++pos_;
            return true;
        }
        if (c == static_cast<unsigned char>(close)) {
            ++pos_;
            return false;
        }
        SyntaxError(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
    }

    // A string, its escapes decoded (UTF-8 as written; \u escapes become UTF-8).
    void String(std::string& out) {
        Take('"', "'\"'");
        out.clear();
        StringRest(out);
    }
    // The same without a copy where the string lies whole in the block read: valid until the
    // next read. spill holds it otherwise.
    std::string_view StringView(std::string& spill) {
        Take('"', "'\"'");
        const char* p = pos_;
        while (p != end_ && !StopsString[static_cast<unsigned char>(*p)])
            ++p;
        if (p != end_ && *p == '"') {
            const std::string_view view(pos_, static_cast<std::size_t>(p - pos_));
            pos_ = p + 1;
            return view;
        }
        spill.clear();
        StringRest(spill);
        return spill;
    }
    Number ReadNumber() {
        Number number;
        // Most numbers are small whole ones that lie in the block: read them in place.
        if (Peek() >= '0' && Peek() <= '9') {
            const char* p = pos_;
            std::int64_t value = 0;
            while (p != end_ && *p >= '0' && *p <= '9' && p - pos_ < 18)
                value = value * 10 + (*p++ - '0');
            if (p != end_ && *p != '.' && *p != 'e' && *p != 'E' && (*p < '0' || *p > '9') &&
                (*pos_ != '0' || p - pos_ == 1)) {
                pos_ = p;
                number.Whole = true;
                number.Value = value;
                return number;
            }
        }
        auto digits = [&] {
            std::size_t count = 0;
            while (Here() >= '0' && Here() <= '9') {
                Append(number);
                ++count;
            }
            return count;
        };
        (void)Peek();
        const bool negative = Here() == '-';
        if (negative) Append(number);
        const int first = Here();
        if (first < '0' || first > '9') SyntaxError("expected a digit");
        if (first == '0') {
            Append(number);
        } else {
            (void)digits();
        }
        number.Whole = true;
        if (Here() == '.') {
            Append(number);
            if (digits() == 0) SyntaxError("expected a digit after '.'");
            number.Whole = false;
        }
        if (Here() == 'e' || Here() == 'E') {
            Append(number);
            if (Here() == '+' || Here() == '-') Append(number);
            if (digits() == 0) SyntaxError("expected a digit in the exponent");
            number.Whole = false;
        }
        if (number.Whole) {
            std::uint64_t magnitude = 0;
            for (char c : std::string_view(number.Text).substr(negative ? 1 : 0)) {
                if (magnitude > (UINT64_MAX - 9) / 10) {
                    number.Fits = false;
                    break;
                }
                magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
            }
            if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) number.Fits = false;
            if (number.Fits)
                number.Value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
        }
        return number;
    }

    // Checks and passes over a value of any kind (fields this version does not know).
    void Skip(int depth = 0) {
        if (depth > MaxDepth) SyntaxError("the values nest too deeply");
        std::string text;
        switch (Peek()) {
        case '"':
            String(text);
            return;
        case '{': {
            ++pos_;
            if (TakeIf('}')) return;
            std::vector<std::string> keys;
            do {
                const Mark mark = Here2();
                String(text);
                if (std::find(keys.begin(), keys.end(), text) != keys.end())
                    SyntaxErrorAt(mark, "the key \"" + text + "\" appears twice in one object");
                keys.push_back(text);
                Take(':', "':'");
                Skip(depth + 1);
            } while (More('}'));
            return;
        }
        case '[':
            ++pos_;
            if (TakeIf(']')) return;
            do
                Skip(depth + 1);
            while (More(']'));
            return;
        case 't':
            Word("true");
            return;
        case 'f':
            Word("false");
            return;
        case 'n':
            Word("null");
            return;
        default:
            (void)ReadNumber();
        }
    }
    // What kind of value comes next, for a field that wants another kind.
    [[nodiscard]] const char* KindAhead() {
        switch (Peek()) {
        case '"':
            return "a string";
        case '{':
            return "an object";
        case '[':
            return "an array";
        case 't':
        case 'f':
            return "true or false";
        case 'n':
            return "null";
        case -1:
            SyntaxError("the text ends before the document is complete");
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return "a number";
            SyntaxError("expected a value");
        }
    }

    // Takes the UTF-8 byte-order mark (EF BB BF) when the text goes on with it. The bytes
    // looked at are taken either way: asked only where the text is refused either way.
    bool TakeByteOrderMark() {
        for (const int c : {0xEF, 0xBB, 0xBF}) {
            if (Here() != c) return false;
            ++pos_;
        }
        return true;
    }

    void ExpectEnd() {
        if (Peek() != -1) SyntaxError("more text after the end of the document");
    }

    // Where the next byte lies, for a message about something read after it.
    struct Mark {
        std::int64_t Line = 1;
        std::int64_t LineStart = 0;
        std::int64_t Offset = 0;
    };
    [[nodiscard]] Mark Here2() {
        (void)Peek();
        return {line_, lineStart_, Offset()};
    }
    // "line L, column C" of a mark; the column counts characters.
    [[nodiscard]] std::string Where(const Mark& mark) const {
        // The bytes of the line still in the buffer are looked at; earlier ones count as bytes.
        const std::int64_t from = std::min(std::max(mark.LineStart, before_), mark.Offset);
        std::int64_t column = std::max<std::int64_t>(0, from - mark.LineStart) + 1;
        for (std::int64_t at = from; at < mark.Offset && at - before_ < end_ - begin_; ++at)
            column += (static_cast<unsigned char>(begin_[at - before_]) & 0xC0) != 0x80;
        return "line " + std::to_string(mark.Line) + ", column " + std::to_string(column);
    }
    [[noreturn]] void SyntaxErrorAt(const Mark& mark, const std::string& what) const {
        throw Refusal(prefix_ + Where(mark) + ": " + what, MessageEncoding::Utf8);
    }
    [[noreturn]] void SyntaxError(const std::string& what) const {
        const Mark here{line_, lineStart_, Offset()};
        if (pos_ == end_ && eof_ && what.rfind("expected", 0) == 0)
            SyntaxErrorAt(here, "the text ends early: " + what);
        SyntaxErrorAt(here, what);
    }

private:
    static constexpr std::size_t BlockSize = 1 << 18;
    // The bytes that end a plain stretch of a string: the quote, an escape, control bytes.
    static constexpr std::array<bool, 256> StopsString = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[static_cast<std::size_t>(c)] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();

    // The rest of a string whose opening quote was taken, appended to out.
    void StringRest(std::string& out) {
        for (;;) {
            if (pos_ == end_ && !Refill()) SyntaxError("the text ends inside a string");
            const char* p = pos_;
            while (p != end_ && !StopsString[static_cast<unsigned char>(*p)])
                ++p;
            out.append(pos_, static_cast<std::size_t>(p - pos_));
            pos_ = p;
            if (p == end_) continue;
            if (*p == '"') {
                ++pos_;
                return;
            }
            if (*p != '\\')
                SyntaxError("a control character in a string must be written as an escape");
            ++pos_;
            Escape(out);
        }
    }
    static constexpr int MaxDepth = 200;

    [[nodiscard]] std::int64_t Offset() const { return before_ + (pos_ - begin_); }
    // The next block; false at the end of the text.
    bool Refill();
    // The byte at the read position, without skipping white space; -1 at the end.
    int Here() {
        if (pos_ == end_ && !Refill()) return -1;
        return static_cast<unsigned char>(*pos_);
    }
    void Append(Number& number) {
        if (number.Text.size() < 40) number.Text.push_back(*pos_);
        ++pos_;
    }
    void Word(std::string_view word) {
        for (char c : word) {
            if (Here() != static_cast<unsigned char>(c)) SyntaxError("expected a value");
            ++pos_;
        }
    }
    unsigned Hex4() {
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = Here();
            const int digit = c < 0 ? 16 : HexDigitValue(static_cast<char>(c));
            if (digit > 15) SyntaxError("expected four hex digits after \\u");
            value = value * 16 + static_cast<unsigned>(digit);
            ++pos_;
        }
        return value;
    }
    void Escape(std::string& out) {
        const int c = Here();
        if (c < 0) SyntaxError("the text ends inside a string");
        ++pos_;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += static_cast<char>(c);
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            --pos_;
            SyntaxError(std::string("\\") + static_cast<char>(c) + " is no escape of JSON");
        }
        std::uint32_t cp = Hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) SyntaxError("a \\u escape of a lone low surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (Here() != '\\') SyntaxError("a \\u escape of a lone high surrogate");
            ++pos_;
            if (Here() != 'u') SyntaxError("a \\u escape of a lone high surrogate");
            ++pos_;
            const std::uint32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) SyntaxError("a \\u escape of a lone high surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    const TextSource& source_;
    std::string prefix_; // "NAME: " or empty
    JsonReading reading_;
    std::vector<char> own_; // the block read as the parser asks
    const char* begin_ = nullptr;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const BlockNotes* notes_ = nullptr;
    std::int64_t before_ = 0; // offset of begin_[0] in the text
    std::int64_t line_ = 1;
    std::int64_t lineStart_ = 0;
    bool eof_ = false;
    std::unique_ptr<BlocksAhead> ahead_; // last: it stops before what it reads into goes
};

} // namespace brenvik::json_form
