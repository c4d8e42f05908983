#include "template_file.h"

#include "codecs.h"
#include "errors.h"
#include "file_io.h"

#include <cstring>

namespace brenvik {

namespace {

constexpr std::uint32_t StringSectionMarker = 0xDEADBEEF;
constexpr std::uint32_t ClassEndMarker = 0xDEADC0DE;
constexpr std::int64_t RunsStart = 14;
constexpr std::int64_t MaxStringLength = 65535;
// The fewest bytes a class entry or a property record can occupy: they bound the counts
// that a file of a given size can hold.
constexpr std::int64_t MinClassEntrySize = 2 + 2 + 4 + 21 + 4 + 4;
constexpr std::int64_t MinPropertySize = 10;

std::string Num(std::int64_t value) {
    return std::to_string(value);
}

// Reads the fields of a template, turning every way the file can be too short or hold an
// impossible number into a DamagedFileError that says what and where.
class FieldReader {
public:
    explicit FieldReader(FileReader& file) : file_(file) {}

    void Need(std::int64_t count, const char* what) {
        if (file_.Remaining() < count)
            throw DamagedFileError("Damaged template: the file ends inside the " +
                                   std::string(what) + " at offset " + Num(file_.Position()));
    }

    std::uint16_t U16(const char* what) {
        char bytes[2];
        if (!file_.ReadExact(bytes, 2)) Ends(what);
        return ReadU16(ByteView(bytes, 2));
    }

    std::uint32_t U32(const char* what) {
        char bytes[4];
        if (!file_.ReadExact(bytes, 4)) Ends(what);
        return ReadU32(ByteView(bytes, 4));
    }

    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }

    // A count or size field whose items need at least unit bytes each.
    std::int32_t Count(const char* what, std::int64_t unit) {
        const std::int64_t at = file_.Position();
        const std::int32_t value = I32(what);
        if (value < 0)
            throw DamagedFileError("Damaged template: " + std::string(what) + " " + Num(value) +
                                   " at offset " + Num(at) + " is negative");
        if (static_cast<std::int64_t>(value) * unit > file_.Remaining())
            throw DamagedFileError("Damaged template: " + std::string(what) + " " + Num(value) +
                                   " at offset " + Num(at) + " runs past the end of the file");
        return value;
    }

    Bytes Take(std::int64_t count, const char* what) {
        Need(count, what);
        return file_.ReadBytes(count);
    }

private:
    [[noreturn]] void Ends(const char* what) {
        throw DamagedFileError("Damaged template: the file ends inside the " + std::string(what) +
                               " at offset " + Num(file_.Position()));
    }
    FileReader& file_;
};

class SilentObserver : public ReadObserver {};

void WriteDocument(TemplateDocument& doc, FileWriter& out) {
    doc.ChunkCursor = 0;
    out.Write("GENOMFLE");
    out.WriteU16(1);
    out.WriteI32(doc.StringTableOffset);
    doc.WriteRawChunk(out);
    out.Write(TextToGuidRef(doc.HeaderGuid1));
    doc.WriteRawChunk(out);
    out.Write(TextToGuidRef(doc.HeaderGuid2));
    doc.WriteRawChunk(out);

    const int classCount = doc.ClassProperties.RowCount();
    out.WriteI32(classCount);
    for (int i = 0; i < classCount; ++i) {
        const TClassHeader& header = doc.ClassHeaders.at(static_cast<std::size_t>(i));
        out.WriteU16(header.LeadWord);
        out.WriteU16(header.NameIndex);
        out.WriteI32(header.BlockSize);
        doc.WriteRawChunk(out);
        const auto& row = doc.ClassProperties.Row(i);
        out.WriteI32(static_cast<std::int32_t>(row.size()));
        for (const TProperty& property : row) {
            out.WriteU16(property.NameIndex);
            out.WriteU16(property.TypeIndex);
            out.WriteU16(30);
            out.WriteI32(property.Size);
            out.Write(property.Data);
        }
        doc.WriteRawChunk(out);
        out.WriteU32(ClassEndMarker);
    }
    doc.WriteRawChunk(out);

    out.WriteU32(StringSectionMarker);
    out.WriteU8(1);
    out.WriteI32(static_cast<std::int32_t>(doc.StringTable.size()));
    for (const std::string& text : doc.StringTable) {
        out.WriteU16(static_cast<std::uint16_t>(text.size()));
        out.Write(text);
    }
}

} // namespace

