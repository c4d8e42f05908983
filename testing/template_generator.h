#pragma once
// Synthetic templates for the benchmarks, the sample files and the fuzz seed corpus: one
// large file with a realistic mix of property types, many small ones, and the seed inputs
// of every fuzz target. Everything is made from a fixed seed, so a run is repeatable.

#include "document/bytes.h"
#include "template_builder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brenvik::bench {

// A small deterministic generator (splitmix64): the same seed gives the same files on every
// machine and standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // A number from 0 to bound - 1 (bound > 0).
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
    // A number from low to high inclusive.
    std::int64_t Between(std::int64_t low, std::int64_t high);
    bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }

private:
    std::uint64_t state_;
};

// count bytes drawn from rng.
[[nodiscard]] Bytes RandomBytes(Rng& rng, std::size_t count);

// The type names the synthetic templates use: every kind of the type table, two enum types,
// two object array types and a few types shown as hex.
[[nodiscard]] const std::vector<std::string>& SyntheticTypeNames();

// A value of the given type, shaped as the editor expects it. stringCount is the size of the
// string table that string references may point into.
[[nodiscard]] Bytes SyntheticValue(std::string_view typeName, Rng& rng, std::uint16_t stringCount);

// A type name drawn from the realistic mix (see template_generator.cpp for the weights).
[[nodiscard]] const std::string& DrawTypeName(Rng& rng);

struct LargeTemplateStats {
    std::int64_t Bytes = 0;
    std::int64_t Classes = 0;
    std::int64_t Properties = 0;
    std::int64_t Strings = 0;
};

// The shape of a large template: the realistic mix in classes of 10 to 200 properties, or
// many small properties (mostly 1 to 4 value bytes) in classes of 5 to 40, the worst case for
// what a document costs per property.
enum class LargeShape { Mix, SmallProperties };

// Streams a template of about targetBytes to path without holding it in memory.
LargeTemplateStats WriteLargeTemplate(const std::filesystem::path& path, std::int64_t targetBytes,
                                      std::uint64_t seed, LargeShape shape = LargeShape::Mix);

// A type name drawn from the small-property mix.
[[nodiscard]] const std::string& DrawSmallTypeName(Rng& rng);

// A small template: one to six classes of a few to forty properties.
[[nodiscard]] fixtures::TemplateLayout SmallTemplate(std::uint64_t seed);

// The same with what real files may hold beyond what the editor writes: other header words,
// section bytes and property words, bytes after the strings and before them, class tails,
// block sizes shorter than their content, name and type indices past the string table.
[[nodiscard]] fixtures::TemplateLayout UnusualSmallTemplate(std::uint64_t seed);

// count small templates named sample_00000.tple ... in folder (created when missing).
void WriteSmallTemplates(const std::filesystem::path& folder, int count, std::uint64_t seed);

// One class named "Wide" with propertyCount properties of the realistic mix.
[[nodiscard]] fixtures::TemplateLayout WideClassTemplate(int propertyCount, std::uint64_t seed);

// The seed corpus of every fuzz target, one sub-folder per target, under folder.
void WriteFuzzSeeds(const std::filesystem::path& folder);

} // namespace brenvik::bench
