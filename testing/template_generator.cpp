/*
 * Makes synthetic templates and fuzz seeds that come out the same for the same seed number. Types
 * are drawn from weighted tables, and SyntheticValue then makes bytes that fit the type. Large
 * files are streamed class by class and get their header numbers patched in at the end, while
 * small ones are built as layouts that BuildTemplate turns into bytes. The order of draws is part
 * of the result: one draw more or less shifts what the same generator yields afterwards. Object
 * array values name their types by fixed indices, so the generated string tables begin with the
 * element types.
 */
#include "template_generator.h"

#include "fuzz_inputs.h"

#include "document/codecs.h"
#include "document/object_array_codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace brenvik::bench {

namespace fx = brenvik::fixtures;

// This is the SplitMix64 step. The state grows by an odd constant modulo 2^64, so it visits every
// 64-bit value before repeating and a seed of 0 works like another. The shifts and multiplications
// can be undone, so different states give different results.
std::uint64_t Rng::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included and low must not exceed high. Between(-1, 6) has a span of 8, so the
// remainder is 0 to 7 and the result -1 to 6.
std::int64_t Rng::Between(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(Next() % span);
}

namespace {

// SyntheticValue compares types by their whole text, so the mixes and the value code share these
// constants instead of repeating the strings.
constexpr std::string_view MoodEnum = "bTPropertyContainer<enum gEVeldarMood>";
constexpr std::string_view SeasonEnum = "bTPropertyContainer<enum gEVeldarSeason>";
constexpr std::string_view LootArray = "bTObjArray<class gCVeldarLoot>";
constexpr std::string_view PathArray = "bTObjArray<class gCVeldarPath>";
// Only inside the elements of loot arrays.
constexpr std::string_view ItemArray = "bTObjArray<class gCVeldarItem>";

// The entries every synthetic string table begins with, in this order: the properties of
// object array elements refer to them by index.
constexpr std::array<std::string_view, 5> ElementTypes = {"int", "float", "bool", "bCString",
                                                          ItemArray};
// The numbers are positions in ElementTypes and are written as they are for the type index of an
// element's property. Reordering one list without the other would label values with the wrong
// type.
enum ElementType : std::uint16_t {
    ElementInt,
    ElementFloat,
    ElementBool,
    ElementString,
    ElementItems
};
// The index right behind the element types, 5. Names of element properties are taken from here on,
// so that they do not point at a type name.
constexpr auto FirstElementName = static_cast<std::uint16_t>(ElementTypes.size());

// The realistic mix: mostly numbers, flags and enums, some references and vectors, a few
// object arrays and opaque blobs. Weights add up to 1000.
struct WeightedType {
    std::string_view name;
    int weight;
};
// The order matters beyond the weights: SyntheticTypeNames copies it, and DrawTypeName uses a
// position here as a position there.
constexpr std::array<WeightedType, 20> TypeMix = {{
    {"int", 170},
    {"float", 170},
    {"bool", 120},
    {"long", 40},
    {MoodEnum, 60},
    {SeasonEnum, 50},
    {"bCString", 50},
    {"eCLocString", 30},
    {"bCVector", 60},
    {"bCRange1", 30},
    {"eCEntityProxy", 25},
    {"eCTemplateEntityProxy", 15},
    {"eCScriptProxyScript", 15},
    {"gCScriptProxyAIState", 5},
    {LootArray, 20},
    {PathArray, 10},
    {"bCVeldarBlob", 60},
    {"gCVeldarTint", 40},
    {"bCSpeedTreeResourceString", 15},
    {"eCGuiBitmapProxy2", 15},
}};

constexpr std::array<std::string_view, 24> NameWords = {
    "Speed", "Health",  "Mass", "Radius", "Colour", "Owner", "Target", "Level",
    "Scale", "Spawn",   "Loot", "Door",   "Light",  "Sound", "Anger",  "Hunger",
    "Range", "Lantern", "Gate", "Path",   "Weight", "Price", "Armour", "Rest"};
constexpr std::array<std::string_view, 6> NameSuffixes = {"", "Max", "Min", "Base", "Ex", "2"};

constexpr int StringValueCount = 600;

// The word changes fastest and the suffix moves on after each 24 names: index 25 takes word 1 and
// suffix 1, "HealthMax". The 24 words and 6 suffixes give 144 names, after which they repeat.
std::string PropertyName(std::uint32_t index) {
    return std::string(NameWords[index % NameWords.size()]) +
           std::string(NameSuffixes[(index / NameWords.size()) % NameSuffixes.size()]);
}

void Append(Bytes& out, const Bytes& piece) {
    out += piece;
}

fx::PropertyLayout Property(std::string name, std::string_view type, Bytes value) {
    fx::PropertyLayout property;
    property.name = std::move(name);
    property.type = std::string(type);
    property.value = std::move(value);
    return property;
}

fx::ClassLayout Class(std::string name, std::vector<fx::PropertyLayout> properties) {
    fx::ClassLayout cls;
    cls.name = std::move(name);
    cls.properties = std::move(properties);
    return cls;
}

// Mixes whole numbers, hundredths, halves and sevenths, so that both short decimals and values
// without an exact binary form turn up. Each kind takes one further draw after the choice.
float RandomFloat(Rng& rng) {
    switch (rng.Below(4)) {
    case 0:
        return static_cast<float>(rng.Between(0, 100));
    case 1:
        return static_cast<float>(rng.Between(-100000, 100000)) / 100.0f;
    case 2:
        return 0.5f * static_cast<float>(rng.Below(8));
    default:
        return static_cast<float>(rng.Between(1, 1000000)) / 7.0f;
    }
}

// count floats drawn one after the other.
Bytes RandomFloats(Rng& rng, int count) {
    Bytes out;
    // One draw per statement keeps the order of the floats fixed, which a call with several
    // drawing arguments would not.
    for (int k = 0; k < count; ++k)
        out += fx::F32(RandomFloat(rng));
    return out;
}

// Declared ahead because ElementValue and ObjectArrayValue call each other. The default depth
// stands here and may not be repeated at the definition.
Bytes ObjectArrayValue(Rng& rng, std::uint16_t stringCount, std::string_view type, int depth = 0);

Bytes ElementValue(Rng& rng, ElementType type, std::uint16_t stringCount, int depth) {
    switch (type) {
    case ElementInt:
        return fx::I32(static_cast<std::int32_t>(rng.Between(0, 500)));
    case ElementFloat:
        return fx::F32(RandomFloat(rng));
    case ElementBool:
        return fx::U8(static_cast<std::uint8_t>(rng.Below(2)));
    case ElementString:
        // The index may fall on any entry of the table counted by stringCount, type names
        // included.
        return fx::U16(static_cast<std::uint16_t>(rng.Below(stringCount)));
    case ElementItems:
        break;
    }
    // Only ElementItems gets here. The nested array holds an int and a bool per element and no
    // array, so the recursion ends one level down.
    return ObjectArrayValue(rng, stringCount, ItemArray, depth + 1);
}

// Loot elements hold an amount, a price, an item's name and now and then an array of items;
// path elements four numbers and flags; items a count and a flag.
Bytes ObjectArrayValue(Rng& rng, std::uint16_t stringCount, std::string_view type, int depth) {
    // Starts with the layout of path elements; loot and items replace it below. The list is
    // settled once per array, so the elements of one array share their properties.
    std::vector<ElementType> properties = {ElementInt, ElementFloat, ElementBool, ElementInt};
    Bytes classId = fx::Hex("50 41 54 48");
    if (type == LootArray) {
        properties = {ElementInt, ElementFloat, ElementString};
        // Decided per array and not per element: either each loot element has an items property or
        // none has.
        if (rng.Chance(40)) properties.push_back(ElementItems);
        classId = fx::Hex("4C 4F 4F 54");
    } else if (type == ItemArray) {
        properties = {ElementInt, ElementBool};
        classId = fx::Hex("49 54 45 4D");
    }
    Bytes value = fx::U8(1);
    // An outer array has at least one element, while a nested one may be empty and then consists
    // of the leading byte and a count of 0.
    const auto elements =
        static_cast<std::uint32_t>(depth == 0 ? rng.Between(1, 6) : rng.Between(0, 3));
    Append(value, fx::U32(elements));
    // The number of indices that can serve as names. A table with nothing behind the element types
    // gives 1, which keeps the remainder below from dividing by zero and makes each name index 5.
    const std::uint32_t names =
        stringCount > FirstElementName ? stringCount - FirstElementName : 1u;
    for (std::uint32_t e = 0; e < elements; ++e) {
        Append(value, fx::U16(201) + classId + fx::U16(201));
        Append(value, fx::U32(static_cast<std::uint32_t>(properties.size())));
        for (std::uint32_t p = 0; p < properties.size(); ++p) {
            // The value is drawn before its header is written, because its size stands in front of
            // it.
            const Bytes data = ElementValue(rng, properties[p], stringCount, depth);
            // Shifting by the element number gives the same property another name in the next
            // element. With 17 strings there are 12 names, so property 2 of element 1 gets 5 + 3 =
            // 8.
            Append(value, fx::U16(static_cast<std::uint16_t>(FirstElementName + (p + e) % names)));
            Append(value, fx::U16(properties[p]));
            Append(value, fx::U16(30));
            Append(value, fx::U32(static_cast<std::uint32_t>(data.size())));
            Append(value, data);
        }
        Append(value, fx::U16(201));
    }
    return value;
}

} // namespace

