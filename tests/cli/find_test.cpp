// tple find, run as a subprocess on fixture files.

#include "cli_fixtures.h"
#include "object_array_builder.h"
#include "template_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

class FindCommand : public ::testing::Test {
protected:
    void SetUp() override {
        WriteEnumList(dir_ / "data", "Mood", "1=Calm\n2=Angry\n");
        hero_ = WriteTemplate(dir_, "hero.tple", HeroLayout());
    }
    [[nodiscard]] RunResult Find(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--data-dir", (dir_ / "data").string(), "find"});
        return RunTple(arguments);
    }
    TempDir dir_;
    std::string hero_;
};

TEST_F(FindCommand, PrintsFileClassIndexPropertyTypeValueAndWhatMatchedPerMatch) {
    // The argument is UTF-8; the title holds a tab, a backslash and é in Windows-1252.
    const RunResult run = Find({"CAF\xC3\x89", hero_});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, hero_ + "\tHero\t0\tTitle\tbCString\tSir \\t\\\\ caf\xC3\xA9\tvalue\n");

    const RunResult names = Find({"o", "--classes", "--properties", hero_});
    EXPECT_EQ(names.out, hero_ + "\tHero\t0\t\t\t\tclass\n" + hero_ +
                             "\tHero\t0\tCount\tint\t42\tproperty\n" + hero_ + "\tHero\t0\tMood\t" +
                             MoodType + "\t2=Angry\tproperty\n" + hero_ +
                             "\tHero\t0\tGold\tlong\t7\tproperty\n");
}

