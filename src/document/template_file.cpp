#include "template_file.h"

#include "codecs.h"
#include "errors.h"
#include "file_io.h"
#include "little_endian.h"
#include "template_encoder.h"

#include <algorithm>
#include <cstring>

namespace brenvik {

namespace {

using namespace layout;

std::string Num(std::int64_t value) {
    return std::to_string(value);
}

// Reads the fields of a template from its bytes, turning every way the file can be too short
// or hold an impossible number into a DamagedFileError that says what and where.
class FieldReader {
public:
    explicit FieldReader(ByteView file) : file_(file) {}

    [[nodiscard]] std::int64_t Size() const { return static_cast<std::int64_t>(file_.size()); }
    [[nodiscard]] std::int64_t Position() const { return position_; }
    [[nodiscard]] std::int64_t Remaining() const { return Size() - position_; }
    [[nodiscard]] const char* Here() const { return file_.data() + position_; }
    void Seek(std::int64_t position) { position_ = position; }
    void Skip(std::int64_t count) { position_ += count; }

    void Need(std::int64_t count, const char* what) const {
        if (Remaining() < count)
            throw DamagedFileError("Damaged template: the file ends inside the " +
                                   std::string(what) + " at offset " + Num(position_));
    }

    std::uint16_t U16(const char* what) {
        Need(2, what);
        const std::uint16_t value = LoadU16(Here());
        position_ += 2;
        return value;
    }

    std::int32_t I32(const char* what) {
        Need(4, what);
        const std::int32_t value = LoadI32(Here());
        position_ += 4;
        return value;
    }

    std::uint32_t U32(const char* what) { return static_cast<std::uint32_t>(I32(what)); }

    // A count or size field whose items need at least unit bytes each.
    std::int32_t Count(const char* what, std::int64_t unit) {
        const std::int64_t at = position_;
        const std::int32_t value = I32(what);
        CheckCount(value, at, what, unit);
        return value;
    }

    void CheckCount(std::int32_t value, std::int64_t at, const char* what,
                    std::int64_t unit) const {
        if (value < 0)
            throw DamagedFileError("Damaged template: " + std::string(what) + " " + Num(value) +
                                   " at offset " + Num(at) + " is negative");
        if (static_cast<std::int64_t>(value) * unit > Remaining())
            throw DamagedFileError("Damaged template: " + std::string(what) + " " + Num(value) +
                                   " at offset " + Num(at) + " runs past the end of the file");
    }

    ByteView Take(std::int64_t count, const char* what) {
        Need(count, what);
        const ByteView bytes(Here(), static_cast<std::size_t>(count));
        position_ += count;
        return bytes;
    }

