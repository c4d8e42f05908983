/*
 * Checks reading, editing and saving of template files. The tests build bytes from a
 * TemplateLayout, put them into a temporary folder, read them into a TemplateDocument and compare
 * the document, the observer's events or the bytes written back with the layout. Damage is made by
 * overriding a field of the layout or by patching or cutting the bytes, and expected offsets come
 * from ClassStart and the helpers built on it. The replaced operator new keeps the largest
 * allocation in a shared variable, which the tests that bound memory reset to 0 before the read
 * they measure.
 */
#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "process_settings.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <utility>
#include <vector>

// The size of the largest single allocation, to show that a damaged count never makes the
// reader allocate for it.
namespace {
// Atomic because the operator new below serves every thread of the process. It is
// constant-initialized, so allocations made by other static initializers before main find it
// ready.
std::atomic<std::size_t> largestAllocation{0};
}

// Raises the maximum first and allocates afterwards, so that a huge request counts even if malloc
// refuses it. The array form of new reaches this one by default, so vectors and strings are
// covered as well as plain objects.
void* operator new(std::size_t size) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the current maximum. The loop therefore ends either when
    // this size is stored or when another thread has stored one at least as large.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // malloc(0) may return null, but operator new has to give a non-null pointer or throw, hence
    // the request for 1 byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC cannot see that the replaced operator new above hands out malloc'd memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form must be replaced along with the plain one, so that both give malloc'd memory back
// to free. The size is not needed for that.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Records what the reader reports to the window, in order.
class RecordingObserver : public ReadObserver {
public:
    // One entry for each call, in the order of the calls, so that a test can compare the whole
    // sequence at once and also see that nothing was reported.
    std::vector<std::string> events;
    // The class names again without the prefix, for tests that care about how far a read got and
    // not about the other events.
    std::vector<std::string> classNames;
    void DocumentDiscarded() override { events.push_back("discarded"); }
    void HeaderGuidsRead(const std::string& g1, const std::string& g2) override {
        events.push_back("guids " + g1 + " " + g2);
    }
    void ClassNameRead(const std::string& name) override {
        events.push_back("class " + name);
        classNames.push_back(name);
    }
    void ReadCompleted(const std::string& path) override { events.push_back("completed " + path); }
};

// Consecutive byte values from start, so a run that is read one byte early or late, or swapped
// with another, does not compare equal. Counting(16, 0x10) gives 0x10 to 0x1F. The cast wraps
// values past 0xFF to 0.
Bytes Counting(std::size_t length, unsigned char start) {
    Bytes out(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(start + i);
    return out;
}

// Five classes with varied runs and values; every field of the file holds a value the
// reader could get wrong.
TemplateLayout FiveClasses() {
    TemplateLayout layout;
    layout.run0 = Counting(16, 0x10);
    layout.guid1 = Counting(20, 0x40);
    layout.run1 = Counting(68, 0x60);
    layout.guid2 = Counting(20, 0xB0);
    layout.run2 = Counting(62, 0xC0);
    layout.finalRun = Hex("F1 F2 F3");
    const char* names[] = {"Hero", "Chest", "Door", "Trap", "Lamp"};
    // Class i has i bytes of tail and i letters of label, so class 0 covers the empty case of
    // both. Its block is 21 + 4 + 14 + 14 + 10 + 2i = 63 + 2i bytes long, and with the 12 bytes
    // around the block the five entries take 75, 77, 79, 81 and 83 bytes.
    for (int i = 0; i < 5; ++i) {
        ClassLayout cls;
        cls.name = names[i];
        cls.leadWord = static_cast<std::uint16_t>(0x100 + i);
        cls.leadIn = Counting(21, static_cast<unsigned char>(0x20 * i));
        cls.tail = Bytes(static_cast<std::size_t>(i), static_cast<char>(0xEE));
        cls.properties.push_back({"Level", "int", I32(i + 1)});
        cls.properties.push_back({"Weight", "float", F32(0.5f * i)});
        cls.properties.push_back({"Label", "bCString", Bytes(static_cast<std::size_t>(i), 'L')});
        layout.classes.push_back(cls);
    }
    return layout;
}

// Shared by the tests below, directly or through the parameterized fixtures. Each test gets a new
// fixture object and with it its own folder, which is why several tests can count the folder's
// entries to find a leftover temporary file.
class TemplateFileTest : public ::testing::Test {
protected:
    TempDir dir;

    std::string Put(const std::string& name, const Bytes& bytes) {
        fs::remove(dir / name); // a fresh file: truncating one in place makes the system flush it
        WriteFile(dir / name, bytes);
        return (dir / name).string();
    }

    // A document read from a known good file, to show what a failed read leaves alone.
    TemplateDocument PreviousDocument() {
        TemplateDocument doc;
        TemplateLayout layout;
        layout.classes.push_back({"Previous", {{"Old", "int", I32(7)}}});
        // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
        // function that returns a document.
        EXPECT_EQ(ReadTemplate(doc, Put("previous.tple", BuildTemplate(layout))).Outcome,
                  ReadOutcome::Completed);
        return doc;
    }
    // Valid after PreviousDocument has been called, since that call puts the file there.
    [[nodiscard]] std::string PreviousPath() const { return (dir / "previous.tple").string(); }

    // Compares what a reader or an editor sees of two documents, with values and their offsets.
    // The row count and the row sizes are asserted before they are used as bounds, so a mismatch
    // ends the comparison and does not index past a row. An ASSERT that fails here leaves this
    // function but not the calling test.
    static void ExpectSameDocument(const TemplateDocument& a, const TemplateDocument& b) {
        EXPECT_EQ(a.StringTable, b.StringTable);
        EXPECT_EQ(a.RawChunks, b.RawChunks);
        EXPECT_EQ(a.ClassHeaders.size(), b.ClassHeaders.size());
        ASSERT_EQ(a.ClassProperties.RowCount(), b.ClassProperties.RowCount());
        for (int i = 0; i < a.ClassProperties.RowCount(); ++i) {
            ASSERT_EQ(a.ClassProperties.Row(i).size(), b.ClassProperties.Row(i).size());
            for (std::size_t j = 0; j < a.ClassProperties.Row(i).size(); ++j) {
                const auto& p = a.ClassProperties.Row(i)[j];
                const auto& q = b.ClassProperties.Row(i)[j];
                // Names are looked up through the document that owns the property, so equal
                // indices into different tables would still show.
                EXPECT_EQ(a.NameOf(p), b.NameOf(q));
                EXPECT_EQ(p.Data(), q.Data());
                EXPECT_EQ(p.Offset(), q.Offset());
            }
        }
        EXPECT_EQ(a.HeaderGuid1, b.HeaderGuid1);
        EXPECT_EQ(a.HeaderGuid2, b.HeaderGuid2);
        EXPECT_EQ(a.StringTableOffset, b.StringTableOffset);
    }
};

TEST_F(TemplateFileTest, SmallTemplatePlacesEveryField) {
    TemplateLayout layout;
    // The table is given explicitly to fix the indices checked below: the class name is 0, the
    // property name 1 and the type 2.
    layout.strings = {"Hero", "Strength", "int"};
    layout.classes.push_back({"Hero", {{"Strength", "int", I32(42)}}});
    const Bytes file = BuildTemplate(layout);
    // The class entry starts at 204. Lead word, name index and block size take 8 bytes, the
    // lead-in 21 and the property count 4, so the record starts at 237, its value at 247 and the
    // class's end marker at 251. The string section's marker follows at 255.
    ASSERT_EQ(ReadU32(file.substr(251, 4)), 0xDEADC0DEu);
    ASSERT_EQ(ReadU32(file.substr(255, 4)), 0xDEADBEEFu);

    TemplateDocument doc;
    RecordingObserver observer;
    const auto path = Put("example.tple", file);
    const ReadResult result = ReadTemplate(doc, path, observer);

    EXPECT_EQ(result.Outcome, ReadOutcome::Completed);
    EXPECT_EQ(doc.StringTableOffset, 255);
    ASSERT_EQ(doc.ClassHeaders.size(), 1u);
    EXPECT_EQ(doc.ClassHeaders[0].NameIndex, 0);
    // The block holds the 21-byte lead-in, the 4-byte count, the 14-byte record and the tail,
    // which is empty here: 39. The 8 bytes before it and the end marker after it are not part of
    // it.
    EXPECT_EQ(doc.ClassHeaders[0].BlockSize, 39);
    EXPECT_EQ(doc.ClassHeaders[0].LeadWord, 1);
    const TProperty& p = doc.ClassProperties.Item(0, 0);
    // The offset is that of the value, not of the record: 237 plus the 10 bytes of name, type,
    // word and size is 247, or 0xF7.
    EXPECT_EQ(p.Offset(), 0xF7);
    EXPECT_EQ(doc.NameOf(p), "Strength");
    EXPECT_EQ(doc.TypeNameOf(p), "int");
    EXPECT_EQ(p.NameIndex(), 1);
    EXPECT_EQ(p.TypeIndex(), 2);
    EXPECT_EQ(p.Size(), 4);
    EXPECT_EQ(ReadI32(p.Data()), 42);
    // Three header runs, two runs for each class (lead-in and tail), the final run and the
    // trailer: 2n + 5, so 7 for one class.
    EXPECT_EQ(doc.RawChunks.size(), 2u * 1 + 5);
    EXPECT_EQ(doc.RawChunks[layout::FinalRun(1)], "");
    EXPECT_EQ(doc.RawChunks[layout::TrailerRun(1)], "");
    EXPECT_EQ(doc.RawChunks[4], "");     // class tail
    const std::string zeroGuid = "{00000000-0000-0000-0000-000000000000}:0";
    // The order is part of the contract with the observer: the old document goes first, then the
    // header, then the classes, and completion comes last.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"discarded", "guids " + zeroGuid + " " + zeroGuid,
                                        "class Hero", "completed " + path}));
}