ReadResult ReadTemplate(TemplateDocument& doc, const std::string& path) {
    SilentObserver observer;
    return ReadTemplate(doc, path, observer);
}

ReadResult ReadTemplate(TemplateDocument& doc, const std::string& path, ReadObserver& observer) {
    FileReader file(path);
    FieldReader read(file);

    // Checks that change nothing.
    char magic[8];
    if (!file.ReadExact(magic, 8) || std::memcmp(magic, "GENOMFLE", 8) != 0)
        return {ReadOutcome::Refused, NotTemplateMessage};
    char fixed[6];
    if (!file.ReadExact(fixed, 6)) return {ReadOutcome::Refused, NoStringSectionMessage};
    const std::int32_t stringTableOffset = ReadI32(ByteView(fixed + 2, 4));
    if (stringTableOffset < 0) return {ReadOutcome::Refused, NoStringSectionMessage};
    file.Seek(stringTableOffset);
    char marker[4];
    if (!file.ReadExact(marker, 4) || ReadU32(ByteView(marker, 4)) != StringSectionMarker)
        return {ReadOutcome::Refused, NoStringSectionMessage};
    read.Need(1, "string section");
    file.Seek(file.Position() + 1); // the section byte
    // Checked before the discard, so a damaged string section keeps the open document.
    const std::int32_t stringCount = read.Count("string count", 2);

    // From here on the previous document is gone.
    observer.DocumentDiscarded();
    doc.CurrentClass = -1;
    doc.StringTable.clear();
    doc.RawChunks.clear();
    doc.ChunkCursor = 0;

    doc.StringTable.reserve(static_cast<std::size_t>(stringCount));
    // One shared copy of each string for the names and type names of all properties.
    std::vector<SharedText> shared;
    shared.reserve(static_cast<std::size_t>(stringCount));
    for (std::int32_t k = 0; k < stringCount; ++k) {
        const std::int64_t at = file.Position();
        const std::uint16_t length = read.U16("string length");
        if (length > file.Remaining())
            throw DamagedFileError("Damaged template: string length " + Num(length) +
                                   " at offset " + Num(at) + " runs past the end of the file");
        doc.StringTable.push_back(file.ReadBytes(length));
        shared.emplace_back(doc.StringTable.back());
    }
    auto sharedOrEmpty = [&](std::uint16_t index) {
        return index < shared.size() ? shared[index] : SharedText();
    };

    file.Seek(RunsStart);
    doc.ReadRawChunk(file, 16);
    doc.HeaderGuid1 = GuidRefToText(read.Take(GuidRefSize, "first header reference"));
    doc.ReadRawChunk(file, 68);
    doc.HeaderGuid2 = GuidRefToText(read.Take(GuidRefSize, "second header reference"));
    observer.HeaderGuidsRead(doc.HeaderGuid1, doc.HeaderGuid2);
    doc.ReadRawChunk(file, 62);
    const std::int32_t classCount = read.Count("class count", MinClassEntrySize);

    doc.ClassHeaders.assign(static_cast<std::size_t>(classCount), TClassHeader{});
    doc.ClassProperties.Clear();
    doc.ClassProperties.SetRowCount(classCount);

    for (std::int32_t i = 0; i < classCount; ++i) {
        TClassHeader& header = doc.ClassHeaders[static_cast<std::size_t>(i)];
        header.LeadWord = read.U16("class lead word");
        header.NameIndex = read.U16("class name index");
        if (header.NameIndex >= doc.StringTable.size()) throw ListIndexError(header.NameIndex);
        observer.ClassNameRead(doc.StringTable[header.NameIndex]);

        const std::int64_t blockSizeAt = file.Position();
        header.BlockSize = read.I32("block size");
        const std::int64_t blockEnd = file.Position() + header.BlockSize;
        if (header.BlockSize < 0)
            throw DamagedFileError("Damaged template: block size " + Num(header.BlockSize) +
                                   " at offset " + Num(blockSizeAt) + " is negative");
        if (blockEnd > file.Size())
            throw DamagedFileError("Damaged template: block size " + Num(header.BlockSize) +
                                   " at offset " + Num(blockSizeAt) +
                                   " runs past the end of the file");
        doc.ReadRawChunk(file, 21);
        const std::int32_t propertyCount = read.Count("property count", MinPropertySize);
        doc.ClassProperties.SetColCount(i, propertyCount);

        for (TProperty& property : doc.ClassProperties.Row(i)) {
            property.NameIndex = read.U16("property name index");
            property.Name = sharedOrEmpty(property.NameIndex);
            property.TypeIndex = read.U16("property type index");
            property.TypeName = sharedOrEmpty(property.TypeIndex);
            (void)read.U16("property word");
            property.Size = read.Count("property size", 1);
            property.Offset = static_cast<std::int32_t>(file.Position());
            property.Data = file.ReadBytes(property.Size);
        }

        doc.ReadRawChunk(file, blockEnd - file.Position());
        const std::int64_t markerAt = file.Position();
        if (read.U32("class end marker") != ClassEndMarker) {
            file.Close();
            return {ReadOutcome::Stopped,
                    "The class end marker of class " + Num(i) + " at offset " + Num(markerAt) +
                        " is missing",
                    markerAt};
        }
    }

    // A string section that begins before the classes end lies inside them (or inside the
    // header). Reading such a file is harmless: the final run is then empty. Writing it back
    // is refused (CheckWritable), since the strings would land after the classes while the
    // offset still points inside them.
    doc.ReadRawChunk(file, stringTableOffset - file.Position());
    file.Close();

    doc.FileName = path;
    doc.CurrentClass = -1;
    doc.StringTableOffset = stringTableOffset;
    observer.ReadCompleted(path);
    return {ReadOutcome::Completed, {}, -1};
}