// Takes one draw per byte; a count of 0 takes none and gives an empty result.
Bytes RandomBytes(Rng& rng, std::size_t count) {
    Bytes bytes(count, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(rng.Below(256));
    return bytes;
}

// Built on first use and unchanged afterwards, so references into it stay valid.
// WriteLargeTemplate relies on that when it turns a drawn reference back into a position.
const std::vector<std::string>& SyntheticTypeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& t : TypeMix)
            all.emplace_back(t.name);
        return all;
    }();
    return names;
}

// The small-property mix: ints, floats and flags, some enums, string references and vectors,
// few blobs. Weights add up to 1000; the names are those of SyntheticTypeNames.
constexpr std::array<WeightedType, 9> SmallTypeMix = {{
    {"int", 300},
    {"float", 250},
    {"bool", 200},
    {"long", 50},
    {MoodEnum, 50},
    {SeasonEnum, 40},
    {"bCString", 40},
    {"bCVector", 40},
    {"bCVeldarBlob", 30},
}};

// Returns a reference into SyntheticTypeNames, like DrawTypeName, so that callers can treat both
// alike. Each name of SmallTypeMix must therefore occur in TypeMix, because the search result is
// used without a check.
const std::string& DrawSmallTypeName(Rng& rng) {
    int pick = static_cast<int>(rng.Below(1000));
    const auto& names = SyntheticTypeNames();
    for (const WeightedType& type : SmallTypeMix) {
        pick -= type.weight;
        if (pick < 0) return *std::find(names.begin(), names.end(), type.name);
    }
    return names.front();
}