TEST_F(TemplateFileTest, RunsAndHeaderReferencesLandInFileOrder) {
    // With five classes of different runs, a run stored one place off shows up. Class i has its
    // lead-in at 3 + 2i and its tail at 4 + 2i, so class 4 ends at 12, the final run is 13 and the
    // trailer 14.
    const TemplateLayout layout = FiveClasses();
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("five.tple", BuildTemplate(layout))).Outcome,
              ReadOutcome::Completed);
    ASSERT_EQ(doc.RawChunks.size(), 2u * 5 + 5);
    EXPECT_EQ(doc.RawChunks[0], layout.run0);
    EXPECT_EQ(doc.RawChunks[1], layout.run1);
    EXPECT_EQ(doc.RawChunks[2], layout.run2);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(doc.RawChunks[3 + 2 * i], layout.classes[i].leadIn);
        EXPECT_EQ(doc.RawChunks[4 + 2 * i], layout.classes[i].tail);
        EXPECT_EQ(doc.ClassHeaders[i].LeadWord, layout.classes[i].leadWord);
    }
    EXPECT_EQ(doc.RawChunks[3 + 2 * 5], layout.finalRun);
    EXPECT_EQ(doc.RawChunks.back(), layout.trailing);
    EXPECT_EQ(doc.HeaderGuid1, GuidRefToText(layout.guid1));
    EXPECT_EQ(doc.HeaderGuid2, GuidRefToText(layout.guid2));
    // The same places by the names the layout gives them.
    EXPECT_EQ(doc.RawChunks.size(), layout::RunCountFor(5));
    EXPECT_EQ(doc.RawChunks[layout::AfterFixedFieldsRun], layout.run0);
    EXPECT_EQ(doc.RawChunks[layout::AfterGuid1Run], layout.run1);
    EXPECT_EQ(doc.RawChunks[layout::AfterGuid2Run], layout.run2);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(doc.RawChunks[layout::ClassLeadInRun(i)], layout.classes[i].leadIn);
        EXPECT_EQ(doc.RawChunks[layout::ClassTailRun(i)], layout.classes[i].tail);
    }
    EXPECT_EQ(doc.RawChunks[layout::FinalRun(5)], layout.finalRun);
}

// A read stores where each row's records lie and decodes a row when it is first asked for:
// counts come without decoding, copies decode on their own, and either way the writer writes
// the same bytes.
TEST_F(TemplateFileTest, RowsAreDecodedWhenFirstAskedFor) {
    const TemplateLayout layout = FiveClasses();
    const Bytes file = BuildTemplate(layout);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("lazy.tple", file)).Outcome, ReadOutcome::Completed);
    for (int i = 0; i < 5; ++i) {
        // RowInFile is true as long as the row has not been decoded. It is asserted before
        // ColCount, and the check after the loop over row 3 shows that asking for counts and
        // visiting records leave a row in this state.
        ASSERT_TRUE(doc.ClassProperties.RowInFile(i)) << i;
        EXPECT_EQ(doc.ClassProperties.ColCount(i), 3);
    }

    std::vector<std::pair<ByteView, std::int32_t>> visited; // without decoding the row
    doc.ClassProperties.ForEachInRow(3, [&](const TProperty& property) {
        // The views are kept beyond the callback. They point into the file's bytes, which doc
        // holds, and not into a property object that exists for the visit only.
        visited.emplace_back(property.Data(), property.Offset());
    });
    EXPECT_TRUE(doc.ClassProperties.RowInFile(3));

    // The copy starts with its rows undecoded too. Decoding row 3 in the copy must not change doc,
    // or reading one document would alter another.
    TemplateDocument copy = doc;
    const auto& row = copy.ClassProperties.Row(3);
    EXPECT_FALSE(copy.ClassProperties.RowInFile(3));
    EXPECT_TRUE(doc.ClassProperties.RowInFile(3)); // the original is left as it was
    ASSERT_EQ(row.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(copy.NameOf(row[j]), layout.classes[3].properties[j].name);
        EXPECT_EQ(row[j].Data(), layout.classes[3].properties[j].value);
        // Ties Offset to the file: the bytes found there must be the value, also for a row that
        // was decoded late and in a copy.
        EXPECT_EQ(file.substr(static_cast<std::size_t>(row[j].Offset()), row[j].Data().size()),
                  row[j].Data());
        EXPECT_EQ(visited.at(j), std::make_pair(row[j].Data(), row[j].Offset()));
    }
    // One document has a decoded row and the other has none, and both must write the source bytes.
    // Looking at a row must not count as an edit.
    EXPECT_EQ(WriteTemplateToBytes(copy), file);
    EXPECT_EQ(WriteTemplateToBytes(doc), file);

    // The row grows from 3 to 4 properties. The three old ones have to be decoded first, or
    // growing would lose them; the added one has an empty value.
    doc.ClassProperties.SetColCount(1, 4); // a row in the file is decoded before it grows
    EXPECT_EQ(doc.ClassProperties.Item(1, 2).Data(), layout.classes[1].properties[2].value);
    EXPECT_TRUE(doc.ClassProperties.Item(1, 3).Data().empty());
}

// The fields a write may change are exactly where the odd file and its rewrite differ; the
// cursor walks the same fields as the list, and an edited property has none.
TEST_F(TemplateFileTest, FixedFieldsAreWhereAnOddFileAndItsRewriteDiffer) {
    TemplateLayout odd = FiveClasses();
    odd.headerWord = 0x0707;
    odd.sectionByte = 9;
    for (auto& cls : odd.classes)
        for (auto& p : cls.properties)
            p.word = 0x1234;
    const Bytes file = BuildTemplate(odd);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("odd.tple", file)).Outcome, ReadOutcome::Completed);
    const Bytes written = WriteTemplateToBytes(doc);
    ASSERT_EQ(written.size(), file.size());
    // The expected list is found without help from the document, by comparing the file with its
    // rewrite byte by byte. Spans are half-open, [Begin, End).
    std::vector<FileSpan> differing;
    for (std::size_t k = 0; k < file.size(); ++k)
        if (file[k] != written[k]) {
            const auto at = static_cast<std::int64_t>(k);
            // A differing byte right after the last span extends it, so a two-byte word gives one
            // span and not two. This works because no two of the changed fields touch each other.
            if (!differing.empty() && differing.back().End == at)
                ++differing.back().End;
            else
                differing.push_back({at, at + 1});
        }
    auto same = [](const std::vector<FileSpan>& a, const std::vector<FileSpan>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k].Begin != b[k].Begin || a[k].End != b[k].End) return false;
        return true;
    };
    // Words 0x1234 become 30 and 0x0707 becomes 1: both bytes differ; 9 becomes 1.
    const std::vector<FileSpan> fixed = FixedFields(doc);
    // The header word and the section byte make 2, and five classes with three properties each add
    // 15 property words.
    EXPECT_EQ(fixed.size(), 2u + 15);
    EXPECT_TRUE(same(fixed, differing));
    std::vector<FileSpan> walked;
    // Current gives null after the last field, which ends the loop.
    for (FixedFieldCursor cursor(doc); cursor.Current(); cursor.Advance())
        walked.push_back(*cursor.Current());
    EXPECT_TRUE(same(walked, fixed));

    // The new value has the old length of 4 bytes, so nothing moves and the other spans can be
    // compared as they were. The edited property's word drops out of both the cursor's walk and
    // the list, which leaves 16.
    doc.ReplaceValue(1, doc.ClassProperties.Item(1, 1), Bytes(4, 'x'));
    walked.clear();
    for (FixedFieldCursor cursor(doc); cursor.Current(); cursor.Advance())
        walked.push_back(*cursor.Current());
    EXPECT_EQ(walked.size(), fixed.size() - 1);
    EXPECT_TRUE(same(walked, FixedFields(doc)));
}