// The last field names every field that matched, in the order class, property, type,
// value; JSON's "matched" lists the same.
TEST_F(FindCommand, SaysWhichFieldsMatched) {
    struct Case {
        std::vector<std::string> options;
        std::string pattern;
        std::vector<std::string> expected; // "property: matched" per line
    };
    const Case cases[] = {
        // An enum row found by its type name alone says so.
        {{}, "container", {"Mood: type"}},
        {{}, "mood", {"Mood: property,type"}},
        {{}, "angry", {"Mood: value"}},
        {{},
         "e",
         {": class", "Speed: property", "Title: property", "Alive: property,value", "Mood: type",
          "Health: property", ": class"}},
        {{"--types", "--values"}, "e", {"Alive: value", "Mood: type"}},
        {{},
         "o",
         {": class", "Count: property", "Speed: type", "Alive: type", "Mood: property,type",
          "Gold: property,type"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(c.pattern);
        arguments.push_back(hero_);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const RunResult run = Find(arguments);
        std::vector<std::string> fromLines;
        for (const std::string& line : Lines(run.out)) {
            const std::vector<std::string> fields = Fields(line);
            ASSERT_EQ(fields.size(), 7u) << line;
            fromLines.push_back(fields[3] + ": " + fields[6]);
        }
        EXPECT_EQ(fromLines, c.expected);

        arguments.insert(arguments.begin(), "--json");
        std::vector<std::string> fromJson;
        for (const std::string& line : Lines(Find(arguments).out)) {
            const auto json = nlohmann::json::parse(line);
            std::string matched;
            for (const auto& field : json["matched"]) {
                if (!matched.empty()) matched += ',';
                matched += field.get<std::string>();
            }
            fromJson.push_back(
                (json["property"].is_null() ? "" : json["property"].get<std::string>()) + ": " +
                matched);
        }
        EXPECT_EQ(fromJson, c.expected);
    }
}

struct NarrowCase {
    std::vector<std::string> options;
    std::string pattern;
    std::vector<std::string> expectedRows; // "class/property" per line
};

TEST_F(FindCommand, OptionsNarrowWhereAndHowItMatches) {
    const NarrowCase cases[] = {
        {{}, "angry", {"Hero/Mood"}},                          // the enum's list line
        {{"--values"}, "1", {"Hero/Speed", "Villain/Health"}}, // 1.5 and 100
        {{"--values", "-w"}, "1", {}},                         // "1.5" is no whole 1
        {{"--values", "--whole-word"}, "100", {"Villain/Health"}},
        {{"--types"}, "int", {"Hero/Count", "Villain/Health"}},
        {{"--types"}, "mood", {"Hero/Mood"}},
        {{"--properties"}, "mood", {"Hero/Mood"}},
        {{"--classes"}, "e", {"Hero/", "Empty/"}},
        {{"--classes", "--case"}, "e", {"Hero/"}},
        {{"--case"}, "hero", {}},
        {{"-i"}, "TRUE", {"Hero/Alive"}},
        {{"--values", "--properties"}, "7", {"Hero/Gold"}},
    };
    for (const NarrowCase& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(c.pattern);
        arguments.push_back(hero_);
        const RunResult run = Find(arguments);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        std::vector<std::string> rows;
        for (const std::string& line : Lines(run.out)) {
            const std::vector<std::string> fields = Fields(line);
            ASSERT_EQ(fields.size(), 7u) << line;
            rows.push_back(fields[1] + "/" + fields[3]);
        }
        EXPECT_EQ(rows, c.expectedRows);
        EXPECT_EQ(run.status, c.expectedRows.empty() ? 1 : 0) << run.err;
    }
}

TEST_F(FindCommand, JsonHasOneObjectPerLine) {
    const RunResult run = Find({"--json", "h", hero_});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out; // Hero, Health
    const auto hero = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(hero["file"], hero_);
    EXPECT_EQ(hero["class"], "Hero");
    EXPECT_EQ(hero["classIndex"], 0);
    EXPECT_TRUE(hero["row"].is_null());
    EXPECT_TRUE(hero["value"].is_null());
    EXPECT_EQ(hero["matched"], nlohmann::json::array({"class"}));
    const auto health = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(health["class"], "Villain");
    EXPECT_EQ(health["classIndex"], 1);
    EXPECT_EQ(health["row"], 0);
    EXPECT_EQ(health["property"], "Health");
    EXPECT_EQ(health["type"], "int");
    EXPECT_EQ(health["value"], "100");
    EXPECT_EQ(health["matched"], nlohmann::json::array({"property"}));
    // Texts unescaped, as JSON carries them.
    const RunResult title = Find({"--json", "caf", hero_});
    EXPECT_EQ(nlohmann::json::parse(title.out)["value"], "Sir \t\\ caf\xC3\xA9");

    const RunResult count = Find({"--json", "--count", "h", hero_});
    EXPECT_EQ(nlohmann::json::parse(count.out), (nlohmann::json{{"file", hero_}, {"count", 2}}));
}

TEST_F(FindCommand, ExitStatusIsGrepsAndABadFileDoesNotStopTheOthers) {
    TemplateLayout other = HeroLayout();
    other.classes[1].properties[0].value = I32(250);
    const std::string second = WriteTemplate(dir_, "other.tple", other);
    WriteFile(dir_ / "notes.tple", "not a template");
    const std::string notes = (dir_ / "notes.tple").string();
    TemplateLayout stopped = HeroLayout();
    stopped.classes[1].endMarker = 0; // Villain ends wrong: Hero is read, Villain's row too
    const std::string damaged = WriteTemplate(dir_, "stopped.tple", stopped);

    RunResult run = Find({"--count", "100", hero_, second});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, hero_ + "\t1\n" + second + "\t0\n");

    run = Find({"--count", "zebra", hero_, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, hero_ + "\t0\n" + second + "\t0\n");

    run = Find({"100", notes, hero_, (dir_ / "missing.tple").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, hero_ + "\tVillain\t1\tHealth\tint\t100\tvalue\n");
    EXPECT_THAT(run.err, HasSubstr(notes + ": Not Duzov File!"));
    EXPECT_THAT(run.err, HasSubstr((dir_ / "missing.tple").string() + ": "));

    // What a stopped read got as far as is searched; the file still counts as not searched.
    run = Find({"--count", "42", damaged});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, damaged + "\t1\n");
    EXPECT_THAT(run.err, HasSubstr(damaged + ": the read stopped"));
}

// What a stopped read got as far as is searched, and nothing after it: a class the read never
// reached has no name to match.
TEST(FindDamaged, SearchesWhatWasReadAndCountsTheFileAsNotSearched) {
    TempDir dir;
    const std::string intact = WriteTemplate(dir, "intact.tple", FiveClassLayout());
    // "a" is in every class name but Echo's and in every property name.
    const RunResult whole = RunTple({"find", "a", intact});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const DamagedInCharlie& c : DamagedInCharlieCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTemplate(dir, std::string(c.name) + ".tple", c.layout);
        std::string expected;
        for (const std::string& line : Lines(whole.out)) {
            const std::vector<std::string> fields = Fields(line);
            const int classIndex = std::stoi(fields[2]);
            const bool classLine = fields[3].empty();
            const bool read = classIndex < c.classesRead - 1 ||
                              (classIndex == c.classesRead - 1 &&
                               (classLine || std::stoi(fields[3].substr(4)) < c.rowsOfLast));
            if (read) expected += path + line.substr(intact.size()) + "\n";
        }

        RunResult run = RunTple({"find", "a", path});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, c.StopLine(path));

        run = RunTple({"find", "--count", "a", path, intact});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, path + "\t" + std::to_string(Lines(expected).size()) + "\n" + intact +
                               "\t" + std::to_string(Lines(whole.out).size()) + "\n");
        EXPECT_EQ(run.err, c.StopLine(path));
    }
}

