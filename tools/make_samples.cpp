// Writes the sample template examples/sample.tple and the side files that match it
// (data/enum/*.txt, data/skills.txt). Everything here is made up: the classes, the names,
// the enum lists and the skill names.
//
//   make_samples <repo root>          write the files
//   make_samples --check <repo root>  exit 1 unless the files hold exactly what would be
//                                     written and the sample reads and writes back unchanged

#include "document/template_file.h"
#include "template_builder.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace brenvik;
using namespace brenvik::fixtures;
namespace fs = std::filesystem;

// Texts that values refer to by index (string references, script names, the names and
// types of array element properties): they come first in the table, where their indices
// are known. The class and property names follow as the builder adds them.
const std::vector<std::string> LeadingStrings = {
    "ItemName",
    "bCString",
    "Amount",
    "int",
    "Price",
    "float",
    "Copper Kettle",
    "Lantern Oil",
    "Rope",
    "OnOpenLid",
    "OnRingBell",
    "Brakk the Stern",
    "Captain of the Gate",
};
// Returns the position of the text in LeadingStrings, so "Amount" gives 2. An unlisted text ends
// the program with status 2 before any index is used, so a misspelt name cannot end up as a wrong
// reference in the sample.
std::uint16_t StringIndex(const std::string& text) {
    for (std::size_t i = 0; i < LeadingStrings.size(); ++i)
        if (LeadingStrings[i] == text) return static_cast<std::uint16_t>(i);
    std::fprintf(stderr, "make_samples: \"%s\" is not a leading string\n", text.c_str());
    std::exit(2);
}

// Each key is both the enum name put into a property's type and the stem of a file in data/enum. A
// value's position is its number, so reordering a list changes what the sample's enum values mean.
const std::map<std::string, std::vector<std::string>> EnumLists = {
    {"gEHeading", {"North", "East", "South", "West"}},
    {"gEMood", {"Calm", "Wary", "Angry", "Frightened", "Cheerful"}},
    {"gELockKind", {"None", "Simple", "Tricky", "Masterwork"}},
};

const std::vector<std::string> SkillNames = {
    "Swordplay", "Archery",  "Lockpicking", "Alchemy",       "Smithing",
    "Hunting",   "Climbing", "Runecraft",   "Pickpocketing", "Haggling",
};

// For example, gEMood gives "bTPropertyContainer<enum gEMood>".
std::string EnumType(const std::string& name) {
    return "bTPropertyContainer<enum " + name + ">";
}

// An enum value: a lead word and the number in the last four bytes.
Bytes EnumValue(std::int32_t n) {
    return Hex("C9 00") + I32(n);
}

// The reference is the index, not the text: "Rope" is stored as 8. It holds only while
// SampleLayout puts LeadingStrings at the front of the table in this order.
Bytes StringRef(const std::string& text) {
    return U16(StringIndex(text));
}

// Builds sixteen bytes from the seed, then appends the number. The bytes step by 11 and wrap at
// 256: seed 1 starts 42, 53, 64. Nothing is random, because Check needs every run to produce the
// same bytes.
Bytes Guid(std::uint8_t seed, std::uint32_t number) {
    Bytes out;
    for (int i = 0; i < 16; ++i)
        out += static_cast<char>(static_cast<std::uint8_t>(seed * 37 + i * 11 + 5));
    return out + U32(number);
}

// The byte after the two lead bytes is 1 here and the id follows it. The warrior's Rival has 0 in
// that place and nothing after it.
Bytes ActiveEntity(std::uint8_t seed, std::uint32_t number) {
    return Hex("01 00") + U8(1) + Guid(seed, number);
}

Bytes Script(const std::string& name) {
    return Hex("01 00") + U8(1) + StringRef(name);
}

Bytes Vector(float x, float y, float z) {
    return F32(x) + F32(y) + F32(z);
}