TEST_F(TemplateFileTest, UneditedRoundTripChangesOnlyTheFixedFields) {
    // Odd words at the three kinds of fixed fields must come back as the builder's defaults. The
    // lead words, the runs and the trailing bytes stay as the layout gave them, which is why the
    // canonical layout copies the trailing bytes.
    TemplateLayout odd = FiveClasses();
    odd.headerWord = 7;
    odd.sectionByte = 9;
    odd.trailing = Hex("01 02 03 04 05");
    for (auto& cls : odd.classes)
        for (auto& p : cls.properties)
            p.word = 0x1234;
    TemplateLayout canonical = FiveClasses();
    canonical.trailing = odd.trailing;

    TemplateDocument doc;
    const auto path = Put("odd.tple", BuildTemplate(odd));
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    // Saves over the file the document was read from, so the document's own bytes must remain
    // usable while that file is being replaced. The write to memory further down needs them once
    // more.
    WriteTemplate(doc, path);

    EXPECT_EQ(ReadFile(path), BuildTemplate(canonical));
    // The run cursor is the writer's own: writing again gives the same bytes.
    EXPECT_EQ(WriteTemplateToBytes(doc), BuildTemplate(canonical));
}

// Whatever follows the last string is the file's too: it comes back after edits that move
// the string section and after strings that were renamed or added.
TEST_F(TemplateFileTest, BytesAfterTheStringsSurviveEveryWrite) {
    TemplateLayout layout = FiveClasses();
    layout.trailing = "seventeen bytes!!";
    TemplateDocument doc;
    const auto path = Put("trailer.tple", BuildTemplate(layout));
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(WriteTemplateToBytes(doc), BuildTemplate(layout));

    // The label grows from 1 byte to 19, which moves the string section by 18. The renamed and the
    // added string then change the section itself, so neither its place nor its length is that of
    // the source.
    doc.ReplaceValue(1, doc.ClassProperties.Item(1, 2), "a much longer label");
    doc.StringTable[0] = "Renamed";
    doc.StringTable.push_back("appended");
    WriteTemplate(doc, path);

    const Bytes written = ReadFile(path);
    // The trailing bytes are compared at the end of the file, because their offset depends on the
    // edits above.
    EXPECT_EQ(written.substr(written.size() - layout.trailing.size()), layout.trailing);
    TemplateDocument again;
    ASSERT_EQ(ReadTemplate(again, path).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(again.StringTable.back(), "appended");
    EXPECT_EQ(again.RawChunks[layout::TrailerRun(5)], layout.trailing);
    EXPECT_EQ(again.ClassProperties.Item(1, 2).Data(), "a much longer label");
}

TEST_F(TemplateFileTest, CanonicalFileComesBackIdentical) {
    const Bytes file = BuildTemplate(FiveClasses());
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("five.tple", file)).Outcome, ReadOutcome::Completed);
    // The builder's defaults are the values a write puts into the fixed fields, so here the result
    // must equal the source without exceptions, first in memory and then through a file. The
    // source file must not change when the copy is saved.
    EXPECT_EQ(WriteTemplateToBytes(doc), file);
    const auto copy = (dir / "copy.tple").string();
    WriteTemplate(doc, copy);
    EXPECT_EQ(ReadFile(copy), file);
    EXPECT_EQ(ReadFile(dir / "five.tple"), file);
}

TEST_F(TemplateFileTest, EditedValuesKeepTheFileReadable) {
    TemplateLayout layout = FiveClasses();
    TemplateDocument doc;
    const auto path = Put("five.tple", BuildTemplate(layout));
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);

    // One value grows by 18 bytes, one shrinks by 3 and one keeps its size. The string section
    // moves from 602 to 617, and the sizes of records 1,2 and 3,2 and of blocks 1 and 3 must
    // follow. Comparing with a file built from the edited layout checks all of these fields at
    // once.
    doc.ReplaceValue(1, doc.ClassProperties.Item(1, 2), "a much longer label");
    doc.ReplaceValue(3, doc.ClassProperties.Item(3, 2), "");
    doc.ReplaceValue(3, doc.ClassProperties.Item(3, 0), I32(-5));
    WriteTemplate(doc, path);

    layout.classes[1].properties[2].value = "a much longer label";
    layout.classes[3].properties[2].value = "";
    layout.classes[3].properties[0].value = I32(-5);
    EXPECT_EQ(ReadFile(path), BuildTemplate(layout));

    TemplateDocument again;
    ASSERT_EQ(ReadTemplate(again, path).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(again.ClassProperties.Item(1, 2).Data(), "a much longer label");
    // doc was not read again after the save, so its offset must have moved along with the edits.
    EXPECT_EQ(again.StringTableOffset, doc.StringTableOffset);
}

TEST_F(TemplateFileTest, LayoutEdgeCases) {
    TemplateLayout layout;
    // An empty string and a duplicate must both keep their places: dropping or merging one would
    // shift every later index.
    layout.strings = {"", "Dup", "Dup"};
    layout.finalRun = "final bytes";
    ClassLayout cls{"Box", {}};
    cls.properties.push_back({"Empty", "int", ""});
    cls.properties.push_back({"Next", "int", I32(3)});
    // Name and type index point outside the string table. For a property this is not an error: its
    // name and type read as empty. A class name outside the table does stop the read, as a later
    // test shows.
    PropertyLayout lost{"", "", I32(1)};
    lost.nameIndex = 900;
    lost.typeIndex = 901;
    cls.properties.push_back(lost);
    layout.classes.push_back(cls);
    const Bytes file = BuildTemplate(layout);

    TemplateDocument doc;
    const auto path = Put("edges.tple", file);
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);

    EXPECT_EQ(doc.StringTable[0], "");
    EXPECT_EQ(doc.StringTable[1], "Dup");
    EXPECT_EQ(doc.StringTable[2], "Dup");
    const auto& empty = doc.ClassProperties.Item(0, 0);
    const auto& next = doc.ClassProperties.Item(0, 1);
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_TRUE(empty.Data().empty());
    EXPECT_EQ(empty.Offset(), next.Offset() - 10); // the next record starts where the value would
    const auto& unnamed = doc.ClassProperties.Item(0, 2);
    EXPECT_TRUE(doc.NameOf(unnamed).empty());
    EXPECT_TRUE(doc.TypeNameOf(unnamed).empty());
    // The index itself is kept although it names nothing, so that the rewrite below can reproduce
    // the source bytes.
    EXPECT_EQ(unnamed.NameIndex(), 900);
    EXPECT_EQ(doc.RawChunks[layout::FinalRun(1)], "final bytes");
    EXPECT_EQ(WriteTemplateToBytes(doc), file);
}

TEST_F(TemplateFileTest, NoClassesMakesEverythingAfterTheHeaderTheFinalRun) {
    TemplateLayout layout;
    layout.strings = {"lonely"};
    layout.finalRun = "between header and strings";
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("empty.tple", BuildTemplate(layout))).Outcome,
              ReadOutcome::Completed);
    EXPECT_EQ(doc.ClassProperties.RowCount(), 0);
    EXPECT_TRUE(doc.ClassHeaders.empty());
    // The formula 2n + 5 with n = 0: three header runs, the final run and the trailer.
    EXPECT_EQ(doc.RawChunks.size(), 5u);
    EXPECT_EQ(doc.RawChunks[layout::FinalRun(0)], layout.finalRun);
    // Without classes the final run starts where the first class would, at 204.
    EXPECT_EQ(doc.StringTableOffset, 204 + static_cast<int>(layout.finalRun.size()));
}