// An array value of the elements given, active.
Bytes ArrayOf(std::vector<ElementLayout> elements) {
    ObjectArrayLayout layout;
    layout.elements = std::move(elements);
    return BuildObjectArray(layout);
}

// A shop: a Stock array of two slots, a Loot array whose element holds an array of items,
// an element whose names repeat and hold the characters a path escapes, and a Stock copy
// that announces more elements than it holds. Element names and types come first in the
// string table, where their indices are known.
TemplateLayout ShopLayout() {
    enum : std::uint16_t { ItemName, CString, Amount, Int, Kettle, Rope, Items, ItemArray, Odd };
    TemplateLayout layout;
    layout.strings = {"ItemName",      "bCString", "Amount", "int",
                      "Copper Kettle", "Rope",     "Items",  "bTObjArray<class gCItem>",
                      "Odd.Name[1]\t"};
    const Bytes header = Hex("C9 00 5A 17 00 B3 C9 00");
    auto slot = [&](std::uint16_t item, std::int32_t amount) {
        return Element(header, {ElementProperty(ItemName, CString, U16(item)),
                                ElementProperty(Amount, Int, I32(amount))});
    };
    const Bytes stock = ArrayOf({slot(Kettle, 2), slot(Rope, 10)});
    Bytes broken = stock;
    broken[1] = 3; // three elements announced, two there
    const Bytes items = ArrayOf({Element(header, {ElementProperty(Amount, Int, I32(3))}),
                                 Element(header, {ElementProperty(Amount, Int, I32(12345))})});
    layout.classes = {
        {"gCShopSpec",
         {{"Owner", "bCString", U16(Rope)},
          {"Stock", "bTObjArray<class gCStockSlot>", stock},
          {"Loot", "bTObjArray<class gCLoot>",
           ArrayOf({Element(header, {ElementProperty(Items, ItemArray, items),
                                     ElementProperty(Odd, Int, I32(7)),
                                     ElementProperty(Odd, Int, I32(8))})})},
          {"Broken", "bTObjArray<class gCStockSlot>", broken}}},
    };
    return layout;
}