// The 3 agrees with the three property calls below, so adding or removing one means changing it
// too.
Bytes StockSlot(const std::string& item, std::int32_t amount, float price) {
    Bytes out = Hex("C9 00 5A 17 00 B3 C9 00"); // element header with its class id
    out += U32(3);
    // Names and types go in as indices, so both must be in LeadingStrings. The size is taken from
    // the value itself and stays right when a value changes.
    auto property = [&](const std::string& name, const std::string& type, const Bytes& value) {
        out += U16(StringIndex(name)) + U16(StringIndex(type)) + U16(30);
        out += U32(static_cast<std::uint32_t>(value.size())) + value;
    };
    property("ItemName", "bCString", StringRef(item));
    property("Amount", "int", I32(amount));
    property("Price", "float", F32(price));
    return out + U16(201);
}

// The 2 agrees with the two slots appended after it; keep them in step.
Bytes StockArray() {
    return U8(1) + U32(2) + StockSlot("Copper Kettle", 2, 12.5f) + StockSlot("Rope", 10, 0.75f);
}

// Yields 21 bytes, zero except for the seed at offset 0 and a 1 at offset 4. The three classes
// pass 1, 2 and 3, so their lead-ins differ.
Bytes LeadIn(std::uint8_t seed) {
    Bytes out(21, '\0');
    out[0] = static_cast<char>(seed);
    out[4] = 1;
    return out;
}

// Assembles the whole sample from constants, so repeated calls give equal layouts. Enum numbers
// must exist in EnumLists, and referenced texts in LeadingStrings.
TemplateLayout SampleLayout() {
    TemplateLayout layout;
    layout.strings = LeadingStrings;
    layout.run0 = Bytes(16, '\0');
    layout.run0[0] = 3;
    layout.guid1 = Guid(1, 0x2A);
    layout.guid2 = Guid(2, 0);
    layout.run2 = Bytes(62, '\0');
    layout.run2[60] = 1;

    // Stamina is 4000000000, beyond the signed 32-bit maximum of 2147483647, so it goes through
    // U32. Heading 2 is South and Mood 3 is Frightened in EnumLists.
    ClassLayout warrior{"gCWarriorSpec", {}};
    warrior.leadIn = LeadIn(1);
    warrior.properties = {
        {"Health", "int", I32(250)},
        {"Stamina", "long", U32(4000000000u)},
        {"WalkSpeed", "float", F32(1.25f)},
        {"IsHostile", "bool", U8(1)},
        {"DisplayName", "bCString", StringRef("Brakk the Stern")},
        {"Title", "eCLocString", StringRef("Captain of the Gate")},
        {"Heading", EnumType("gEHeading"), EnumValue(2)},
        {"Mood", EnumType("gEMood"), EnumValue(3)},
        {"HomeSpot", "bCVector", Vector(120.5f, -4.0f, 3000.25f)},
        {"Leader", "eCEntityProxy", ActiveEntity(3, 7)},
        {"Rival", "eCEntityProxy", Hex("01 00 00")},
    };

    // The only class here given a tail. Its GoldRange value is two floats back to back, 10 and
    // 75.5, and Lock 1 is Simple.
    ClassLayout chest{"gCChestSpec", {}};
    chest.leadIn = LeadIn(2);
    chest.tail = Hex("00 00 00 00");
    chest.properties = {
        {"Lock", EnumType("gELockKind"), EnumValue(1)},
        {"Capacity", "int", I32(24)},
        {"OnOpen", "eCScriptProxyScript", Script("OnOpenLid")},
        {"GoldRange", "bCRange1", F32(10) + F32(75.5f)},
        {"Owner", "eCEntityProxy", ActiveEntity(4, 0x100)},
        {"Stock", "bTObjArray<class gCStockSlot>", StockArray()},
    };

    ClassLayout lamp{"gCLampSpec", {}};
    lamp.leadIn = LeadIn(3);
    lamp.properties = {
        {"Brightness", "float", F32(0.8f)},
        {"Lit", "bool", U8(0)},
        {"Fuel", "bCString", StringRef("Lantern Oil")},
        {"OnTouch", "eCScriptProxyScript", Script("OnRingBell")},
        {"Glow", "gCMysteryGlow", Hex("DE AD 00 01 7F 80 FF")},
    };

    // The list holds copies, so changes to the three locals after this point would not reach the
    // layout.
    layout.classes = {warrior, chest, lamp};
    layout.finalRun = Hex("00 00 00 00 01 00 00 00");
    return layout;
}