std::int64_t WrittenClassesEnd(const TemplateDocument& doc) {
    // The writer's walk through the runs, counting instead of writing.
    std::size_t run = 0;
    auto nextRun = [&]() -> std::int64_t {
        const std::size_t index = run++;
        return index < doc.RawChunks.size() ? static_cast<std::int64_t>(doc.RawChunks[index].size())
                                            : 0;
    };
    std::int64_t end = RunsStart;
    end += nextRun() + static_cast<std::int64_t>(GuidRefSize);
    end += nextRun() + static_cast<std::int64_t>(GuidRefSize);
    end += nextRun() + 4; // run 2, the class count
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i) {
        end += 2 + 2 + 4 + nextRun() + 4; // lead word, name index, block size, lead-in, count
        for (const TProperty& property : doc.ClassProperties.Row(i))
            end += 10 + static_cast<std::int64_t>(property.Data.size());
        end += nextRun() + 4; // tail, end marker
    }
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
        const auto& row = doc.ClassProperties.Row(i);
        for (std::size_t j = 0; j < row.size(); ++j)
            if (static_cast<std::size_t>(row[j].Size) != row[j].Data.size() || row[j].Size < 0)
                return "property " + Num(static_cast<std::int64_t>(j)) + " of class " + Num(i) +
                       " states " + Num(row[j].Size) + " bytes but holds " +
                       Num(static_cast<std::int64_t>(row[j].Data.size()));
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

void WriteTemplate(TemplateDocument& doc) {
    WriteTemplateTo(doc, doc.FileName);
}

void WriteTemplateTo(TemplateDocument& doc, const std::string& path) {
    CheckWritable(doc);
    FileWriter out(path);
    WriteDocument(doc, out);
    out.Commit();
}

Bytes WriteTemplateToBytes(TemplateDocument& doc) {
    CheckWritable(doc);
    FileWriter out = FileWriter::InMemory();
    WriteDocument(doc, out);
    return out.TakeBytes();
}

} // namespace brenvik