const std::string& DrawTypeName(Rng& rng) {
    int pick = static_cast<int>(rng.Below(1000));
    const auto& names = SyntheticTypeNames();
    for (std::size_t i = 0; i < TypeMix.size(); ++i) {
        // Walks the weights until the pick drops below zero. A pick of 480 goes to 310, 140, 20
        // and then -20, which chooses the fourth type, "long".
        pick -= TypeMix[i].weight;
        if (pick < 0) return names[i];
    }
    // Reached only if the weights add up to less than the range of the pick; with a sum of 1000
    // the loop has returned before.
    return names.front();
}

Bytes SyntheticValue(std::string_view type, Rng& rng, std::uint16_t stringCount) {
    // Drawn up front for each type, even those that hold no string. Moving it into the string
    // cases would change the values that follow for the same seed. An empty table takes no draw
    // and gives index 0.
    const std::uint16_t anyString =
        stringCount == 0 ? 0 : static_cast<std::uint16_t>(rng.Below(stringCount));
    if (type == "int") return fx::I32(static_cast<std::int32_t>(rng.Between(-1000, 100000)));
    if (type == "float") return fx::F32(RandomFloat(rng));
    if (type == "long") return fx::U32(static_cast<std::uint32_t>(rng.Between(0, 2000000000)));
    if (type == "bool") return fx::U8(static_cast<std::uint8_t>(rng.Below(2)));
    // Six bytes: the word 201 and the enum's number from -1 to 6.
    if (type == MoodEnum || type == SeasonEnum)
        return fx::U16(201) + fx::I32(static_cast<std::int32_t>(rng.Between(-1, 6)));
    if (type == "bCString" || type == "eCLocString" || type == "bCSpeedTreeResourceString" ||
        type == "eCGuiBitmapProxy2")
        return fx::U16(anyString);
    if (type == "bCVector") return RandomFloats(rng, 3);
    if (type == "bCRange1") return RandomFloats(rng, 2);
    // Two forms of different length: three bytes whose last is 0, or three bytes ending in 1 with
    // 20 random bytes behind them.
    if (type == "eCEntityProxy" || type == "eCTemplateEntityProxy") {
        if (rng.Chance(30)) return fx::Hex("01 00 00");
        return fx::Hex("01 00 01") + RandomBytes(rng, 20);
    }
    if (type == "eCScriptProxyScript" || type == "gCScriptProxyAIState")
        return fx::Hex("01 00 01") + fx::U16(anyString);
    // Types that match none of the tests up to here, such as "bCVeldarBlob" and "gCVeldarTint",
    // fall through to the random bytes below. A type added to the mix without a case of its own
    // ends there too.
    if (type == LootArray || type == PathArray) return ObjectArrayValue(rng, stringCount, type);
    // Opaque blobs: mostly small, now and then a few kilobytes.
    const auto size = rng.Chance(2) ? rng.Between(512, 4096) : rng.Between(4, 64);
    return RandomBytes(rng, static_cast<std::size_t>(size));
}