TEST_F(TemplateFileTest, ReadingAgainLeavesNothingOfTheFirstRead) {
    const auto big = Put("five.tple", BuildTemplate(FiveClasses()));
    TemplateLayout small;
    small.classes.push_back({"Single", {{"One", "int", I32(1)}}});
    const auto smallPath = Put("small.tple", BuildTemplate(small));

    TemplateDocument twice;
    ASSERT_EQ(ReadTemplate(twice, big).Outcome, ReadOutcome::Completed);
    // The second read goes into a filled document. If it added to rows, runs or strings and did
    // not replace them, the comparison with a document read once would show it.
    ASSERT_EQ(ReadTemplate(twice, big).Outcome, ReadOutcome::Completed);
    TemplateDocument once;
    ASSERT_EQ(ReadTemplate(once, big).Outcome, ReadOutcome::Completed);
    ExpectSameDocument(twice, once);

    // A smaller file after a larger one: leftover rows, runs or strings would stand out here,
    // where the same file read twice might hide them.
    ASSERT_EQ(ReadTemplate(twice, smallPath).Outcome, ReadOutcome::Completed);
    TemplateDocument fresh;
    ASSERT_EQ(ReadTemplate(fresh, smallPath).Outcome, ReadOutcome::Completed);
    ExpectSameDocument(twice, fresh);
}

// Once the checks have passed, the previous document's bytes are let go before the new
// ones are read into place.
TEST_F(TemplateFileTest, ReadLetsThePreviousDocumentGoAtTheDiscard) {
    TemplateDocument doc = PreviousDocument();
    struct Watcher : ReadObserver {
        // A weak pointer, because a shared one would itself keep the old bytes alive and make the
        // check below fail. ClassNameRead sets the flag for each class, so it ends with the state
        // at the last class, and it stays false if no class is reported.
        std::weak_ptr<const TemplateImage> previous;
        bool goneWhileReading = false;
        void ClassNameRead(const std::string&) override { goneWhileReading = previous.expired(); }
    } watcher;
    watcher.previous = doc.Image;
    ASSERT_EQ(ReadTemplate(doc, Put("next.tple", BuildTemplate(FiveClasses())), watcher).Outcome,
              ReadOutcome::Completed);
    EXPECT_TRUE(watcher.goneWhileReading);
}

TEST_F(TemplateFileTest, NamesAreSnapshotsOfTheStringTable) {
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("five.tple", BuildTemplate(FiveClasses()))).Outcome,
              ReadOutcome::Completed);
    const auto typeIndex = doc.ClassProperties.Item(0, 0).TypeIndex();
    // Type names must not follow an edit of the table. Row 0 was decoded before the change by the
    // line above, while row 4 is first asked for after it; both must still say int, so when a row
    // is decoded must not matter.
    doc.StringTable[typeIndex] = "long";
    EXPECT_EQ(doc.TypeNameOf(doc.ClassProperties.Item(0, 0)), "int");
    EXPECT_EQ(doc.TypeNameOf(doc.ClassProperties.Item(4, 0)), "int");
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).TypeIndex(), typeIndex);
}

// ---- what a refused or stopped read leaves behind --------------------------------------

struct RefusedCase {
    // One file that the reader turns down before it discards the open document, with the message
    // the user gets. Built once by RefusedCases and handed to the test as its parameter.
    const char* what;
    Bytes file;
    const char* message;
};

// GoogleTest calls this to print a parameter. Without it, a failing case would be shown as a dump
// of the struct's bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<RefusedCase> RefusedCases() {
    const Bytes good = BuildTemplate(FiveClasses());
    Bytes lowerMagic = good;
    lowerMagic.replace(0, 8, "genomfle");
    // Fields whose names end in Field override what the builder would compute and leave the rest
    // of the file as it is, so the reader meets a single wrong number in an otherwise regular
    // file.
    TemplateLayout past = FiveClasses();
    past.stringTableOffsetField = static_cast<std::int32_t>(good.size() + 10);
    TemplateLayout wrong = FiveClasses();
    // 204 is inside the file but is the start of the first class, so the four bytes there are not
    // the section marker. The case shows that being in range is not enough.
    wrong.stringTableOffsetField = 204;
    TemplateLayout negative = FiveClasses();
    negative.stringTableOffsetField = -8;
    TemplateLayout marker = FiveClasses();
    // One less than the marker 0xDEADBEEF: a near miss has to be refused like any other value.
    marker.sectionMarker = 0xDEADBEEE;
    return {
        {"empty file", "", NotTemplateMessage},
        {"shorter than the magic", "GENOMFL", NotTemplateMessage},
        {"magic in lower case", lowerMagic, NotTemplateMessage},
        {"no offset after the magic", "GENOMFLE\x01", NoStringSectionMessage},
        {"string section offset past the end", BuildTemplate(past), NoStringSectionMessage},
        {"string section offset at a class", BuildTemplate(wrong), NoStringSectionMessage},
        {"negative string section offset", BuildTemplate(negative), NoStringSectionMessage},
        {"wrong section marker", BuildTemplate(marker), NoStringSectionMessage},
    };
}

class RefusedReads : public TemplateFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedReads, ShowTheMessageAndChangeNothing) {
    TemplateDocument doc = PreviousDocument();
    // A second document read from the same file serves as the reference. doc is the one handed to
    // the reader, so it cannot be its own witness.
    const TemplateDocument before = PreviousDocument();
    RecordingObserver observer;
    const ReadResult result = ReadTemplate(doc, Put("bad.tple", GetParam().file), observer);
    EXPECT_EQ(result.Outcome, ReadOutcome::Refused);
    EXPECT_EQ(result.Message, GetParam().message);
    // Not even the discard may be reported, since the window would then clear a document that is
    // still open.
    EXPECT_TRUE(observer.events.empty());
    ExpectSameDocument(doc, before);
    // The previous document can still be saved.
    EXPECT_EQ(WriteTemplateToBytes(doc), ReadFile(PreviousPath()));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedReads, ::testing::ValuesIn(RefusedCases()));

TEST_F(TemplateFileTest, MissingFileIsAnIoErrorNamingItAndChangesNothing) {
    TemplateDocument doc = PreviousDocument();
    const TemplateDocument before = PreviousDocument();
    const auto path = (dir / "absent.tple").string();
    RecordingObserver observer;
    try {
        (void)ReadTemplate(doc, path, observer);
        FAIL() << "no error";
    } catch (const IoError& e) {
        // The message has to name the path as the caller gave it and carry the system's own text
        // for the cause.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + path + "\": No such file or directory");
    }
    EXPECT_TRUE(observer.events.empty());
    ExpectSameDocument(doc, before);
}

TEST_F(TemplateFileTest, WrongClassEndMarkerStopsSilentlyKeepingWhatWasRead) {
    TemplateLayout layout = FiveClasses();
    // One more than the marker 0xDEADC0DE, in the third of five classes. The marker comes after
    // the class's records and tail, so by the time the reader sees that it is wrong, class 2 has
    // been read.
    layout.classes[2].endMarker = 0xDEADC0DF;
    TemplateDocument doc = PreviousDocument();
    const TemplateDocument before = PreviousDocument();
    RecordingObserver observer;

    const ReadResult result = ReadTemplate(doc, Put("stop.tple", BuildTemplate(layout)), observer);

    EXPECT_EQ(result.Outcome, ReadOutcome::Stopped);
    EXPECT_GT(result.StopOffset, 204);
    EXPECT_EQ(observer.classNames, (std::vector<std::string>{"Hero", "Chest", "Door"}));
    EXPECT_EQ(observer.events.front(), "discarded");
    // rfind with position 0 matches at the start only, so this says that the last event does not
    // begin with completed.
    EXPECT_NE(observer.events.back().rfind("completed", 0), 0u);
    EXPECT_EQ(doc.StringTable, StringTableOf(layout));
    // The three header runs plus lead-in and tail for classes 0 to 2. The final run and the
    // trailer are absent, which makes 9 instead of 15.
    EXPECT_EQ(doc.RawChunks.size(), 3u + 2 * 3);
    EXPECT_EQ(doc.HeaderGuid1, GuidRefToText(layout.guid1));
    // All five rows exist after the stop: the rows are set up from the class count, and those that
    // were not reached stay empty.
    ASSERT_EQ(doc.ClassProperties.RowCount(), 5);
    EXPECT_EQ(doc.ClassProperties.Row(2).size(), 3u);
    EXPECT_TRUE(doc.ClassProperties.Row(3).empty());
    EXPECT_TRUE(doc.ClassProperties.Row(4).empty());
    // The old document's offset is still there although its strings and runs are gone. A read that
    // stops does not set this field.
    EXPECT_EQ(doc.StringTableOffset, before.StringTableOffset);
}

