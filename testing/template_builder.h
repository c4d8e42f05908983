#pragma once
// Describes a template as classes and properties and turns it into the bytes of a file, so
// that a test shows its case instead of a binary blob. Shared by every test suite, the
// sample generator, the benchmarks and the fuzz seed corpus.

#include "document/bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brenvik::fixtures {

struct PropertyLayout {
    std::string name{};
    std::string type{};
    Bytes value{};
    std::uint16_t word = 30; // the property word the reader skips
    // Explicit string-table indices; by default the name and type are looked up (exact
    // match) in the string table and appended when missing.
    std::optional<std::uint16_t> nameIndex{};
    std::optional<std::uint16_t> typeIndex{};
    // Overrides the size field (to describe damaged files).
    std::optional<std::int32_t> sizeField{};
};

struct ClassLayout {
    std::string name{};
    std::vector<PropertyLayout> properties{};
    std::uint16_t leadWord = 1;
    Bytes leadIn = Bytes(21, '\0');
    Bytes tail{};
    std::uint32_t endMarker = 0xDEADC0DE;
    std::optional<std::uint16_t> nameIndex{};
    std::optional<std::int32_t> blockSizeField{};     // overrides the computed BlockSize
    std::optional<std::int32_t> propertyCountField{}; // overrides the computed count
};

struct TemplateLayout {
    std::vector<ClassLayout> classes{};
    // The string table starts with these (in order); names and types found missing are
    // appended in order of first use: class name, then its properties' names and types.
    std::vector<std::string> strings{};
    Bytes run0 = Bytes(16, '\0');
    Bytes guid1 = Bytes(20, '\0');
    Bytes run1 = Bytes(68, '\0');
    Bytes guid2 = Bytes(20, '\0');
    Bytes run2 = Bytes(62, '\0');
    Bytes finalRun{};
    Bytes trailing{}; // bytes after the last string
    std::uint16_t headerWord = 1;
    std::uint8_t sectionByte = 1;
    std::uint32_t sectionMarker = 0xDEADBEEF;
    std::optional<std::int32_t> stringTableOffsetField{}; // overrides the computed offset
    std::optional<std::int32_t> classCountField{};
};

// The file bytes for layout. Offsets and sizes are computed unless overridden.
[[nodiscard]] Bytes BuildTemplate(const TemplateLayout& layout);
// The string table BuildTemplate writes for layout.
[[nodiscard]] std::vector<std::string> StringTableOf(const TemplateLayout& layout);

// Little-endian pieces for building values by hand.
[[nodiscard]] Bytes U8(std::uint8_t v);
[[nodiscard]] Bytes U16(std::uint16_t v);
[[nodiscard]] Bytes U32(std::uint32_t v);
[[nodiscard]] Bytes I32(std::int32_t v);
[[nodiscard]] Bytes F32(float v);
// Bytes from hex text with optional spaces: Hex("2A 00 00 00").
[[nodiscard]] Bytes Hex(std::string_view text);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
[[nodiscard]] Bytes ReadFile(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

} // namespace brenvik::fixtures
