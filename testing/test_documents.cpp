/*
 * Builds template bytes in memory from a layout such as HeroLayout's and parses them with the real
 * reader, so tests get a document without a file on disk, and supplies settings that find no enum
 * lists.
 */
#include "test_documents.h"

#include "document/template_file.h"

#include <gtest/gtest.h>

namespace brenvik::testing {

using namespace fixtures;

TemplateDocument ReadLayout(const TemplateLayout& layout) {
    TemplateDocument doc;
    const ReadResult result = ReadTemplate(doc, TemplateImage::OfBytes(BuildTemplate(layout)));
    // A function that returns a value cannot use ASSERT, so a read that stops marks the test as
    // failed and doc is still returned.
    EXPECT_EQ(result.Outcome, ReadOutcome::Completed) << result.Message;
    return doc;
}

ValueSettings NoDataSettings() {
    ValueSettings settings;
    settings.DataFolders = DataSearchPath(std::filesystem::path("/nonexistent/brenvik-data"));
    return settings;
}

TemplateLayout HeroLayout() {
    TemplateLayout layout;
    layout.strings = {"Sword"};
    ClassLayout hero{.name = "Hero"};
    hero.properties = {
        {.name = "Count", .type = "int", .value = I32(42)},
        {.name = "Speed", .type = "float", .value = F32(1.5f)},
        {.name = "Title", .type = "bCString", .value = U16(0)},
        {.name = "Alive", .type = "bool", .value = U8(1)},
        {.name = "Gold", .type = "long", .value = U32(7)},
        {.name = "Blob", .type = "gCBlob", .value = Hex("01 02")},
    };
    ClassLayout villain{.name = "Villain"};
    villain.leadWord = 7;
    villain.properties = {{.name = "Health", .type = "int", .value = I32(100)}};
    layout.classes = {hero, villain};
    return layout;
}

} // namespace brenvik::testing
