/*
 * Checks the template encoder from two sides. Encode drives TemplateEncoder by hand from a layout
 * and the result must equal BuildTemplate's bytes and read back completely; WriteTemplateToSink is
 * then watched for how many pieces it hands out for a document that was read. The encoder writes
 * front to back, so sizes and the string section's offset must be known before the first call. The
 * calls follow the file: header, then entry, properties and end for each class, then the string
 * section and Finish.
 */
#include "document/codecs.h"
#include "document/template_encoder.h"
#include "document/template_file.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace brenvik {
namespace {

using namespace fixtures;

// A layout with every field away from the values a writer would choose by itself.
TemplateLayout Unusual() {
    TemplateLayout layout;
    layout.headerWord = 7;
    layout.sectionByte = 9;
    layout.run0[3] = 'r';
    layout.guid1[0] = '\x11';
    layout.finalRun = "between";
    layout.trailing = "after the strings";
    layout.classes = {
        {.name = "Hero",
         .properties = {{.name = "Health", .type = "int", .value = I32(300), .word = 0x1234},
                        {.name = "Empty", .type = "bCString", .value = ""}},
         .leadWord = 3,
         .tail = "tail"},
        {.name = "Nothing"},
    };
    return layout;
}

// Gives the first match, so duplicate strings share the lower index. A text that is not in the
// table gives strings.size(), an index just past its end, so callers pass texts the table was
// built from.
std::uint16_t IndexOf(const std::vector<std::string>& strings, const std::string& text) {
    return static_cast<std::uint16_t>(std::find(strings.begin(), strings.end(), text) -
                                      strings.begin());
}

// What a caller without a file hands the encoder: the layout's fields, sizes worked out with
// the encoder's own sums.
Bytes Encode(const TemplateLayout& layout) {
    const std::vector<std::string> strings = StringTableOf(layout);
    // end runs along as the future file position. The fixed header fields take 58 bytes; with
    // header runs of 16, 68 and 62 bytes the classes start at 58 + 146 = 204.
    std::int64_t end = encoded_size::ClassesStart(static_cast<std::int64_t>(
        layout.run0.size() + layout.run1.size() + layout.run2.size()));
    std::vector<std::int32_t> blocks;
    for (const ClassLayout& c : layout.classes) {
        std::int64_t records = 0;
        for (const PropertyLayout& p : c.properties)
            records += encoded_size::Record(static_cast<std::int64_t>(p.value.size()));
        const std::int64_t block = encoded_size::Block(static_cast<std::int64_t>(c.leadIn.size()),
                                                       records,
                                                       static_cast<std::int64_t>(c.tail.size()));
        // Kept for the second loop, because an entry states its block size before the records that
        // make it up are written.
        blocks.push_back(static_cast<std::int32_t>(block));
        end += encoded_size::ClassEntry(block);
    }
    end += static_cast<std::int64_t>(layout.finalRun.size());

    FileWriter out = FileWriter::InMemory();
    TemplateEncoder encoder(out);
    HeaderFields header;
    header.Word = layout.headerWord;
    // By now end is past the classes and the final run, which is where the string section's marker
    // goes.
    header.StringTableOffset = static_cast<std::int32_t>(end);
    header.Runs[0] = layout.run0;
    header.Runs[1] = layout.run1;
    header.Runs[2] = layout.run2;
    header.Guid1 = layout.guid1;
    header.Guid2 = layout.guid2;
    header.ClassCount = static_cast<std::int32_t>(layout.classes.size());
    encoder.Header(header);
    for (std::size_t i = 0; i < layout.classes.size(); ++i) {
        const ClassLayout& c = layout.classes[i];
        encoder.ClassEntry({c.leadWord, IndexOf(strings, c.name), blocks[i], c.leadIn,
                            static_cast<std::int32_t>(c.properties.size())});
        for (const PropertyLayout& p : c.properties)
            encoder.Property(IndexOf(strings, p.name), IndexOf(strings, p.type), p.word, p.value);
        encoder.ClassEnd(c.tail);
    }
    StringSectionFields section;
    section.BeforeStrings = layout.finalRun;
    section.SectionByte = layout.sectionByte;
    // A pointer to the local table, which therefore has to live until StringSection has returned.
    section.Strings = &strings;
    section.Trailer = layout.trailing;
    encoder.StringSection(section);
    encoder.Finish();
    return out.TakeBytes();
}

TEST(TemplateEncoder, LaysOutEveryFieldWhereAReaderLooksForIt) {
    for (const TemplateLayout& layout : {TemplateLayout{}, Unusual()}) {
        const Bytes encoded = Encode(layout);
        EXPECT_EQ(encoded, BuildTemplate(layout));
        TemplateDocument doc;
        EXPECT_EQ(ReadTemplate(doc, TemplateImage::OfBytes(encoded)).Outcome,
                  ReadOutcome::Completed);
        // Ties the size sums to the reader: the end of the classes plus the final run must land on
        // the offset the header states.
        EXPECT_EQ(WrittenClassesEnd(doc) + static_cast<std::int64_t>(layout.finalRun.size()),
                  doc.StringTableOffset);
    }
}

// An unedited document whose fixed fields already hold the written values goes out as one
// stretch of the bytes it was read from, not field by field.
TEST(TemplateEncoder, UnchangedStretchesAreCopiedWhole) {
    TemplateLayout layout = Unusual();
    // These three assignments put back the values a write puts there anyway (1, 1 and 30). With
    // any of them odd, the writer would have to break the stretch at that field. The lead word 3
    // can stay, since it is written as read.
    layout.headerWord = 1;
    layout.sectionByte = 1;
    layout.classes[0].properties[0].word = 30;
    const Bytes file = BuildTemplate(layout);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, TemplateImage::OfBytes(file)).Outcome, ReadOutcome::Completed);
    std::vector<Bytes> pieces;
    // The sink copies the piece into Bytes, so the checks below do not depend on how long the view
    // stays valid.
    WriteTemplateToSink(doc, [&](ByteView piece) { pieces.emplace_back(piece); });
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], file);

    // An edit breaks the stretch only where it is.
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 0), I32(5));
    // The new value has 4 bytes like the old one, so no size or offset in the file changes and the
    // bytes around the value can still be copied in large pieces.
    pieces.clear();
    WriteTemplateToSink(doc, [&](ByteView piece) { pieces.emplace_back(piece); });
    EXPECT_LE(pieces.size(), 4u);
}

} // namespace
} // namespace brenvik