TEST_F(TemplateFileTest, ClassNameOutsideTheStringTableIsAListIndexError) {
    TemplateLayout layout = FiveClasses();
    layout.classes[1].nameIndex = 77;
    TemplateDocument doc = PreviousDocument();
    RecordingObserver observer;
    try {
        (void)ReadTemplate(doc, Put("index.tple", BuildTemplate(layout)), observer);
        FAIL() << "no error";
    } catch (const ListIndexError& e) {
        // The message gives the index from the file, 77, and not the class that holds it.
        EXPECT_EQ(std::string(e.what()), "List index out of bounds (77)");
    }
    // Class 1 is not reported, since its name could not be looked up, and its row stays empty.
    // Class 0, read before it, was reported as usual.
    EXPECT_EQ(observer.classNames, (std::vector<std::string>{"Hero"}));
    EXPECT_EQ(doc.ClassProperties.RowCount(), 5);
    EXPECT_TRUE(doc.ClassProperties.Row(1).empty());
}

// ---- damaged counts, sizes and offsets --------------------------------------------------

struct DamageCase {
    const char* what;
    // Changes one count or size field of the layout. The values themselves stay as they are, so
    // the offsets worked out from the layout remain right for the damaged file.
    std::function<void(TemplateLayout&)> damage;
    const char* message; // with %OFF% for the field's offset
    // Empty for the class count, whose message has the fixed offset 200 written out.
    std::function<std::int64_t(const TemplateLayout&)> fieldOffset; // none: fixed offset
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.what;
}

// Offsets in FiveClasses(): the classes start at 204; each entry is 12 + BlockSize long.
std::int64_t ClassStart(const TemplateLayout& layout, int index) {
    std::int64_t at = 204;
    for (int i = 0; i < index; ++i) {
        at += 12 + 21 + 4 + static_cast<std::int64_t>(layout.classes[i].tail.size());
        for (const auto& p : layout.classes[i].properties)
            at += 10 + static_cast<std::int64_t>(p.value.size());
    }
    return at;
}

// The classes end at 599 in FiveClasses and the final run has 3 bytes, so the section starts at
// 602.
std::int64_t StringSectionStart(const TemplateLayout& layout) {
    return ClassStart(layout, static_cast<int>(layout.classes.size())) +
           static_cast<std::int64_t>(layout.finalRun.size());
}

// Offsets inside an entry: block size at 4, property count at 8 + 21 = 29, first record at 33, and
// a record's size field 6 bytes into the record. The second record of class 0 starts 14 bytes
// later, so its size field is at 204 + 33 + 14 + 6 = 257. Each field is tried with a number beyond
// the file and with a negative one, except that the two property sizes sit in different records.
// -294967296 has the same 32 bits as the unsigned number 4000000000.
std::vector<DamageCase> DamageCases() {
    return {
        {"huge class count", [](TemplateLayout& s) { s.classCountField = 0x7FFFFFFF; },
         "Damaged template: class count 2147483647 at offset 200 runs past the end of the file",
         nullptr},
        {"negative class count", [](TemplateLayout& s) { s.classCountField = -3; },
         "Damaged template: class count -3 at offset 200 is negative", nullptr},
        {"huge block size", [](TemplateLayout& s) { s.classes[1].blockSizeField = 100000000; },
         "Damaged template: block size 100000000 at offset %OFF% runs past the end of the file",
         [](const TemplateLayout& s) { return ClassStart(s, 1) + 4; }},
        {"negative block size", [](TemplateLayout& s) { s.classes[1].blockSizeField = -1; },
         "Damaged template: block size -1 at offset %OFF% is negative",
         [](const TemplateLayout& s) { return ClassStart(s, 1) + 4; }},
        {"huge property count",
         [](TemplateLayout& s) { s.classes[2].propertyCountField = 50000000; },
         "Damaged template: property count 50000000 at offset %OFF% runs past the end of the "
         "file",
         [](const TemplateLayout& s) { return ClassStart(s, 2) + 29; }},
        {"negative property count", [](TemplateLayout& s) { s.classes[0].propertyCountField = -1; },
         "Damaged template: property count -1 at offset %OFF% is negative",
         [](const TemplateLayout& s) { return ClassStart(s, 0) + 29; }},
        {"huge property size",
         [](TemplateLayout& s) { s.classes[0].properties[1].sizeField = 2000000000; },
         "Damaged template: property size 2000000000 at offset %OFF% runs past the end of the "
         "file",
         [](const TemplateLayout& s) { return ClassStart(s, 0) + 33 + 14 + 6; }},
        {"negative property size",
         [](TemplateLayout& s) { s.classes[0].properties[0].sizeField = -294967296; },
         "Damaged template: property size -294967296 at offset %OFF% is negative",
         [](const TemplateLayout& s) { return ClassStart(s, 0) + 33 + 6; }},
    };
}