    // An opaque run of length bytes (none when length is not positive).
    ByteView Run(std::int64_t length) {
        if (length <= 0) return ByteView(Here(), 0);
        if (length > Remaining())
            throw DamagedFileError("Damaged template: a run of " + Num(length) +
                                   " bytes at offset " + Num(position_) +
                                   " runs past the end of the file");
        return Take(length, "run");
    }

private:
    ByteView file_;
    std::int64_t position_ = 0;
};

class SilentObserver : public ReadObserver {};

// The reader's runs arrive in file order; a read that stops keeps those it reached.
void PutRun(TemplateDocument& doc, std::size_t index, ByteView run) {
    if (doc.RawChunks.size() <= index) doc.RawChunks.resize(index + 1);
    doc.RawChunks[index] = run;
}

// Run index of doc, or no bytes when a document made in memory lacks it.
ByteView RunOrNothing(const TemplateDocument& doc, std::size_t index) {
    return index < doc.RawChunks.size() ? doc.RawChunks[index] : ByteView();
}

// The document in file order. The word of every property record, the header word and the
// section byte are written as the layout's fixed values, whatever they were read as.
void WriteDocument(const TemplateDocument& doc, FileWriter& sink) {
    TemplateEncoder out(sink, doc.FileBytes());
    const int classCount = doc.ClassProperties.RowCount();
    const Bytes guid1 = TextToGuidRef(doc.HeaderGuid1), guid2 = TextToGuidRef(doc.HeaderGuid2);
    HeaderFields header;
    header.StringTableOffset = doc.StringTableOffset;
    for (std::size_t k = 0; k < HeaderRunCount; ++k)
        header.Runs[k] = RunOrNothing(doc, k);
    header.Guid1 = guid1;
    header.Guid2 = guid2;
    header.ClassCount = classCount;
    out.Header(header);

    for (int i = 0; i < classCount; ++i) {
        const TClassHeader& entry = doc.ClassHeaders.at(static_cast<std::size_t>(i));
        const auto classIndex = static_cast<std::size_t>(i);
        out.ClassEntry({entry.LeadWord, entry.NameIndex, entry.BlockSize,
                        RunOrNothing(doc, ClassLeadInRun(classIndex)),
                        doc.ClassProperties.ColCount(i)},
                       entry.EntryOffset);
        // A row still as read whose words are already the written ones is one stretch.
        if (const auto inFile = doc.ClassProperties.RowInFile(i); inFile && inFile->WordsAsWritten)
            out.Records(inFile->Records);
        else
            doc.ClassProperties.ForEachInRow(
                i, [&](const TProperty& property) { out.Property(property, PropertyWord); });
        out.ClassEnd(RunOrNothing(doc, ClassTailRun(classIndex)));
    }

    StringSectionFields strings;
    strings.BeforeStrings = RunOrNothing(doc, FinalRun(static_cast<std::size_t>(classCount)));
    strings.Strings = &doc.StringTable;
    strings.Trailer = RunOrNothing(doc, TrailerRun(static_cast<std::size_t>(classCount)));
    out.StringSection(strings, doc.Image ? doc.Image->StringSectionAt : -1);
    out.Finish();
}

} // namespace

ReadResult ReadTemplate(TemplateDocument& doc, const std::string& path) {
    SilentObserver observer;
    return ReadTemplate(doc, path, observer);
}

ReadResult ReadTemplate(TemplateDocument& doc, const std::string& path, ReadObserver& observer) {
    return ReadTemplate(doc, TemplateImage::OfFile(path), path, observer);
}

ReadResult ReadTemplate(TemplateDocument& doc, std::shared_ptr<TemplateImage> image) {
    SilentObserver observer;
    return ReadTemplate(doc, std::move(image), {}, observer);
}

ReadResult ReadTemplate(TemplateDocument& doc, std::shared_ptr<TemplateImage> image,
                        const std::string& name, ReadObserver& observer) {
    image->Names.clear();
    image->StringSectionAt = -1;
    FieldReader read(image->File());

    // Checks that change nothing.
    if (read.Remaining() < MagicSize || std::memcmp(read.Here(), Magic, MagicSize) != 0)
        return {ReadOutcome::Refused, NotTemplateMessage};
    if (read.Remaining() < RunsStart) return {ReadOutcome::Refused, NoStringSectionMessage};
    const std::int32_t stringTableOffset = LoadI32(read.Here() + StringTableOffsetAt);
    if (stringTableOffset < 0 || stringTableOffset > read.Size() - 4 ||
        LoadU32(read.Here() + stringTableOffset) != StringSectionMarker)
        return {ReadOutcome::Refused, NoStringSectionMessage};
    read.Seek(stringTableOffset + SectionByteInSection);
    read.Need(1, "string section");
    read.Skip(1); // the section byte
    // Checked before the discard, so a damaged string section keeps the open document.
    const std::int32_t stringCount = read.Count("string count", 2);

    // From here on the previous document is gone: what the read gets goes into a fresh one,
    // which replaces it when the read ends, however it ends. What the read has not reached
    // yet stays as it was.
    observer.DocumentDiscarded();
    TemplateDocument fresh;
    // The row being read when the read fails inside it, and its records read so far.
    int filling = -1;
    TList2D::RecordsInFile filled;
    std::int64_t stringsEnd = 0;
    fresh.StringTableOffset = doc.StringTableOffset;
    fresh.HeaderGuid1 = doc.HeaderGuid1;
    fresh.HeaderGuid2 = doc.HeaderGuid2;
    fresh.Image = image;
    // The previous document's memory goes now rather than when the read ends, so that opening
    // a large file over another does not hold both.
    doc = TemplateDocument{};
    try {
        image->StringSectionAt = stringTableOffset;
        image->Names.reserve(static_cast<std::size_t>(stringCount));
        fresh.StringTable.reserve(static_cast<std::size_t>(stringCount));
        for (std::int32_t k = 0; k < stringCount; ++k) {
            const std::int64_t at = read.Position();
            const std::uint16_t length = read.U16("string length");
            if (length > read.Remaining())
                throw DamagedFileError("Damaged template: string length " + Num(length) +
                                       " at offset " + Num(at) + " runs past the end of the file");
            const ByteView text = read.Take(length, "string");
            image->Names.push_back(text);
            fresh.StringTable.emplace_back(text);
        }
        stringsEnd = read.Position();

        read.Seek(RunsStart);
        PutRun(fresh, AfterFixedFieldsRun, read.Run(Run0Size));
        fresh.HeaderGuid1 = GuidRefToText(read.Take(GuidRefSize, "first header reference"));
        PutRun(fresh, AfterGuid1Run, read.Run(Run1Size));
        fresh.HeaderGuid2 = GuidRefToText(read.Take(GuidRefSize, "second header reference"));
        observer.HeaderGuidsRead(fresh.HeaderGuid1, fresh.HeaderGuid2);
        PutRun(fresh, AfterGuid2Run, read.Run(Run2Size));
        const std::int32_t classCount = read.Count("class count", MinClassEntrySize);

        fresh.ClassHeaders.assign(static_cast<std::size_t>(classCount), TClassHeader{});
        // Decoded rows take at most 16 bytes for every 10 bytes of the file; the arena only
        // holds what is touched.
        fresh.ClassProperties.UseArena(static_cast<std::size_t>(read.Remaining()));
        fresh.ClassProperties.SetRowCount(classCount);
        fresh.RawChunks.reserve(RunCountFor(static_cast<std::size_t>(classCount)));

        for (std::int32_t i = 0; i < classCount; ++i) {
            TClassHeader& header = fresh.ClassHeaders[static_cast<std::size_t>(i)];
            const std::int64_t entry = read.Position();
            observer.ClassEntryReached(i);
            header.LeadWord = read.U16("class lead word");
            header.NameIndex = read.U16("class name index");
            if (header.NameIndex >= fresh.StringTable.size())
                throw ListIndexError(header.NameIndex);
            header.EntryOffset = static_cast<std::int32_t>(entry);
            observer.ClassNameRead(fresh.StringTable[header.NameIndex]);

            const std::int64_t blockSizeAt = read.Position();
            header.BlockSize = read.I32("block size");
            const std::int64_t blockEnd = read.Position() + header.BlockSize;
            if (header.BlockSize < 0)
                throw DamagedFileError("Damaged template: block size " + Num(header.BlockSize) +
                                       " at offset " + Num(blockSizeAt) + " is negative");
            if (blockEnd > read.Size())
                throw DamagedFileError("Damaged template: block size " + Num(header.BlockSize) +
                                       " at offset " + Num(blockSizeAt) +
                                       " runs past the end of the file");
            PutRun(fresh, ClassLeadInRun(static_cast<std::size_t>(i)), read.Run(ClassLeadInSize));
            const std::int32_t propertyCount = read.Count("property count", MinPropertySize);
            // The records are checked here and decoded when the row is first asked for. A read
            // that fails inside the row leaves it with the properties read before the damage.
            const char* const file = image->Data.get();
            const std::int64_t fileSize = read.Size();
            const std::int64_t recordsAt = read.Position();
            std::int64_t at = recordsAt;
            bool wordsAsWritten = true;
            filling = i;
            for (std::int32_t j = 0; j < propertyCount; ++j) {
                const char* record = file + at;
                if (fileSize - at >= PropertyHeaderSize) {
                    const std::int32_t size = LoadI32(record + PropertySizeInRecord);
                    if (size >= 0 && size <= fileSize - at - PropertyHeaderSize) {
                        wordsAsWritten &= LoadU16(record + PropertyWordInRecord) == PropertyWord;
                        at += PropertyHeaderSize + size;
                        continue;
                    }
                }
                // The file ends inside the record, or its size is wrong: say which and where.
                filled = {ByteView(file + recordsAt, static_cast<std::size_t>(at - recordsAt)), j,
                          wordsAsWritten};
                read.Seek(at);
                (void)read.U16("property name index");
                (void)read.U16("property type index");
                (void)read.U16("property word");
                (void)read.Count("property size", 1);
            }
            fresh.ClassProperties.SetRowInFile(
                i, file,
                {ByteView(file + recordsAt, static_cast<std::size_t>(at - recordsAt)),
                 propertyCount, wordsAsWritten});
            read.Seek(at);
            filling = -1;

            PutRun(fresh, ClassTailRun(static_cast<std::size_t>(i)),
                   read.Run(blockEnd - read.Position()));
            const std::int64_t markerAt = read.Position();
            if (read.U32("class end marker") != ClassEndMarker) {
                doc = std::move(fresh);
                return {ReadOutcome::Stopped,
                        "The class end marker of class " + Num(i) + " at offset " + Num(markerAt) +
                            " is missing",
                        markerAt};
            }
        }

        // A string section that begins before the classes end lies inside them (or inside the
        // header). Reading such a file is harmless: the final run is then empty. Writing it
        // back is refused (CheckWritable), since the strings would land after the classes while
        // the offset still points inside them.
        PutRun(fresh, FinalRun(static_cast<std::size_t>(classCount)),
               read.Run(stringTableOffset - read.Position()));
        // Nothing interprets what follows the last string, but it is the file's all the same.
        read.Seek(stringsEnd);
        PutRun(fresh, TrailerRun(static_cast<std::size_t>(classCount)), read.Run(read.Remaining()));
    } catch (...) {
        if (filling >= 0) fresh.ClassProperties.SetRowInFile(filling, image->Data.get(), filled);
        doc = std::move(fresh);
        throw;
    }

    fresh.StringTableOffset = stringTableOffset;
    doc = std::move(fresh);
    observer.ReadCompleted(name);
    return {ReadOutcome::Completed, {}, -1};
}

std::int64_t ClassContentSize(const TemplateDocument& doc, int classIndex) {
    const auto index = static_cast<std::size_t>(classIndex);
    std::int64_t records = 0;
    if (const auto inFile = doc.ClassProperties.RowInFile(classIndex))
        records = static_cast<std::int64_t>(inFile->Records.size());
    else
        for (const TProperty& property : doc.ClassProperties.Row(classIndex))
            records += encoded_size::Record(static_cast<std::int64_t>(property.Data().size()));
    return encoded_size::Block(
        static_cast<std::int64_t>(RunOrNothing(doc, ClassLeadInRun(index)).size()), records,
        static_cast<std::int64_t>(RunOrNothing(doc, ClassTailRun(index)).size()));
}

std::int64_t WrittenClassesEnd(const TemplateDocument& doc) {
    auto runSize = [&](std::size_t index) {
        return static_cast<std::int64_t>(RunOrNothing(doc, index).size());
    };
    std::int64_t end = encoded_size::ClassesStart(runSize(AfterFixedFieldsRun) +
                                                  runSize(AfterGuid1Run) + runSize(AfterGuid2Run));
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
        end += encoded_size::ClassEntry(ClassContentSize(doc, i));
    return end;
}

std::string UnwritableReason(const TemplateDocument& doc) {
    const std::pair<const std::string*, const char*> guids[] = {{&doc.HeaderGuid1, "first"},
                                                                {&doc.HeaderGuid2, "second"}};
    for (const auto& [guid, which] : guids)
        if (guid->size() < MinGuidRefTextLength)
            return "the " + std::string(which) + " header reference has " +
                   Num(static_cast<std::int64_t>(guid->size())) + " characters, and at least " +
                   Num(MinGuidRefTextLength) + " are needed";
    for (std::size_t k = 0; k < doc.StringTable.size(); ++k)
        if (static_cast<std::int64_t>(doc.StringTable[k].size()) > MaxStringLength)
            return "string " + Num(static_cast<std::int64_t>(k)) + " is " +
                   Num(static_cast<std::int64_t>(doc.StringTable[k].size())) +
                   " bytes long, and a template holds at most " + Num(MaxStringLength);
    if (static_cast<std::int64_t>(doc.ClassHeaders.size()) != doc.ClassProperties.RowCount())
        return "the document was only partly read";
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i) {
        if (doc.ClassProperties.RowInFile(i)) continue; // as read: sizes checked by the reader
        const auto& row = doc.ClassProperties.Row(i);
        for (std::size_t j = 0; j < row.size(); ++j) {
            const std::int32_t size = row[j].Size();
            const std::size_t held = row[j].Data().size();
            if (size < 0 || static_cast<std::size_t>(size) != held)
                return "property " + Num(static_cast<std::int64_t>(j)) + " of class " + Num(i) +
                       " states " + Num(size) + " bytes but holds " +
                       Num(static_cast<std::int64_t>(held));
        }
    }
    if (const std::int64_t classesEnd = WrittenClassesEnd(doc); doc.StringTableOffset < classesEnd)
        return "the string section at offset " + Num(doc.StringTableOffset) +
               " lies inside the classes, which end at offset " + Num(classesEnd) +
               "; written back, the header would point into them instead of at the strings";
    return {};
}

