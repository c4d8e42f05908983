/*
 * Builds the layouts that the command-line tests feed to the tool, writes them to disk and helps
 * check the results. A test takes HeroLayout or FiveClassLayout, or a variant derived from one of
 * them, and WriteTemplate turns it into a file whose path goes on the command line. The damaged
 * cases rest on exact byte offsets, so a change to FiveClassLayout's properties means working out
 * those offsets and messages again.
 */
#include "cli_fixtures.h"

#include "document/template_file.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace brenvik::testing {

using namespace fixtures;

// The diff listing shows these 20 bytes as {03020100-0504-0706-0809-0A0B0C0D0E0F}:2A: the first
// three groups are little-endian, the other eight bytes keep their order.
Bytes SampleGuid() {
    return Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00");
}

TemplateLayout HeroLayout() {
    TemplateLayout layout;
    layout.strings = {TitleText};
    layout.guid1 = SampleGuid();
    ClassLayout hero{.name = "Hero"};
    hero.properties = {
        {.name = "Count", .type = "int", .value = I32(42)},
        {.name = "Speed", .type = "float", .value = F32(1.5f)},
        {.name = "Title", .type = "bCString", .value = U16(0)},
        {.name = "Alive", .type = "bool", .value = U8(1)},
        {.name = "Mood", .type = MoodType, .value = Hex("C9 00 02 00 00 00")},
        {.name = "Gold", .type = "long", .value = U32(7)},
    };
    ClassLayout villain{.name = "Villain"};
    villain.leadWord = 7;
    villain.properties = {{.name = "Health", .type = "int", .value = I32(100)}};
    ClassLayout empty{.name = "Empty"};
    layout.classes = {hero, villain, empty};
    return layout;
}

TemplateLayout FiveClassLayout() {
    TemplateLayout layout;
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    for (int i = 0; i < 5; ++i) {
        ClassLayout entry{.name = names[i]};
        for (int j = 0; j < 3; ++j)
            entry.properties.push_back(
                {.name = "Part" + std::to_string(j), .type = "int", .value = I32(10 * i + j)});
        layout.classes.push_back(entry);
    }
    return layout;
}

std::vector<DamagedInCharlie> DamagedInCharlieCases() {
    // A class entry here is 79 bytes (12 + 21 + 4 + 3 × 14): Charlie's begins at 204 + 2 × 79
    // = 362, its records at 395, its end marker at 362 + 8 + 67 = 437.
    TemplateLayout marker = FiveClassLayout();
    // The marker comes after the properties, so Charlie and all three of its rows are read before
    // the read stops.
    marker.classes[2].endMarker = 0x12345678;
    TemplateLayout size = FiveClassLayout();
    // Part0 is read before Part1's size fails, which leaves one row.
    size.classes[2].properties[1].sizeField = 1 << 24; // Part1's size field, at 395 + 14 + 6
    TemplateLayout name = FiveClassLayout();
    // Without a name Charlie does not count as read: the last class is Bravo with its three rows,
    // and the message can give only the class number.
    name.classes[2].nameIndex = 999;
    return {
        {"BadClassEndMarker", marker, 3, 3,
         "The class end marker of class 2 at offset 437 is missing (class \"Charlie\")", false},
        {"PropertySizePastTheEnd", size, 3, 1,
         "Damaged template: property size 16777216 at offset 415 runs past the end of the file "
         "(in class 2 \"Charlie\")",
         true},
        {"ClassNameIndexPastTheStrings", name, 2, 3,
         "Damaged template: List index out of bounds (999) (in class 2)", true},
    };
}

TemplateLayout InnerSectionLayout(std::int64_t& sectionOffset, std::int64_t& classesEnd) {
    TemplateLayout layout = HeroLayout();
    const std::vector<std::string> strings = StringTableOf(layout);
    // The copy needs the full table, with the names the builder appends. layout.strings holds only
    // TitleText, and the classes' name indices would point past it.
    Bytes section = U32(0xDEADBEEF) + U8(1) + I32(static_cast<std::int32_t>(strings.size()));
    for (const std::string& text : strings)
        section += U16(static_cast<std::uint16_t>(text.size())) + text;
    layout.classes[2].tail = section;
    const Bytes file = BuildTemplate(layout);
    // The real section follows the classes; the first marker is the copy, and the classes
    // end where the real one begins (there is no final run).
    sectionOffset = static_cast<std::int64_t>(file.find(section.substr(0, 4)));
    classesEnd = HeaderStringTableOffset(file);
    // Set after the build above, because classesEnd is taken from the real offset in that build's
    // header.
    layout.stringTableOffsetField = static_cast<std::int32_t>(sectionOffset);
    return layout;
}

std::string WriteTemplate(const TempDir& folder, const std::string& name,
                          const TemplateLayout& layout) {
    const std::filesystem::path path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, BuildTemplate(layout));
    return path.string();
}

TemplateDocument ReadBack(const std::string& path) {
    TemplateDocument doc;
    const ReadResult result = brenvik::ReadTemplate(doc, path);
    EXPECT_EQ(result.Outcome, ReadOutcome::Completed) << path << ": " << result.Message;
    return doc;
}

std::int32_t HeaderStringTableOffset(const Bytes& file) {
    std::uint32_t value = 0;
    // The field is little-endian in bytes 10 to 13, so the loop starts at the highest: 6A 01 00 00
    // gives 0x16A, which is 362. The cast stops a byte above 7F from being sign-extended over the
    // others.
    for (int i = 3; i >= 0; --i)
        value =
            (value << 8) | static_cast<unsigned char>(file.at(10 + static_cast<std::size_t>(i)));
    return static_cast<std::int32_t>(value);
}

std::string ExpectedKey(const TemplateDocument& doc, const TProperty& property) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "%X", static_cast<unsigned>(property.Offset()));
    return std::string(doc.NameOf(property)) + ": " + std::string(doc.TypeNameOf(property)) +
           "[0x" + offset + "]";
}

// A final newline adds no empty line, but empty lines in between are kept. Empty text gives no
// lines at all, which is how a test expects silence.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void WriteEnumList(const std::filesystem::path& dataFolder, const std::string& name,
                   const std::string& content) {
    std::filesystem::create_directories(dataFolder / "enum");
    WriteFile(dataFolder / "enum" / (name + ".txt"), content);
}

} // namespace brenvik::testing