class DamagedReads : public TemplateFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedReads, StopWithAMessageNamingTheFieldAndItsOffset) {
    const DamageCase& c = GetParam();
    TemplateLayout layout = FiveClasses();
    c.damage(layout);
    std::string expected = c.message;
    if (c.fieldOffset) {
        // The placeholder is 5 characters long, which is the count replaced here. A case with a
        // fieldOffset must have it in its message, as find would otherwise give npos and replace
        // would throw.
        const auto at = expected.find("%OFF%");
        expected.replace(at, 5, std::to_string(c.fieldOffset(layout)));
    }
    const Bytes file = BuildTemplate(layout);
    TemplateDocument doc = PreviousDocument();
    RecordingObserver observer;
    // Reset after the layout, the file and the previous document were built, so that their
    // allocations do not count.
    largestAllocation = 0;
    try {
        (void)ReadTemplate(doc, Put("damaged.tple", file), observer);
        FAIL() << "no error";
    } catch (const DamagedFileError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    // The bound grows with the file and not with the stated count. Reserving room for the 50000000
    // properties of one case before checking them would go far beyond it.
    EXPECT_LT(largestAllocation.load(), 16 * file.size());
    // Unlike a refused file, these pass the first checks, so the open document is already gone
    // when the damage is found.
    EXPECT_EQ(observer.events.front(), "discarded"); // the stopped state
}

INSTANTIATE_TEST_SUITE_P(Fields, DamagedReads, ::testing::ValuesIn(DamageCases()));

// A damaged string section is found before the open document is discarded.
TEST_F(TemplateFileTest, DamagedStringSectionKeepsTheOpenDocument) {
    const TemplateLayout layout = FiveClasses();
    const Bytes good = BuildTemplate(layout);
    // In the string section the marker takes 4 bytes and the section byte 1, so the string count
    // is at section + 5 and the first string's length at section + 9.
    const auto section = StringSectionStart(layout);
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    Bytes hugeCount = good;
    // The finished bytes are patched in place with 4 bytes for 4, so nothing after the count
    // moves.
    hugeCount.replace(static_cast<std::size_t>(section + 5), 4, I32(1 << 30));
    Bytes negativeCount = good;
    negativeCount.replace(static_cast<std::size_t>(section + 5), 4, I32(-2));
    // Keeps the marker, the section byte and one byte of the count. The marker is still right, so
    // the file is reported as damaged and not as lacking a string section.
    Bytes noCount = good.substr(0, static_cast<std::size_t>(section + 6));
    const Case cases[] = {
        {"huge string count", hugeCount,
         "Damaged template: string count 1073741824 at offset " + std::to_string(section + 5) +
             " runs past the end of the file"},
        {"negative string count", negativeCount,
         "Damaged template: string count -2 at offset " + std::to_string(section + 5) +
             " is negative"},
        {"file ends inside the count", noCount,
         "Damaged template: the file ends inside the string count at offset " +
             std::to_string(section + 5)},
    };
    for (const Case& c : cases) {
        TemplateDocument doc = PreviousDocument();
        const TemplateDocument before = PreviousDocument();
        RecordingObserver observer;
        largestAllocation = 0;
        try {
            (void)ReadTemplate(doc, Put("strings.tple", c.file), observer);
            // ADD_FAILURE and not FAIL, so that one failing case does not keep the following ones
            // from running.
            ADD_FAILURE() << "no error: " << c.what;
        } catch (const DamagedFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        EXPECT_LT(largestAllocation.load(), 16 * c.file.size()) << c.what;
        // No event and an unchanged document: the strings are checked before the discard, in
        // contrast to damage in the classes.
        EXPECT_TRUE(observer.events.empty()) << c.what;
        ExpectSameDocument(doc, before);
    }
}

TEST_F(TemplateFileTest, StringLongerThanTheRestOfTheFileStopsTheRead) {
    const TemplateLayout layout = FiveClasses();
    Bytes file = BuildTemplate(layout);
    const auto firstString = StringSectionStart(layout) + 9;
    // The length of a string is a 16-bit number in front of its bytes. 60000 fits into it but is
    // far more than what is left of this small file.
    file.replace(static_cast<std::size_t>(firstString), 2, U16(60000));
    TemplateDocument doc;
    try {
        (void)ReadTemplate(doc, Put("long.tple", file));
        FAIL() << "no error";
    } catch (const DamagedFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Damaged template: string length 60000 at offset " +
                                             std::to_string(firstString) +
                                             " runs past the end of the file");
    }
}

// FiveClasses with one-letter names and types, so that the whole string section fits into
// a header run.
TemplateLayout ShortNamedClasses() {
    TemplateLayout layout = FiveClasses();
    for (std::size_t i = 0; i < layout.classes.size(); ++i) {
        layout.classes[i].name = std::string(1, static_cast<char>('A' + i));
        // Level and Label both become L, and the types become i, f and b. Names and types take no
        // room in the classes, so ClassStart gives the same offsets as for FiveClasses.
        for (auto& p : layout.classes[i].properties) {
            p.name.resize(1);
            p.type.resize(1);
        }
    }
    return layout;
}

// The string section of layout, to be placed where the header's offset will point.
Bytes StringSectionOf(const TemplateLayout& layout) {
    const std::vector<std::string> strings = StringTableOf(layout);
    // Marker, section byte, count, then a 16-bit length and the bytes for each string. With
    // one-letter strings that is 9 bytes plus 3 for each string. Trailing bytes are left out,
    // since the runs around the section take their place.
    Bytes section = U32(0xDEADBEEF) + U8(1) + I32(static_cast<std::int32_t>(strings.size()));
    for (const auto& s : strings)
        section += U16(static_cast<std::uint16_t>(s.size())) + s;
    return section;
}

// The string section sits inside run 1 here, so that cutting the file anywhere in the
// classes leaves the section intact and the reader meets the end of the file early.
TEST_F(TemplateFileTest, FileCutInsideTheClassesStopsAtTheEnd) {
    TemplateLayout layout = ShortNamedClasses();
    const Bytes section = StringSectionOf(layout);
    // Guards the subtraction below: the sizes are unsigned, and a section longer than the run
    // would make 68 - section.size() wrap to a huge number.
    ASSERT_LE(section.size(), 68u);
    layout.run1 = section + Bytes(68 - section.size(), '\0');
    // Run 1 follows 14 bytes of magic and fixed fields, 16 of run 0 and 20 of the first reference,
    // so it starts at 50.
    layout.stringTableOffsetField = 50;
    const Bytes full = BuildTemplate(layout);
    const auto classesEnd = static_cast<std::size_t>(ClassStart(layout, 5));

    // Whole, the file reads completely (a save is refused: see OverlappingStringSections).
    TemplateDocument complete;
    ASSERT_EQ(ReadTemplate(complete, Put("full.tple", full)).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(complete.ClassProperties.RowCount(), 5);
    // Run 1 ends at 50 + 68 = 118, so this is the shortest cut that keeps the section whole. The
    // last cut tried is one byte before the end of the classes at 599. Each length between must be
    // met with an error, whether the cut falls into the header, a record, a value or an end
    // marker.
    for (std::size_t cut = 118; cut < classesEnd; ++cut) {
        TemplateDocument doc;
        try {
            (void)ReadTemplate(doc, Put("cut.tple", full.substr(0, cut)));
            ADD_FAILURE() << "read completed although cut at " << cut;
        } catch (const DamagedFileError& e) {
            ASSERT_EQ(std::string(e.what()).rfind("Damaged template: ", 0), 0u) << e.what();
        }
    }
}

// Where the properties of class index begin in ShortNamedClasses().
std::int64_t FirstPropertyOf(const TemplateLayout& layout, int index) {
    return ClassStart(layout, index) + 8 + 21 + 4;
}

// A read that fails inside a row keeps the properties read before the damage and makes up
// none for the rest; the rows before it stay whole.
struct CutRowCase {
    const char* what;
    // Damages class 4 of ShortNamedClasses() (Level int, Weight float, Label bCString "LLLL")
    // and gives the file's bytes.
    std::function<Bytes(TemplateLayout&)> damage;
    // Also the exact size the row must have afterwards: a record that was begun but not finished
    // must not be in it.
    std::size_t kept; // properties of class 4 read before the damage
};

void PrintTo(const CutRowCase& c, std::ostream* os) {
    *os << c.what;
}

// The file of layout with its string section in header run 1, so that the file can end
// anywhere in the classes and still pass the header checks.
Bytes WithSectionInRun1(TemplateLayout& layout) {
    const Bytes section = StringSectionOf(layout);
    layout.run1 = section + Bytes(68 - section.size(), '\0');
    layout.stringTableOffsetField = 50;
    return BuildTemplate(layout);
}

// Where property index of class 4 begins: Level and Weight take 14 bytes each.
std::size_t PropertyOfLastClass(const TemplateLayout& layout, int index) {
    return static_cast<std::size_t>(FirstPropertyOf(layout, 4) + 14 * index);
}

// Cut files whose class 4 states a block that ends before the cut, so that the reader meets
// the end of the file inside the records.
Bytes CutInsideTheRecords(TemplateLayout& layout, std::size_t cut) {
    // The stated block ends at 516 + 8 + 25 = 549, right before the first record. The cuts used
    // lie behind that, so the check of the block size passes and the reader goes on into the
    // records.
    layout.classes[4].blockSizeField = 21 + 4; // the lead-in and the property count only
    return WithSectionInRun1(layout).substr(0, cut);
}

// The first two cases keep the whole file and lie in a size field; the next three cut it. Label's
// record starts at 577: a cut at 582 falls into its 10 bytes of fields, and one at 589 leaves 2 of
// the 4 bytes of its value. The cut at 552 falls into the first record, so nothing is kept.
std::vector<CutRowCase> CutRowCases() {
    return {
        {"size field past the end of the file",
         [](TemplateLayout& s) {
             s.classes[4].properties[2].sizeField = 0x7FFFFFFF;
             return BuildTemplate(s);
         },
         2},
        {"size field past the end in the second record",
         [](TemplateLayout& s) {
             s.classes[4].properties[1].sizeField = 2000000000;
             return BuildTemplate(s);
         },
         1},
        {"file ends inside a record's fields",
         [](TemplateLayout& s) { return CutInsideTheRecords(s, PropertyOfLastClass(s, 2) + 5); },
         2},
        {"file ends inside a value",
         [](TemplateLayout& s) {
             return CutInsideTheRecords(s, PropertyOfLastClass(s, 2) + 10 + 2);
         },
         2},
        {"file ends inside the first record",
         [](TemplateLayout& s) { return CutInsideTheRecords(s, PropertyOfLastClass(s, 0) + 3); },
         0},
        // The block size is checked before the records: none of them is read.
        {"file ends inside the block the class states",
         [](TemplateLayout& s) {
             // Here the block size is the true one, 71, so the block would end at 595 and the cut
             // at 582 is inside it. Two records are complete in the file, yet none is kept.
             return WithSectionInRun1(s).substr(0, PropertyOfLastClass(s, 2) + 5);
         },
         0},
    };
}

class CutRows : public TemplateFileTest, public ::testing::WithParamInterface<CutRowCase> {};

TEST_P(CutRows, KeepOnlyThePropertiesReadBeforeTheDamage) {
    TemplateLayout layout = ShortNamedClasses();
    const Bytes file = GetParam().damage(layout);
    TemplateDocument doc;
    EXPECT_THROW((void)ReadTemplate(doc, Put("damaged.tple", file)), DamagedFileError);
    ASSERT_EQ(doc.ClassProperties.RowCount(), 5);
    // The count is asked for before the row is decoded, and the decoded row must then agree with
    // it.
    EXPECT_EQ(doc.ClassProperties.ColCount(4), static_cast<int>(GetParam().kept));
    const auto& row = doc.ClassProperties.Row(4);
    ASSERT_EQ(row.size(), GetParam().kept);
    // Level and Weight of class 4: 4 + 1 and 0.5 * 4. Two values are enough, as no case keeps more
    // than two properties.
    const Bytes values[] = {I32(5), F32(2.0f)};
    for (std::size_t j = 0; j < row.size(); ++j) {
        EXPECT_EQ(doc.NameOf(row[j]), layout.classes[4].properties[j].name);
        EXPECT_EQ(row[j].Data(), values[j]);
    }
    // The row before the damaged one must have its three properties with their values.
    ASSERT_EQ(doc.ClassProperties.Row(3).size(), 3u);
    EXPECT_EQ(doc.ClassProperties.Row(3)[2].Data(), "LLL");
}

INSTANTIATE_TEST_SUITE_P(Damage, CutRows, ::testing::ValuesIn(CutRowCases()));

// ---- a string section inside the header or the classes -----------------------------------

struct OverlapCase {
    const char* what;
    // Puts the string section into the layout; returns its offset.
    std::function<std::int64_t(TemplateLayout&)> place;
};

void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<OverlapCase> OverlapCases() {
    return {
        {"in header run 1",
         [](TemplateLayout& s) {
             const Bytes section = StringSectionOf(s);
             s.run1 = section + Bytes(68 - section.size(), '\0');
             return std::int64_t{50};
         }},
        {"in header run 2",
         [](TemplateLayout& s) {
             // Run 2 starts after run 1, which ends at 118, and the 20 bytes of the second
             // reference: 138. It is 62 bytes long, 6 less than run 1.
             const Bytes section = StringSectionOf(s);
             s.run2 = section + Bytes(62 - section.size(), '\0');
             return std::int64_t{138};
         }},
        {"in a property value",
         [](TemplateLayout& s) {
             // Label of class 0 was empty and now holds the section. It comes after two records of
             // 14 bytes and its own 10 bytes of fields: 237 + 38 = 275.
             s.classes[0].properties[2].value = StringSectionOf(s);
             return FirstPropertyOf(s, 0) + 14 + 14 + 10;
         }},
        {"in the tail of a class",
         [](TemplateLayout& s) {
             // The tail follows the records. Class 3 has its records at 468 and they take 14 + 14
             // + 13 bytes, so the tail starts at 509.
             s.classes[3].tail = StringSectionOf(s);
             std::int64_t at = FirstPropertyOf(s, 3);
             for (const auto& p : s.classes[3].properties)
                 at += 10 + static_cast<std::int64_t>(p.value.size());
             return at;
         }},
    };
}

class OverlappingStringSections : public TemplateFileTest,
                                  public ::testing::WithParamInterface<OverlapCase> {};

// Reading such a file is harmless; writing it would make the header point into the classes.
TEST_P(OverlappingStringSections, ReadCompletelyAndEverySaveIsRefused) {
    TemplateLayout layout = ShortNamedClasses();
    const std::int64_t offset = GetParam().place(layout);
    // Set after place has run, since the offset is known only then. The size of the section does
    // not depend on this field.
    layout.stringTableOffsetField = static_cast<std::int32_t>(offset);
    const Bytes file = BuildTemplate(layout);
    const auto path = Put("overlap.tple", file);

    TemplateDocument doc;
    RecordingObserver observer;
    ASSERT_EQ(ReadTemplate(doc, path, observer).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(observer.events.back(), "completed " + path);
    EXPECT_EQ(doc.StringTableOffset, offset);
    EXPECT_EQ(doc.StringTable, StringTableOf(layout));
    EXPECT_EQ(observer.classNames, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(doc.ClassProperties.Item(4, 0).Data(), I32(5));
    // The layout has a final run of 3 bytes, but the reader takes that run to be what lies between
    // the classes and the string section. With the section before the end of the classes there is
    // nothing between them.
    EXPECT_TRUE(doc.RawChunks[layout::FinalRun(5)].empty()); // no final run

    const std::int64_t classesEnd = ClassStart(layout, 5);
    // Taken from the changed layout, so it includes the room the section takes up in a value or a
    // tail.
    EXPECT_EQ(WrittenClassesEnd(doc), classesEnd);
    const std::string reason = "the string section at offset " + std::to_string(offset) +
                               " lies inside the classes, which end at offset " +
                               std::to_string(classesEnd) +
                               "; written back, the header would point into them instead of at "
                               "the strings";
    // The bare reason, without the words Cannot save that the exceptions put in front.
    EXPECT_EQ(UnwritableReason(doc), reason);
    const auto other = dir / "other.tple";
    // Order matters: the last save edits the document, and the checks after the loop expect
    // exactly that one edit. The first three must see the document as it was read.
    const std::function<void()> saves[] = {
        [&] { WriteTemplate(doc, path); },
        [&] { WriteTemplate(doc, other.string()); },
        [&] { (void)WriteTemplateToBytes(doc); },
        [&] {
            // An edit moves the classes' end and the offset alike: still inside.
            doc.ReplaceValue(1, doc.ClassProperties.Item(1, 2), Bytes(300, 'z'));
            WriteTemplate(doc, path);
        },
    };
    for (const auto& save : saves) {
        try {
            save();
            ADD_FAILURE() << "saved";
        } catch (const Refusal& e) {
            // Only the beginning is compared, because the offsets in the text differ between the
            // saves before and after the edit.
            EXPECT_EQ(std::string(e.what()).rfind("Cannot save: the string section at offset ", 0),
                      0u)
                << e.what();
        }
    }
    try {
        CheckWritable(doc);
        ADD_FAILURE() << "writable after the edit";
    } catch (const Refusal& e) {
        // The label of class 1 went from 1 byte to 300, so both numbers grow by 299. For a section
        // in run 1, offset 50 is reported as 349 and the classes' end 599 as 898.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot save: the string section at offset " + std::to_string(offset + 300 - 1) +
                      " lies inside the classes, which end at offset " +
                      std::to_string(classesEnd + 300 - 1) +
                      "; written back, the header would point into them instead of at the "
                      "strings");
    }
    // No refused save may leave a trace: the file is as it was, the other target does not exist,
    // and the folder holds the one file put there, so no temporary is left either.
    EXPECT_EQ(ReadFile(path), file);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Places, OverlappingStringSections, ::testing::ValuesIn(OverlapCases()));

// Random damage: whatever a file holds, the reader ends in one of its stated ways.
TEST_F(TemplateFileTest, RandomlyCorruptedFilesNeverCrashTheReader) {
    const Bytes good = BuildTemplate(FiveClasses());
    // A fixed seed, so a round that fails can be run again with the same library.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> flips(1, 6);
    // Places 0 to 2 count the values of ReadOutcome, and 3 counts reads that ended in an Error. An
    // exception of another type is not caught and fails the test.
    int outcomes[4] = {};
    const auto path = (dir / "random.tple").string();
    for (int round = 0; round < 3000; ++round) {
        Bytes file = good;
        for (int k = flips(rng); k > 0; --k)
            file[position(rng)] = static_cast<char>(byte(rng));
        // Every fifth round also cuts the file to a random length, which may be 0, after the bytes
        // were changed.
        if (round % 5 == 0) file.resize(position(rng));
        fs::remove(path); // a fresh file: truncating one in place makes the system flush it
        WriteFile(path, file);
        TemplateDocument doc;
        largestAllocation = 0;
        try {
            outcomes[static_cast<int>(ReadTemplate(doc, path).Outcome)]++;
        } catch (const Error&) {
            outcomes[3]++;
        }
        ASSERT_LT(largestAllocation.load(), 64 * good.size()) << "round " << round;
    }
    // The damage must actually have reached every way of ending.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(outcomes[k], 0) << "outcome " << k;
}

// ---- saving ----------------------------------------------------------------------------

struct RefusalCase {
    const char* what;
    // Puts the document into a state that cannot be written. It works on the document in memory
    // and leaves the file alone.
    std::function<void(TemplateDocument&)> spoil;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class SaveRefusals : public TemplateFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SaveRefusals, RefuseBeforeTouchingTheFile) {
    const Bytes file = BuildTemplate(FiveClasses());
    const auto path = Put("keep.tple", file);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    // Without an edit, the file would look untouched even if the save had gone through. With it,
    // comparing the bytes below proves that nothing was written.
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 0), I32(99)); // an edit that would be saved
    GetParam().spoil(doc);
    try {
        WriteTemplate(doc, path);
        FAIL() << "saved";
    } catch (const Refusal& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(ReadFile(path), file);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The limits are tried one step beyond: 36 characters where 37 are needed and 65536 bytes where
// the 16-bit length holds 65535. The test after this one saves at exactly 37 and 65535. In the
// last case four class headers stand against five rows, which is how a partly read document is
// told from a whole one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefusals,
    ::testing::Values(
        RefusalCase{"short first reference", [](TemplateDocument& d) { d.HeaderGuid1 = "{1234}"; },
                    "Cannot save: the first header reference has 6 characters, and at least 37 "
                    "are needed"},
        RefusalCase{"short second reference", [](TemplateDocument& d) { d.HeaderGuid2.resize(36); },
                    "Cannot save: the second header reference has 36 characters, and at least "
                    "37 are needed"},
        RefusalCase{"string too long",
                    [](TemplateDocument& d) { d.StringTable[3] = std::string(65536, 'x'); },
                    "Cannot save: string 3 is 65536 bytes long, and a template holds at most "
                    "65535"},
        RefusalCase{"partly read document", [](TemplateDocument& d) { d.ClassHeaders.pop_back(); },
                    "Cannot save: the document was only partly read"}));

TEST_F(TemplateFileTest, LongestStringAndShortestReferenceAreSaved) {
    TemplateDocument doc;
    const auto path = Put("five.tple", BuildTemplate(FiveClasses()));
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    doc.StringTable.push_back(std::string(65535, 'y'));
    // 37 characters are the opening brace and the 36 of the GUID. The closing brace and the number
    // after it are cut off.
    doc.HeaderGuid1 = doc.HeaderGuid1.substr(0, 37);
    WriteTemplate(doc, path);
    TemplateDocument again;
    ASSERT_EQ(ReadTemplate(again, path).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(again.StringTable.back(), std::string(65535, 'y'));
    // The first 16 bytes are the GUID itself. The last 4 belong to the number that was cut off
    // above, so they are left out of the comparison.
    EXPECT_EQ(TextToGuidRef(again.HeaderGuid1).substr(0, 16),
              TextToGuidRef(doc.HeaderGuid1).substr(0, 16));
}

#ifndef _WIN32 // POSIX permissions, links and limits
TEST_F(TemplateFileTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
    const auto path = Put("mode.tple", BuildTemplate(FiveClasses()));
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a save that
    // replaced the file without carrying its mode over would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 2), "changed");
    WriteTemplate(doc, path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    TemplateDocument again;
    ASSERT_EQ(ReadTemplate(again, path).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(again.ClassProperties.Item(0, 2).Data(), "changed");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
#endif

#ifndef _WIN32 // POSIX permissions, links and limits
TEST_F(TemplateFileTest, SaveThroughALinkReplacesTheFileItPointsTo) {
    const auto real = Put("real.tple", BuildTemplate(FiveClasses()));
    const auto link = dir / "link.tple";
    fs::create_symlink(real, link);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, link.string()).Outcome, ReadOutcome::Completed);
    doc.ReplaceValue(1, doc.ClassProperties.Item(1, 2), "via link");
    WriteTemplate(doc, link.string());
    // A save that renamed its new file over the given path would turn the link into a regular file
    // and leave the real one with the old content. This check and the read of real cover both
    // halves.
    EXPECT_TRUE(fs::is_symlink(link));
    TemplateDocument again;
    ASSERT_EQ(ReadTemplate(again, real).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(again.ClassProperties.Item(1, 2).Data(), "via link");
}
#endif

TEST_F(TemplateFileTest, FailedSaveLeavesThePreviousFileAndNoTemporary) {
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("five.tple", BuildTemplate(FiveClasses()))).Outcome,
              ReadOutcome::Completed);
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    };

    // A folder in the way of the target.
    const auto folder = dir / "taken.tple";
    fs::create_directory(folder);
    // Makes the folder non-empty, so that the check further down can show that a failed save did
    // not clear or replace it.
    WriteFile(folder / "inside.txt", "keep me");
    try {
        WriteTemplate(doc, folder.string());
        ADD_FAILURE() << "saved over a folder";
    } catch (const IoError& e) {
        // The message must name the target the user chose and not the name of a temporary file.
        EXPECT_NE(std::string(e.what()).find("\"" + folder.string() + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(folder / "inside.txt"), "keep me");
    // The template read at the start and the folder itself; a third entry would be a leftover
    // temporary.
    EXPECT_EQ(entries(), 2);

    // A missing folder.
    const auto nowhere = (dir / "missing" / "x.tple").string();
    try {
        WriteTemplate(doc, nowhere);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + nowhere + "\": No such file or directory");
    }
}

#ifndef _WIN32 // POSIX permissions, links and limits
// The file system refuses to let the file grow past a limit: the write fails half-way.
TEST_F(TemplateFileTest, WriteFailingHalfWayKeepsTheOldFile) {
    const Bytes original = BuildTemplate(FiveClasses());
    const auto path = Put("five.tple", original);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    // Twice the limit of 100000 set below, so the write starts and then runs into it.
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 2), Bytes(200000, 'g'));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error code and the writer can report it. This has to happen before
    // the limit is set.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, which is what makes the restore below possible.
    limit.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string message;
    try {
        WriteTemplate(doc, path);
    } catch (const IoError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so that the signal stays ignored for as long as it could be
    // raised. The checks wait until both are back, because the limit holds for every file the
    // process writes, a test report included.
    std::signal(SIGXFSZ, previousHandler);

    // message stays empty if nothing was thrown, so this also fails for a save that went through.
    EXPECT_EQ(message, "Cannot write file \"" + path + "\": File too large");
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
#endif

#ifndef _WIN32 // POSIX permissions, links and limits
// Seen: where no temporary could be made beside it, a save wrote the template in place, and
// when the disk filled the old template was lost and the new one incomplete. Here the name
// leaves no room for a temporary's, and the disk takes 4096 bytes.
TEST_F(TemplateFileTest, InPlaceSaveThatWouldFillTheDiskKeepsTheOldTemplate) {
    const long nameMax = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or it cannot tell. The length computed from it
    // below is unsigned, so a small or negative result must stop the test here.
    ASSERT_GT(nameMax, 16);
    const Bytes original = BuildTemplate(FiveClasses());
    // The old file has to fit under the limit of 4096 bytes, or the limit would get in the way of
    // more than the new content.
    ASSERT_LT(original.size(), 4096u);
    const auto path =
        Put(std::string(static_cast<std::size_t>(nameMax) - 7, 't') + ".tple", original);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, path).Outcome, ReadOutcome::Completed);
    // This value alone is larger than the 4096 bytes that can be written.
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 2), Bytes(5000, 'g'));
    TempDir temporary;
    // Sends temporary files to a folder of the test's own, so that the last check can see whether
    // one was left behind there.
    TemporaryFolderSetting setting(temporary.path());

    std::string message;
    {
        // The inner block confines the limit to the save. The reads and checks after it run
        // without it.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        try {
            WriteTemplate(doc, path);
        } catch (const Refusal& e) {
            // A Refusal and not an IoError is expected: the save has to be turned down before the
            // old file is touched, since writing it in place could not be undone.
            message = e.what();
        }
    }

    EXPECT_NE(
        message.find("no temporary file can be made in its folder \"" + dir.path().string() + "\""),
        std::string::npos)
        << message;
    EXPECT_NE(message.find("use Save as"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(path), original);
    TemplateDocument again;
    EXPECT_EQ(ReadTemplate(again, path).Outcome, ReadOutcome::Completed);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(temporary.path()), fs::directory_iterator()), 0);
}
#endif