// Inside arrays tple finds names, types and values to any depth: the property field holds
// the path to the element property, the type and value fields are the element property's,
// and the lines come in the order of the value's bytes, after the line of the property that
// holds the array. An array that does not decode shows only its own text.
TEST_F(FindCommand, FindsInsideArraysWithThePathToTheElementProperty) {
    const std::string shop = WriteTemplate(dir_, "shop.tple", ShopLayout());
    const std::string line = shop + "\tgCShopSpec\t0\t";
    struct Case {
        std::vector<std::string> options;
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "copper", line + "Stock[0].ItemName\tbCString\tCopper Kettle\tvalue\n"},
        {{},
         "rope",
         line + "Owner\tbCString\tRope\tvalue\n" + line +
             "Stock[1].ItemName\tbCString\tRope\tvalue\n"},
        {{"--values"}, "12345", line + "Loot[0].Items[1].Amount\tint\t12345\tvalue\n"},
        {{"--properties"},
         "amount",
         line + "Stock[0].Amount\tint\t2\tproperty\n" + line +
             "Stock[1].Amount\tint\t10\tproperty\n" + line +
             "Loot[0].Items[0].Amount\tint\t3\tproperty\n" + line +
             "Loot[0].Items[1].Amount\tint\t12345\tproperty\n"},
        {{"--properties"},
         "odd",
         line + "Loot[0].Odd\\x2EName\\x5B1\\x5D\\t\tint\t7\tproperty\n" + line +
             "Loot[0].Odd\\x2EName\\x5B1\\x5D\\t#2\tint\t8\tproperty\n"},
        {{"--types"}, "gcitem", line + "Loot[0].Items\tbTObjArray<class gCItem>\tArray[2]\ttype\n"},
        {{"--values"},
         "array[",
         line + "Stock\tbTObjArray<class gCStockSlot>\tArray[2]\tvalue\n" + line +
             "Loot\tbTObjArray<class gCLoot>\tArray[1]\tvalue\n" + line +
             "Loot[0].Items\tbTObjArray<class gCItem>\tArray[2]\tvalue\n" + line +
             "Broken\tbTObjArray<class gCStockSlot>\tArray[3]\tvalue\n"},
        {{"--count"}, "amount", shop + "\t4\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(c.pattern);
        arguments.push_back(shop);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const RunResult run = Find(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
    }

    const RunResult json = Find({"--json", "kettle", shop});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto found = nlohmann::json::parse(json.out);
    EXPECT_EQ(found["row"], 1);
    EXPECT_EQ(found["property"], "Stock[0].ItemName");
    EXPECT_EQ(found["type"], "bCString");
    EXPECT_EQ(found["value"], "Copper Kettle");
    EXPECT_EQ(found["matched"], nlohmann::json::array({"value"}));
}

// One file's classes are searched in pieces on every core, many files side by side, one on
// each: the lines come in the order of the files, their classes and their rows all the same.
TEST_F(FindCommand, MatchesComeInTheOrderOfFilesClassesAndRows) {
    const std::string big = (dir_ / "big.tple").string();
    bench::WriteLargeTemplate(big, 8 << 20, 7);
    const RunResult alone = Find({"e", big});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::vector<std::string> lines = Lines(alone.out);
    ASSERT_GT(lines.size(), 100000u);
    int previous = 0;
    std::size_t inside = 0;
    for (const std::string& line : lines) {
        const int classIndex = std::stoi(Fields(line).at(2));
        ASSERT_GE(classIndex, previous) << line;
        previous = classIndex;
        if (Fields(line).at(3).find('[') != std::string::npos) ++inside;
    }
    EXPECT_GT(inside, 1000u); // the generated arrays, searched inside
    EXPECT_EQ(Find({"--count", "e", big}).out, big + "\t" + std::to_string(lines.size()) + "\n");

    // Side by side, each file is searched by one thread from its first class to its last.
    const RunResult many = Find({"e", hero_, big, hero_});
    EXPECT_EQ(many.status, 0) << many.err;
    const std::string hero = Find({"e", hero_}).out;
    EXPECT_EQ(many.out, hero + alone.out + hero);
}

TEST_F(FindCommand, FoldersAreSearchedWithR) {
    const TempDir tree;
    WriteTemplate(tree, "b/deep/two.TPLE", HeroLayout());
    WriteTemplate(tree, "a.tple", HeroLayout());
    WriteFile(tree / "b" / "readme.txt", "Villain, not a template");
    const std::string folder = tree.path().string();

    RunResult run = Find({"villain", folder});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(folder + ": is a folder; -r searches the templates in it"));

    run = Find({"-r", "--count", "villain", folder});
    EXPECT_EQ(run.status, 0) << run.err;
    // Found in the folder, named as the system writes paths.
    const auto in = [&](const char* name) { return (tree / name).make_preferred().string(); };
    EXPECT_EQ(run.out, in("a.tple") + "\t1\n" + in("b/deep/two.TPLE") + "\t1\n");
}

TEST_F(FindCommand, WrongUsageIsStatus2) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"", hero_}, std::vector<std::string>{"-i", "--case", "x", hero_},
          std::vector<std::string>{"x"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const RunResult run = Find(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr("Run 'tple find --help' for help."));
    }
}

} // namespace
} // namespace brenvik::testing