void CheckWritable(const TemplateDocument& doc) {
    if (const std::string reason = UnwritableReason(doc); !reason.empty())
        throw Refusal("Cannot save: " + reason);
}

void WriteTemplate(const TemplateDocument& doc, const std::string& path) {
    CheckWritable(doc);
    FileWriter out(path);
    WriteDocument(doc, out);
    out.Commit();
}

Bytes WriteTemplateToBytes(const TemplateDocument& doc) {
    CheckWritable(doc);
    FileWriter out = FileWriter::InMemory();
    WriteDocument(doc, out);
    return out.TakeBytes();
}

void WriteTemplateToSink(const TemplateDocument& doc, const std::function<void(ByteView)>& sink) {
    CheckWritable(doc);
    FileWriter out = FileWriter::ToSink(sink);
    WriteDocument(doc, out);
    out.Commit();
}

FixedFieldCursor::FixedFieldCursor(const TemplateDocument& doc) : doc_(doc) {
    if (doc_.Image)
        current_ = FileSpan{HeaderWordAt, HeaderWordAt + 2};
    else
        stage_ = 3;
}

const char* FixedFieldCursor::NextRecordAsRead() {
    if (record_ != nullptr) {
        if (recordsLeft_ == 0) return nullptr;
        const char* record = record_;
        record_ += PropertyHeaderSize + LoadI32(record + PropertySizeInRecord);
        --recordsLeft_;
        return record;
    }
    const auto& row = doc_.ClassProperties.Row(row_);
    while (column_ < row.size()) {
        const TProperty& property = row[column_++];
        if (property.AsRead()) return property.Record();
    }
    return nullptr;
}

