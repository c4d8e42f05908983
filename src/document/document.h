#pragma once
// The in-memory form of one template file: string table, classes with their properties,
// the opaque runs the editor does not interpret, and the size bookkeeping that keeps an
// edited file readable.

#include "bytes.h"
#include "text.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brenvik {

// An immutable, cheaply shared text. Names and type names are snapshots of the string
// table taken when a property is read; sharing them keeps the per-property cost small.
// One pointer wide (a property holds two of them, and a large file holds millions of
// properties), with the count kept beside the text.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text); // NOLINT(google-explicit-constructor): used like a string
    SharedText(const char* text) : SharedText(std::string(text)) {}
    SharedText(const SharedText& other) noexcept : rep_(other.rep_) {
        if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
    SharedText& operator=(SharedText other) noexcept {
        std::swap(rep_, other.rep_);
        return *this;
    }
    ~SharedText() { Release(); }

    [[nodiscard]] const std::string& str() const { return rep_ ? rep_->text : none(); }
    operator const std::string&() const { return str(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] bool empty() const { return !rep_ || rep_->text.empty(); }
    [[nodiscard]] std::size_t size() const { return str().size(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    struct Rep {
        std::atomic<std::size_t> refs;
        const std::string text;
    };
    static const std::string& none();
    void Release() noexcept;
    Rep* rep_ = nullptr;
};

struct TProperty {
    SharedText Name;
    SharedText TypeName;
    std::int32_t Size = 0; // the size field as stored; the writer writes this, not Data's length
    Bytes Data;
    std::int32_t Offset = 0; // where the value began when read; a label only afterwards
    std::uint16_t NameIndex = 0;
    std::uint16_t TypeIndex = 0;
};

// Rows of properties. A row owns its properties; references to a property stay valid
// until its own row is resized.
class TList2D {
public:
    using RowType = std::vector<TProperty>;

    [[nodiscard]] int RowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] RowType& Row(int i);
    [[nodiscard]] const RowType& Row(int i) const;
    [[nodiscard]] TProperty& Item(int i, int j);
    [[nodiscard]] const TProperty& Item(int i, int j) const;
    void SetRowCount(int n);
    void SetColCount(int i, int n);
    void Clear() { SetRowCount(0); }

private:
    std::vector<RowType> rows_;
};

struct TClassHeader {
    std::int32_t BlockSize = 0;
    std::uint16_t NameIndex = 0;
    std::uint16_t LeadWord = 0;
};

class FileReader;
class FileWriter;

struct TemplateDocument {
    StringList StringTable;
    std::vector<TClassHeader> ClassHeaders;
    TList2D ClassProperties;
    std::vector<Bytes> RawChunks;
    std::int32_t ChunkCursor = 0;
    std::int32_t StringTableOffset = 0;
    std::string HeaderGuid1;
    std::string HeaderGuid2;
    std::string FileName;
    std::int32_t CurrentClass = -1;

    // The one way a property's value bytes change: keeps Size, the enclosing class's
    // BlockSize and StringTableOffset consistent. classIndex is -1 for a property that is
    // not a direct property of a class (an element inside an object array value).
    void ReplaceValue(int classIndex, TProperty& property, Bytes newData);

    // True when CurrentClass names a class of the document.
    [[nodiscard]] bool HasCurrentClass() const {
        return CurrentClass >= 0 && CurrentClass < ClassProperties.RowCount();
    }

    // The string at index, or empty when the index is not below the string count.
    [[nodiscard]] const std::string& StringOrEmpty(std::uint32_t index) const;

    // Opaque runs: appended while reading, consumed in order while writing.
    void ReadRawChunk(FileReader& file, std::int64_t length);
    void WriteRawChunk(FileWriter& file);
};

} // namespace brenvik