// Builds every file in memory, keyed by its path relative to the root. Write and Check both start
// from this map, so a file added here is both written and compared.
std::map<fs::path, Bytes> Outputs() {
    std::map<fs::path, Bytes> files;
    files[fs::path("examples") / "sample.tple"] = BuildTemplate(SampleLayout());
    for (const auto& [name, values] : EnumLists) {
        Bytes text;
        // Numbering starts at zero to match EnumValue: gEHeading begins with "0=North".
        for (std::size_t i = 0; i < values.size(); ++i)
            text += std::to_string(i) + "=" + values[i] + "\n";
        files[fs::path("data") / "enum" / (name + ".txt")] = text;
    }
    Bytes skills;
    for (const auto& name : SkillNames)
        skills += name + "\n";
    files[fs::path("data") / "skills.txt"] = skills;
    return files;
}

// Counts problems instead of stopping at the first, so one run reports every differing file as
// well as the outcome of the read-and-write-back test.
int Check(const fs::path& root) {
    int problems = 0;
    for (const auto& [relative, bytes] : Outputs()) {
        const fs::path path = root / relative;
        // Existence is tested first, so a missing file is reported as a difference and never
        // passed to ReadFile.
        if (!fs::exists(path) || ReadFile(path) != bytes) {
            std::fprintf(stderr, "make_samples: %s differs from the generator's output\n",
                         path.string().c_str());
            ++problems;
        }
    }
    const fs::path sample = root / "examples" / "sample.tple";
    TemplateDocument doc;
    try {
        // The write-back comparison runs only after a complete read, and compares with the file on
        // disk, not with the freshly generated bytes.
        if (ReadTemplate(doc, sample.string()).Outcome != ReadOutcome::Completed) {
            std::fprintf(stderr, "make_samples: %s does not read completely\n",
                         sample.string().c_str());
            ++problems;
        } else if (WriteTemplateToBytes(doc) != ReadFile(sample)) {
            std::fprintf(stderr, "make_samples: %s does not write back unchanged\n",
                         sample.string().c_str());
            ++problems;
        }
    } catch (const std::exception& e) {
        // An exception while reading or writing back the sample counts as one more problem. One
        // thrown in the loop above goes to main instead, which also returns 1.
        std::fprintf(stderr, "make_samples: %s: %s\n", sample.string().c_str(), e.what());
        ++problems;
    }
    return problems == 0 ? 0 : 1;
}

int Write(const fs::path& root) {
    for (const auto& [relative, bytes] : Outputs()) {
        const fs::path path = root / relative;
        // Creates missing parents such as data/enum and accepts existing ones. If it throws, files
        // written earlier in the loop stay in place.
        fs::create_directories(path.parent_path());
        WriteFile(path, bytes);
        std::printf("wrote %s\n", path.string().c_str());
    }
    return 0;
}

} // namespace

constexpr const char* Usage =
    "usage: make_samples <repo root>\n"
    "       make_samples --check <repo root>\n"
    "Writes examples/sample.tple and the side files that match it (data/enum/*.txt,\n"
    "data/skills.txt) under <repo root>; --check exits 1 unless they hold exactly what\n"
    "would be written and the sample reads and writes back unchanged.\n";

int main(int argc, char** argv) {
    try {
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
            std::fputs(Usage, stdout);
            // Buffered output may fail only when flushed, so the flush comes before the status is
            // chosen.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        }
        if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
        // A leading dash is never taken as a root, so a lone --check prints the usage and returns
        // 2 instead of writing into a directory of that name.
        if (argc == 2 && argv[1][0] != '-') return Write(argv[1]);
        std::fputs(Usage, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
}