namespace {

// The synthetic string table: the element types first (object array values refer to
// them by index), then every type name, property names, class names and string values.
std::vector<std::string> SyntheticStrings(int classNames) {
    std::vector<std::string> strings(ElementTypes.begin(), ElementTypes.end());
    // The 144 property names must stay one unbroken run, from 5 to 148, because WriteLargeTemplate
    // picks one by adding an offset to the first.
    for (std::uint32_t i = 0; i < NameWords.size() * NameSuffixes.size(); ++i)
        strings.push_back(PropertyName(i));
    // Four type names already stand among the element types and are left out, so that each type
    // has one index. The other 16 take 149 to 164.
    for (const auto& t : SyntheticTypeNames())
        if (std::find(strings.begin(), strings.end(), t) == strings.end()) strings.push_back(t);
    // Another unbroken run that is addressed from its first entry. With 400 class names and 600
    // texts the table has 1165 entries, well within 16 bits.
    for (int i = 0; i < classNames; ++i)
        strings.push_back("gCVeldarClass" + std::to_string(i));
    for (int i = 0; i < StringValueCount; ++i)
        strings.push_back("A line of text number " + std::to_string(i) + " for the Veldar world");
    return strings;
}

// Gives -1 for a missing string. WriteLargeTemplate casts the result to 16 bits or adds to it
// without a test, so it may ask only for strings that SyntheticStrings puts in.
int IndexIn(const std::vector<std::string>& strings, std::string_view s) {
    const auto it = std::find(strings.begin(), strings.end(), s);
    return it == strings.end() ? -1 : static_cast<int>(it - strings.begin());
}

// A buffered little-endian file writer that reports failures as exceptions.
class Sink {
    static std::FILE* Open(const std::filesystem::path& path) {
#ifdef _WIN32
        // Paths on Windows consist of wide characters, which fopen does not take.
        return ::_wfopen(path.c_str(), L"wb");
#else
        return std::fopen(path.c_str(), "wb");
#endif
    }

public:
    explicit Sink(const std::filesystem::path& path) : file_(Open(path)) {
        if (!file_) throw std::runtime_error("cannot create " + path.string());
    }
    // Closes the file when an exception ends the writing before Close was called.
    ~Sink() {
        if (file_) std::fclose(file_);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    void Write(ByteView bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            throw std::runtime_error("write failed");
        position_ += static_cast<std::int64_t>(bytes.size());
    }
    // Overwrites bytes that are already counted, so position_ stays as it is. The place is an
    // offset from the start of the file, and the last seek returns to the end so that a later
    // Write appends.
    void Patch(long at, ByteView bytes) {
        std::fflush(file_);
        std::fseek(file_, at, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fseek(file_, 0, SEEK_END);
    }
    void Close() {
        if (std::fclose(file_) != 0) throw std::runtime_error("close failed");
        file_ = nullptr;
    }
    // Comes from the sizes written and not from ftell, whose long has 32 bits on Windows.
    [[nodiscard]] std::int64_t Position() const {
        return position_;
    }

private:
    std::FILE* file_;
    std::int64_t position_ = 0;
};

} // namespace

// Keeps one class in memory at a time, so the target size does not decide the memory needed. The
// file ends somewhat past targetBytes, because the last class is finished and the final run and
// string section follow. A target of 204 or less gives a file without classes.
LargeTemplateStats WriteLargeTemplate(const std::filesystem::path& path, std::int64_t targetBytes,
                                      std::uint64_t seed, LargeShape shape) {
    const bool small = shape == LargeShape::SmallProperties;
    Rng rng(seed);
    constexpr int ClassNames = 400;
    const auto strings = SyntheticStrings(ClassNames);
    const auto stringCount = static_cast<std::uint16_t>(strings.size());
    const int firstClassName = IndexIn(strings, "gCVeldarClass0");
    const int firstPropertyName = IndexIn(strings, PropertyName(0));
    // Maps a position in SyntheticTypeNames to the type's index in the string table; the two
    // differ because the table has element types and property names in front.
    std::vector<std::uint16_t> typeIndex;
    for (const auto& t : SyntheticTypeNames())
        typeIndex.push_back(static_cast<std::uint16_t>(IndexIn(strings, t)));

    LargeTemplateStats stats;
    Sink sink(path);
    sink.Write("GENOMFLE");
    sink.Write(fx::U16(1));
    // The placeholder has the width of the real number, so patching it later moves nothing.
    sink.Write(fx::I32(0)); // StringTableOffset, patched at the end
    // The five runs have the default lengths of TemplateLayout, 186 bytes together. That puts the
    // class count at 14 + 186 = 200, the place patched at the end.
    sink.Write(RandomBytes(rng, 16));
    sink.Write(RandomBytes(rng, 20));
    sink.Write(RandomBytes(rng, 68));
    sink.Write(RandomBytes(rng, 20));
    sink.Write(RandomBytes(rng, 62));
    sink.Write(fx::I32(0)); // class count, patched at the end

    const auto& names = SyntheticTypeNames();
    Bytes body;
    // The size is tested between classes, so a class is not cut short.
    while (sink.Position() < targetBytes) {
        const int properties = static_cast<int>(small ? rng.Between(5, 40) : rng.Between(10, 200));
        // The block is gathered in memory because its size is written in front of it. Like
        // BlockSizeOf it covers lead-in, count, properties and tail, but not the end marker.
        body.clear();
        body += RandomBytes(rng, 21);
        body += fx::I32(properties);
        for (int p = 0; p < properties; ++p) {
            const auto& type = small ? DrawSmallTypeName(rng) : DrawTypeName(rng);
            // The reference points into the vector behind names, so the difference of the
            // addresses is the type's position. Taking type as a copy would break this.
            const auto typeSlot = static_cast<std::size_t>(&type - names.data());
            // Type, value and name are drawn in this order; swapping them changes the file for a
            // given seed.
            const Bytes value = SyntheticValue(type, rng, stringCount);
            body += fx::U16(static_cast<std::uint16_t>(
                firstPropertyName + rng.Below(NameWords.size() * NameSuffixes.size())));
            body += fx::U16(typeIndex[typeSlot]);
            body += fx::U16(30);
            body += fx::I32(static_cast<std::int32_t>(value.size()));
            body += value;
        }
        // A tail of a few random bytes now and then; it counts towards the block size like the
        // rest of body.
        body += rng.Chance(20) ? RandomBytes(rng, rng.Below(8)) : Bytes();
        sink.Write(fx::U16(1));
        sink.Write(fx::U16(static_cast<std::uint16_t>(firstClassName + rng.Below(ClassNames))));
        sink.Write(fx::I32(static_cast<std::int32_t>(body.size())));
        sink.Write(body);
        sink.Write(fx::U32(0xDEADC0DE));
        ++stats.Classes;
        stats.Properties += properties;
    }
    sink.Write(RandomBytes(rng, 12)); // final run
    const auto stringTableOffset = sink.Position();
    // The offset field is a signed 32-bit number, so the string section must begin at 2147483647
    // or earlier. The test comes after the classes are written, and the unfinished file stays on
    // disk.
    if (stringTableOffset > INT32_MAX) throw std::runtime_error("template too large");
    sink.Write(fx::U32(0xDEADBEEF));
    sink.Write(fx::U8(1));
    sink.Write(fx::I32(static_cast<std::int32_t>(strings.size())));
    for (const auto& s : strings) {
        sink.Write(fx::U16(static_cast<std::uint16_t>(s.size())));
        sink.Write(s);
    }
    // Taken before the patches, which do not change the length of the file.
    stats.Bytes = sink.Position();
    stats.Strings = static_cast<std::int64_t>(strings.size());
    // 10 is where the offset field lies, behind the 8 bytes of the signature and the 2 of the
    // header word.
    sink.Patch(10, fx::I32(static_cast<std::int32_t>(stringTableOffset)));
    sink.Patch(200, fx::I32(static_cast<std::int32_t>(stats.Classes)));
    sink.Close();
    return stats;
}

namespace {
// A layout whose string table holds three type names and messageCount messages.
fx::TemplateLayout LayoutWithMessages(int messageCount) {
    fx::TemplateLayout layout;
    // The element types come first, as the indices inside object array values demand. With five of
    // them, message n stands at 5 + n.
    layout.strings.assign(ElementTypes.begin(), ElementTypes.end());
    for (int i = 0; i < messageCount; ++i)
        layout.strings.push_back("Message " + std::to_string(i));
    return layout;
}
} // namespace

fx::TemplateLayout SmallTemplate(std::uint64_t seed) {
    Rng rng(seed);
    fx::TemplateLayout layout = LayoutWithMessages(12);
    // Counted before BuildTemplate adds class names, property names and types to its own copy.
    // Values thus refer to the first 17 strings, which keep their places when others are appended.
    const auto stringCount = static_cast<std::uint16_t>(layout.strings.size());
    layout.guid1 = RandomBytes(rng, 20);
    layout.guid2 = RandomBytes(rng, 20);
    const int classes = static_cast<int>(rng.Between(1, 6));
    for (int c = 0; c < classes; ++c) {
        fx::ClassLayout cls;
        // Class names are drawn independently, so two classes of one template may share a name.
        cls.name = "gCVeldarClass" + std::to_string(rng.Below(50));
        const int properties = static_cast<int>(rng.Between(3, 40));
        for (int p = 0; p < properties; ++p) {
            const auto& type = DrawTypeName(rng);
            // One draw after the other: the order of a call's arguments is the compiler's.
            const std::string name = PropertyName(rng.Below(40));
            cls.properties.push_back(Property(name, type, SyntheticValue(type, rng, stringCount)));
        }
        layout.classes.push_back(std::move(cls));
    }
    return layout;
}

fx::TemplateLayout UnusualSmallTemplate(std::uint64_t seed) {
    fx::TemplateLayout layout = SmallTemplate(seed);
    // A generator of its own leaves the draws of SmallTemplate alone: the base is the same as
    // SmallTemplate(seed), with changes on top.
    Rng rng(seed * 7919);
    if (rng.Chance(20)) layout.headerWord = static_cast<std::uint16_t>(rng.Below(65536));
    if (rng.Chance(20)) layout.sectionByte = static_cast<std::uint8_t>(rng.Below(256));
    // The added 1 makes sure that a chosen trailing part is not empty.
    if (rng.Chance(25)) layout.trailing = RandomBytes(rng, 1 + rng.Below(17));
    if (rng.Chance(20)) layout.finalRun = RandomBytes(rng, rng.Below(9));
    for (fx::ClassLayout& cls : layout.classes) {
        // A block size shorter than the content leaves no room for a tail.
        if (rng.Chance(10))
            cls.blockSizeField = static_cast<std::int32_t>(rng.Below(30));
        else if (rng.Chance(10))
            cls.tail = RandomBytes(rng, rng.Below(5));
        // An explicit index skips the lookup, so BuildTemplate does not add the property's name or
        // type to the table. The index then points past the end and names no string.
        for (fx::PropertyLayout& property : cls.properties) {
            if (rng.Chance(3)) property.word = static_cast<std::uint16_t>(rng.Below(65536));
            // Far past any table the generator makes.
            if (rng.Chance(2))
                property.nameIndex = static_cast<std::uint16_t>(0xF000 + rng.Below(0x1000));
            if (rng.Chance(2))
                property.typeIndex = static_cast<std::uint16_t>(0xF000 + rng.Below(0x1000));
        }
    }
    return layout;
}

// File i depends on seed + i alone, so a larger count leaves the earlier files as they were.
// Neighbouring seeds overlap: file 1 of seed 5 equals file 0 of seed 6.
void WriteSmallTemplates(const std::filesystem::path& folder, int count, std::uint64_t seed) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // Large enough for each int: prefix, ten digits, extension and the closing zero take 23
        // characters.
        char name[32];
        std::snprintf(name, sizeof name, "sample_%05d.tple", i);
        fx::WriteFile(folder / name,
                      fx::BuildTemplate(SmallTemplate(seed + static_cast<unsigned>(i))));
    }
}