TEST_F(TemplateFileTest, SaveToAnEmptyPathIsAnIoError) {
    TemplateDocument doc;
    // Without references of full length the save would be refused for them, and the empty path
    // would not be reached.
    doc.HeaderGuid1 = doc.HeaderGuid2 = GuidRefToText(Bytes(20, '\0'));
    // 58 is 8 bytes of magic, 6 for word and offset, two references of 20 and the class count of
    // 4. With a smaller offset the section would count as lying inside the classes and the save
    // would be refused for that.
    doc.StringTableOffset = 58; // right after the header of a document without runs or classes
    EXPECT_THROW(WriteTemplate(doc, ""), IoError);
}

#ifndef _WIN32 // POSIX permissions, links and limits
TEST_F(TemplateFileTest, NewFileGetsTheUsualPermissions) {
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, Put("five.tple", BuildTemplate(FiveClasses()))).Outcome,
              ReadOutcome::Completed);
    const auto path = dir / "new.tple";
    // The umask belongs to the whole process. It is put back right after the save, before an
    // ASSERT could leave the test early.
    const mode_t mask = ::umask(022);
    WriteTemplate(doc, path.string());
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // 0666 without the bits of 022 is 0644, what an ordinary new file gets. Temporary files are
    // commonly made with 0600, and that mode must not show up in the result.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}
#endif

} // namespace
} // namespace brenvik
