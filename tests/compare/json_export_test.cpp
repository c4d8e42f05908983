/*
 * Tests that a template survives the way to JSON and back. Layouts are built into documents,
 * exported through a sink that collects the pieces, and imported again; the result is compared
 * with the bytes built straight from the layout. Edits are made on the parsed JSON in between.
 */
#include "compare/json_export.h"
#include "compare_fixtures.h"

#include "document/errors.h"
#include "document/template_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using Json = nlohmann::json;

// A layout that uses the fields the document does not keep.
TemplateLayout Unusual() {
    TemplateLayout layout = HeroLayout();
    layout.headerWord = 3;
    layout.sectionByte = 9;
    layout.trailing = "after";
    layout.classes[0].properties[2].word = 31;
    layout.finalRun = "final";
    return layout;
}

// Pieces are joined in the order they arrive. The counter is added to, not reset, so a caller
// starts it at zero.
std::string Export(const TemplateDocument& doc, std::size_t* pieces = nullptr) {
    std::string json;
    ExportTemplate(doc, NoDataSettings(), [&](std::string_view piece) {
        json += piece;
        if (pieces != nullptr) ++*pieces;
    });
    return json;
}

TEST(JsonExport, AnUneditedExportImportsToTheVeryBytesOfTheFile) {
    const TemplateLayout layout = Unusual();
    const std::string json = Export(ReadLayout(layout));
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(layout));

    const Json parsed = Json::parse(json);
    EXPECT_EQ(parsed["headerWord"], 3);
    EXPECT_EQ(parsed["sectionByte"], 9);
    EXPECT_EQ(parsed["classes"][0]["properties"][1]["text"], "1.5");
    EXPECT_EQ(parsed["classes"][0]["properties"][2]["word"], 31);
    // The bytes of finalRun, "final", as hex: 66 69 6E 61 6C.
    EXPECT_EQ(parsed["beforeStrings"], "66696E616C");
}

TEST(JsonExport, AChangedTextIsEnteredAsTheGridWould) {
    const TemplateLayout layout = HeroLayout();
    Json json = Json::parse(Export(ReadLayout(layout)));
    json["classes"][0]["properties"][0]["text"] = "50";

    TemplateLayout expected = layout;
    expected.classes[0].properties[0].value = I32(50);
    // Json sorts the members of an object, so dump() need not keep the exporter's order, and the
    // import must not depend on it.
    EXPECT_EQ(ImportTemplate(json.dump(), NoDataSettings()), BuildTemplate(expected));

    json["classes"][0]["properties"][0]["text"] = "fifty";
    try {
        (void)ImportTemplate(json.dump(), NoDataSettings());
        FAIL() << "imported";
    } catch (const Refusal& refusal) {
        // The message starts with the JSON path of the offending text, so the exact wording is
        // part of what is tested.
        EXPECT_EQ(std::string(refusal.what()),
                  "$.classes[0].properties[0].text: 'fifty' is not a valid integer value");
    }
}

// A large export reaches the sink in several pieces that together are the document.
TEST(JsonExport, StreamsALargeTemplateInPieces) {
    TemplateLayout layout;
    ClassLayout wide{.name = "Wide"};
    // All 3000 properties are named P, so the import must keep them apart by position; their
    // values 0 to 2999 would show a lost or swapped one.
    for (int j = 0; j < 3000; ++j)
        wide.properties.push_back({.name = "P", .type = "int", .value = I32(j)});
    layout.classes = {wide};
    std::size_t pieces = 0;
    const std::string json = Export(ReadLayout(layout), &pieces);
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(Json::parse(json)["classes"][0]["properties"].size(), 3000u);
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(layout));
}

} // namespace
} // namespace brenvik::testing