fx::TemplateLayout WideClassTemplate(int propertyCount, std::uint64_t seed) {
    Rng rng(seed);
    fx::TemplateLayout layout = LayoutWithMessages(40);
    const auto stringCount = static_cast<std::uint16_t>(layout.strings.size());
    fx::ClassLayout cls;
    cls.name = "Wide";
    for (int p = 0; p < propertyCount; ++p) {
        const auto& type = DrawTypeName(rng);
        // The type is drawn beforehand and PropertyName draws nothing, so the order of these
        // arguments does not affect the result. Property 144 gets the name of property 0 again.
        cls.properties.push_back(Property(PropertyName(static_cast<std::uint32_t>(p) % 144), type,
                                          SyntheticValue(type, rng, stringCount)));
    }
    layout.classes.push_back(std::move(cls));
    return layout;
}

namespace {

// Creates the seed's folder on demand and replaces a file of the same name, so a second run leaves
// one copy of each seed.
void WriteSeed(const std::filesystem::path& folder, const std::string& name, ByteView bytes) {
    std::filesystem::create_directories(folder);
    fx::WriteFile(folder / name, Bytes(bytes));
}

void TemplateSeeds(const std::filesystem::path& folder) {
    for (int i = 0; i < 4; ++i) {
        auto layout = SmallTemplate(7000 + static_cast<unsigned>(i));
        // Keep the seeds small so that the fuzzer mutates structure rather than payload.
        for (auto& cls : layout.classes)
            if (cls.properties.size() > 6) cls.properties.resize(6);
        if (layout.classes.size() > 3) layout.classes.resize(3);
        WriteSeed(folder, "small_" + std::to_string(i), fx::BuildTemplate(layout));
    }
    fx::TemplateLayout empty;
    WriteSeed(folder, "no_classes", fx::BuildTemplate(empty));

    fx::TemplateLayout odd;
    // Given "Odd" as 0 and "int" as 1, BuildTemplate appends "Empty" as 2, "Nothing" as 3 and
    // "bCVeldarBlob" as 4. The index 99 of the first property is past that end, and "Far" does not
    // enter the table.
    odd.strings = {"Odd", "int"};
    auto far = Property("Far", "int", fx::I32(5));
    far.word = 7;
    far.nameIndex = 99;
    far.typeIndex = 99;
    odd.classes.push_back(Class("Odd", {far}));
    odd.classes.back().tail = fx::Hex("AA BB");
    odd.classes.push_back(Class("Empty", {Property("Nothing", "bCVeldarBlob", Bytes())}));
    odd.finalRun = fx::Hex("01 02 03");
    odd.trailing = fx::Hex("FF FF");
    odd.headerWord = 9;
    odd.sectionByte = 4;
    WriteSeed(folder, "odd_fields", fx::BuildTemplate(odd));

    auto stopped = SmallTemplate(7100);
    if (stopped.classes.size() > 3) stopped.classes.resize(3);
    for (auto& cls : stopped.classes)
        if (cls.properties.size() > 4) cls.properties.resize(4);
    // One more than the regular marker, and only in the last class, so the classes before it stay
    // whole.
    stopped.classes.back().endMarker = 0xDEADC0DF;
    WriteSeed(folder, "bad_end_marker", fx::BuildTemplate(stopped));

    fx::TemplateLayout wide = WideClassTemplate(12, 7200);
    Rng arrayRng(5);
    // Property 10 of the wide class is called "Loot" as well, so the name occurs twice. A string
    // count of 3 leaves no names behind the element types, and each element property gets name
    // index 5, here "Message 0".
    wide.classes.front().properties.push_back(
        Property("Loot", LootArray, SyntheticValue(LootArray, arrayRng, 3)));
    WriteSeed(folder, "with_array", fx::BuildTemplate(wide));
}

void ObjectArraySeeds(const std::filesystem::path& folder) {
    Rng rng(8000);
    WriteSeed(folder, "loot", SyntheticValue(LootArray, rng, 11));
    WriteSeed(folder, "path", SyntheticValue(PathArray, rng, 11));
    WriteSeed(folder, "no_elements", fx::Hex("01 00 00 00 00"));
    // Two elements with 0 and 2 properties, odd words and bytes after the last trailer.
    Bytes value = fx::Hex("01 02 00 00 00");
    // The first element has the words 7 and 8 around its id, no properties and 5 as its trailer,
    // where generated elements have 201 in all three places.
    value += fx::Hex("07 00 11 22 33 44 08 00") + fx::U32(0) + fx::U16(5);
    value += fx::Hex("C9 00 11 22 33 44 C9 00") + fx::U32(2);
    // Type index 3 is "bCString", whose value usually takes 2 bytes; here its size is 4. The next
    // property has name index 40 and an items type with an empty value.
    value += fx::U16(2) + fx::U16(3) + fx::U16(9) + fx::U32(4) + fx::I32(-7);
    value += fx::U16(40) + fx::U16(4) + fx::U16(30) + fx::U32(0);
    value += fx::U16(201) + fx::Hex("EE EE");
    WriteSeed(folder, "odd_words", value);
}

void CodecSeeds(const std::filesystem::path& folder) {
    // The guid texts differ in letter case, in the length of the number behind the colon and, in
    // the third, by the missing closing brace and number.
    WriteSeed(folder, "guid", "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A");
    WriteSeed(folder, "guid_lower_long", "{0a0b0c0d-0e0f-1011-1213-141516171819}:123456789");
    WriteSeed(folder, "guid_short", "{03020100-0504-0706-0809-0A0B0C0D0E0F");
    WriteSeed(folder, "hex", "001fa0 AB\r\nCD G");
    WriteSeed(folder, "binary", fx::Hex("00 01 02 FF 80 7F 3A 2D 7B 7D"));
}

void ParseValueSeeds(const std::filesystem::path& folder) {
    struct Seed {
        const char* name;
        std::uint8_t selector;
        const char* text;
    };
    const Seed seeds[] = {
        {"int", 0, " 42"},
        {"int_hex", 0, "-$7fFFffFF"},
        {"int_prefix", 0, "0X10"},
        {"float", 1, "-2.5e1"},
        {"float_comma", 1 | fuzzing::CommaSeparatorBit, " 1,5 "},
        {"float_tiny", 1, "1e-50"},
        {"float_long", 1, "0.100000001490116"},
        {"long", 2, "4294967295"},
        {"bool", 3, "false"},
        {"enum_line", 4, "3=Angry"},
        {"enum_empty", 4, "=x"},
        {"enum_negative", 4, "-1"},
    };
    // The first byte of the input is the selector and the rest is the text to parse, without a
    // closing zero.
    for (const auto& s : seeds)
        WriteSeed(folder, s.name, Bytes(1, static_cast<char>(s.selector)) + s.text);
}

void FormatValueSeeds(const std::filesystem::path& folder) {
    Rng rng(9000);
    // The first byte is the position in DisplayTypes. One generator runs through the loop, so a
    // type put in the middle changes the values and file names behind it.
    for (std::size_t i = 0; i < fuzzing::DisplayTypes.size(); ++i) {
        const auto type = fuzzing::DisplayTypes[i];
        Bytes value = SyntheticValue(type, rng, 11);
        WriteSeed(folder, "type_" + std::to_string(i), Bytes(1, static_cast<char>(i)) + value);
    }
}

void TextLineSeeds(const std::filesystem::path& folder) {
    WriteSeed(folder, "enum_crlf", fuzzing::MoodEnumList);
    // Joins four kinds of line ends, a number that occurs twice and a line without a number.
    WriteSeed(folder, "enum_mixed", "1=First\n\r1=Second\r\n2=Third\rno number\n");
    // The length 8 is given because the text holds a zero byte, at which a plain string would end.
    // The literal is split so that the digit 1 does not become part of the escape before it.
    WriteSeed(folder, "nul",
              Bytes("0=A\0"
                    "1=B\n",
                    8));
    // The lines are the class id in hex, the number of properties, and then name, type and value
    // in hex for each property.
    WriteSeed(folder, "class_template",
              "4C4F4F54\r\n2\r\nAmount\r\nint\r\n05000000\r\n"
              "Owner\r\nbCString\r\n0200\r\n");
    WriteSeed(folder, "class_template_bad", "4C4F4F54\r\nx\r\nAmount\r\n");
    WriteSeed(folder, "type_name", "bTPropertyContainer<enum ../gEVeldarMood>");
}

// Inputs of the merge target: a template and preference, then edits (version, offset, byte).
void MergeSeeds(const std::filesystem::path& folder) {
    // Four bytes per edit with the offset low byte first: edit(1, 247, 7) gives 01 F7 00 07.
    const auto edit = [](std::uint8_t version, std::uint16_t offset, std::uint8_t value) {
        return Bytes{static_cast<char>(version), static_cast<char>(offset & 0xFF),
                     static_cast<char>(offset >> 8), static_cast<char>(value)};
    };
    WriteSeed(folder, "unchanged", Bytes("\0\0", 2));
    // The first class's first value begins at 247 in every generated template.
    WriteSeed(folder, "ours_and_theirs", Bytes("\1\0", 2) + edit(1, 247, 7) + edit(2, 248, 9));
    WriteSeed(folder, "conflict_settled", Bytes("\2\1", 2) + edit(1, 247, 7) + edit(2, 247, 9));
    // Offset 31 lies in the first guid, which covers 30 to 49, and 120 in the second, which covers
    // 118 to 137.
    WriteSeed(folder, "guid_and_base", Bytes("\3\2", 2) + edit(0, 31, 1) + edit(2, 120, 5));
    // Edits inside the object array values: of different elements, and of the same byte.
    constexpr std::uint8_t inside = fuzzing::MergeInsideArraysBit;
    for (std::uint8_t pick = 0; pick < 4; ++pick) {
        WriteSeed(folder, "arrays_" + std::to_string(pick),
                  Bytes{static_cast<char>(pick), '\0'} + edit(inside | 1, 40, 7) +
                      edit(inside | 2, 90, 9));
        WriteSeed(folder, "arrays_conflict_" + std::to_string(pick),
                  Bytes{static_cast<char>(pick), '\1'} + edit(inside | 1, 40, 7) +
                      edit(inside | 2, 40, 9));
    }
}

// The names and texts of the apply target's Stock array, at fixed places of its string table.
struct ShopStrings {
    // These are indices in the string table and not texts. ApplyTemplate fills them in, and they
    // are 0 until then.
    std::uint16_t Amount, ItemName, Copper, Dragon, Items;
};

// An element of the Stock array: an amount and an item's name, and maybe items of its own.
Bytes StockElement(const ShopStrings& names, std::int32_t amount, std::uint16_t item,
                   const Bytes& items = {}) {
    std::vector<ArrayPropertyFields> properties = {
        {names.Amount, ElementInt, 30, fx::I32(amount)},
        {names.ItemName, ElementString, 30, fx::U16(item)}};
    // Without items the property is left out altogether, so elements of one array can differ in
    // their number of properties.
    if (!items.empty()) properties.push_back({names.Items, ElementItems, 30, items});
    return EncodeArrayElement(fx::Hex("C9 00 53 48 4F 50 C9 00"), properties, 201);
}

Bytes StockArray(const std::vector<Bytes>& elements) {
    Bytes value = EncodeArrayStart(1, static_cast<std::uint32_t>(elements.size()));
    for (const Bytes& element : elements)
        value += element;
    return value;
}

// The template the apply target edits: a class "Wide" of the realistic mix, a class "Second"
// with one property of each kind that takes typed text, a second "Second" alike and a third of
// another layout (for NAME#N and @classes), with a property name twice, and a class "Shop"
// whose Stock array holds elements with a nested array of items.
fx::TemplateLayout ApplyTemplate(ShopStrings& names) {
    auto layout = WideClassTemplate(30, 7300);
    // Appends without looking for an equal string and returns the new index. WideClassTemplate
    // leaves 45 strings, so the five names get 45 to 49.
    const auto at = [&](const char* text) {
        layout.strings.emplace_back(text);
        return static_cast<std::uint16_t>(layout.strings.size() - 1);
    };
    // A braced list is evaluated from left to right, so the indices follow the order of the
    // fields. BuildTemplate appends behind them, which keeps them right in the finished file.
    names = {at("Amount"), at("ItemName"), at("Copper Kettle"), at("Dragon Scale"), at("Items")};
    const auto second = Class(
        "Second", {Property("Amount", "int", fx::I32(5)), Property("Open", "bool", fx::U8(1)),
                   Property("Mood", MoodEnum, fx::Hex("C9 00 02 00 00 00")),
                   Property("Speed", "float", fx::F32(1.5f)), Property("Price", "long", fx::U32(7)),
                   Property("Owner", "bCString", fx::U16(0))});
    layout.classes.push_back(second);
    layout.classes.push_back(second);
    layout.classes.push_back(Class(
        "Second", {Property("Amount", "int", fx::I32(1)), Property("Amount", "int", fx::I32(2)),
                   Property("Script", "eCScriptProxyScript", fx::Hex("01 00 01 00 00"))}));
    const Bytes items = StockArray({StockElement(names, 4, names.Copper)});
    // Stock[0] has amount 2 and no items; Stock[1] has amount 1 and one nested item with amount 4.
    // The element lines in ApplyLineSeeds repeat these numbers and must change with them.
    layout.classes.push_back(
        Class("Shop", {Property("Stock", LootArray,
                                StockArray({StockElement(names, 2, names.Copper),
                                            StockElement(names, 1, names.Dragon, items)}))}));
    return layout;
}

void ApplyLineSeeds(const std::filesystem::path& folder, const ShopStrings& names) {
    WriteSeed(folder, "one_int", "Second\t0\t42\n");
    // These lines pick the class by its number: 1 is the first "Second", as "Wide" is 0.
    WriteSeed(folder, "each_kind",
              "1\t0\t-$7f\r\n1\t1\tfalse\n1\t2\t3=Angry\n"
              "1\t3\t-2.5e1\n1\t4\t0x10\n");
    // Begins with the UTF-8 byte order mark, followed by a comment, an empty line and one of
    // spaces; the class names are in lower case.
    WriteSeed(folder, "comments", "\xEF\xBB\xBF# a batch\n\n  \nsecond\t2\t=x\nwide\t0\t7\n");
    // The first "Second" has properties 0 to 5, so 99 does not exist, no class is called "None",
    // and the last line has no text.
    WriteSeed(folder, "refused", "Second\t5\tabc\nSecond\t99\t1\nNone\t0\t1\nSecond\t0\n");
    // The second line break matters: it brings the length to 9, where one alone would give 8.
    WriteSeed(folder, "comma", "1\t3\t1,5\n\n"); // odd length: a comma separator
    // The lines tple diff --edits writes: layouts, strings by their text, references.
    WriteSeed(folder, "portable",
              "@classes\tSecond\t4949950efb3866d3\t4949950efb3866d3\te88840116148f151\n"
              "@string-add\t89\tAdded\n@string\t4\tMessage 1\tChanged\n"
              "@ref\tSecond#2\tOwner\tbCString\t5900\tAdded\n"
              "@ref\tSecond#3\tScript\t\t01 00 01 03 00\tMessage 0\n"
              "@text\tSecond#3\tAmount#2\tint\t9\n@hex\tsecond#2\t0\tint\tdead beef\n");
    WriteSeed(folder, "removals",
              "@string-remove\tAdded\n@string-count\t3\n@string\t2\tx\n@string-add\t1\tx\n");
    // Element lines: values, references, an element added and one removed, nested too.
    const std::string texts = "\tAmount\tint\tItemName\tbCString\tCopper Kettle";
    // The 2,1 matches the two elements of Stock and the one in the nested Items. The encoded
    // element equals the nested one that ApplyTemplate builds.
    const std::string item = "\t" + std::string(ItemArray) + "\t2,1\t" +
                             HexEncode(StockElement(names, 4, names.Copper)) + texts;
    WriteSeed(folder, "elements",
              "@element-text\tShop\tStock[0].Amount\tint\t2\t2\t5\n"
              "@element-ref\tShop\tStock[0].ItemName\tbCString\t2\t" +
                  HexEncode(fx::U16(names.Copper)) + "\tCopper Kettle\t" +
                  HexEncode(fx::U16(names.Dragon)) + "\tDragon Scale\n" +
                  "@element-text\tShop\tStock[1].Items[0].Amount\tint\t2,1\t4\t9\n");
    // Stock[2] is the place right behind the two elements that exist, so the addition goes to the
    // end.
    WriteSeed(folder, "element_count",
              "@element-add\tShop\tStock[2]\t" + std::string(LootArray) + "\t2\t" +
                  HexEncode(StockElement(names, 3, names.Copper)) + texts + "\n" +
                  "@element-remove\tShop\tStock[1].Items[0]" + item + "\n");
}

} // namespace

void WriteFuzzSeeds(const std::filesystem::path& folder) {
    // The folder has to exist before the first WriteFile below, which creates no folders;
    // WriteSeed makes the subfolders itself.
    std::filesystem::create_directories(folder);
    ShopStrings names{};
    // ApplyTemplate fills names while the template is built, so this must come before
    // ApplyLineSeeds, which writes the indices into its lines.
    fx::WriteFile(folder / "apply_template.tple", fx::BuildTemplate(ApplyTemplate(names)));
    ApplyLineSeeds(folder / "apply_lines", names);
    TemplateSeeds(folder / "read_template");
    ObjectArraySeeds(folder / "object_array");
    CodecSeeds(folder / "codecs");
    ParseValueSeeds(folder / "parse_value");
    FormatValueSeeds(folder / "format_value");
    TextLineSeeds(folder / "text_lines");
    // Both merge folders get the same seeds.
    MergeSeeds(folder / "merge");
    MergeSeeds(folder / "merge_mods");
}

} // namespace brenvik::bench