void FixedFieldCursor::Advance() {
    current_.reset();
    if (stage_ == 0) stage_ = 1;
    if (stage_ == 1) {
        const char* file = doc_.Image->Data.get();
        while (row_ < doc_.ClassProperties.RowCount()) {
            if (!rowStarted_) {
                rowStarted_ = true;
                column_ = 0;
                const auto inFile = doc_.ClassProperties.RowInFile(row_);
                record_ = inFile ? inFile->Records.data() : nullptr;
                recordsLeft_ = inFile ? inFile->Count : 0;
            }
            if (const char* record = NextRecordAsRead()) {
                const std::int64_t word = (record - file) + PropertyWordInRecord;
                current_ = FileSpan{word, word + 2};
                return;
            }
            ++row_;
            rowStarted_ = false;
        }
        stage_ = 2;
        const std::int64_t section = doc_.Image->StringSectionAt + SectionByteInSection;
        current_ = FileSpan{section, section + 1};
        return;
    }
    stage_ = 3;
}

std::vector<FileSpan> FixedFields(const TemplateDocument& doc) {
    std::vector<FileSpan> spans;
    for (FixedFieldCursor cursor(doc); cursor.Current(); cursor.Advance())
        spans.push_back(*cursor.Current());
    // A string section inside the classes puts the section byte among the words.
    std::sort(spans.begin(), spans.end(),
              [](const FileSpan& a, const FileSpan& b) { return a.Begin < b.Begin; });
    return spans;
}

} // namespace brenvik
