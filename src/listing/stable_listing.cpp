#include "listing/stable_listing.h"

#include "compare/element_path.h"
#include "listing/listing_stretches.h"
#include "values/listing_text.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/little_endian.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "document/text.h"
#include "values/listing_text.h"
#include "values/lookup_files.h"
#include "values/object_array.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brenvik {

std::uint64_t Digest64(ByteView bytes) {
    // FNV-1a taken eight bytes at a step (little-endian words), then the last few bytes one
    // at a time, then the length: a value of megabytes costs a fraction of the byte-wise form.
    constexpr std::uint64_t Prime = 0x100000001b3ull;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; at += 8, left -= 8) {
        hash ^= LoadU32(at) | (std::uint64_t{LoadU32(at + 4)} << 32);
        hash *= Prime;
    }
    for (; left > 0; ++at, --left) {
        hash ^= static_cast<unsigned char>(*at);
        hash *= Prime;
    }
    hash ^= bytes.size();
    hash *= Prime;
    // A word's change moves only its own and higher bits so far: spread it over all of them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

std::string DigestText(std::uint64_t digest) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, digest >>= 4)
        text[static_cast<std::size_t>(i)] = Digits[digest & 0xF];
    return text;
}

namespace {

// Values longer than this are shown by their length and digest instead of all their bytes.
constexpr std::size_t LongestHexValue = 128;
constexpr std::size_t FlushSize = 1 << 20;
constexpr int KindUnknown = -1;
// A quarter of a megabyte of the listing, about: the stretches waiting for their turn stay
// small beside the template.
constexpr std::int64_t PropertiesPerStretch = 4000;
// Arrays inside arrays are listed element by element this deep; a deeper one by its bytes.
constexpr int MaxArrayDepth = MaxNestedArrays;

template <typename Out, typename Number> void AppendNumber(Out& out, Number number) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out += std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// "N bytes, digest X"; only the length for an empty run.
template <typename Out> void AppendRun(Out& out, ByteView run) {
    AppendNumber(out, run.size());
    out += run.size() == 1 ? " byte" : " bytes";
    if (!run.empty()) {
        out += ", digest ";
        out += DigestText(Digest64(run));
    }
}

// A float whose display text names its bits: not a NaN (whose payloads all read "NAN"),
// not a negative zero (which reads "0" like the positive one).
bool FloatShowsItsBytes(ByteView four) {
    const float value = ReadFloat(four);
    return !std::isnan(value) && !(value == 0.0f && std::signbit(value));
}

// The string table as a listing shows it, made once for the listers of every thread.
struct ListedStrings {
    std::vector<std::string> Escaped;
    std::vector<bool> Unique; // no other entry has the same text
};

std::shared_ptr<const ListedStrings> ListStrings(const StringList& strings) {
    auto listed = std::make_shared<ListedStrings>();
    listed->Escaped.reserve(strings.size());
    std::unordered_map<std::string_view, int> uses;
    for (const std::string& text : strings) {
        listed->Escaped.push_back(EscapeText(text));
        ++uses[text];
    }
    listed->Unique.reserve(strings.size());
    for (const std::string& text : strings)
        listed->Unique.push_back(uses[text] == 1);
    return listed;
}

class Lister {
public:
    Lister(const TemplateDocument& doc, const ValueSettings& settings, const ListingSink& sink)
        : doc_(doc), sink_(sink), enumLists_(settings.DataFolders),
          strings_(ListStrings(doc.StringTable)), escaped_(strings_->Escaped),
          unique_(strings_->Unique) {
        context_.StringTable = &doc.StringTable;
        context_.DataFolders = settings.DataFolders;
        // The same text on every machine, whatever the user's locale.
        context_.DecimalSeparator = '.';
        context_.EnumLists = &enumLists_;
        const StringList& strings = doc.StringTable;
        // One slot per entry, and one that every index past the table shares.
        const std::size_t slots = strings.size() + 1;
        kinds_.assign(slots, KindUnknown);
        seenNames_.assign(slots, 0);
        names_.resize(slots);
        types_.resize(slots);
        pathNames_.resize(slots);
    }

    void Header() {
        Line("GUID1: ", EscapeText(doc_.HeaderGuid1));
        Line("GUID2: ", EscapeText(doc_.HeaderGuid2));
        static constexpr std::array<const char*, layout::HeaderRunCount> Names = {
            "header run 1: ", "header run 2: ", "header run 3: "};
        for (std::size_t run = 0; run < layout::HeaderRunCount; ++run)
            if (run < doc_.RawChunks.size()) {
                out_ += Names[run];
                AppendRun(out_, doc_.RawChunks[run]);
                out_ += '\n';
            }
    }

    // Lists the classes, a stretch of them at a time on each core.
    void Classes(int classesRead, const ListingPlan& plan) {
        out_ += "classes: ";
        AppendNumber(out_, doc_.ClassProperties.RowCount());
        out_ += '\n';
        const int count = std::min(classesRead, doc_.ClassProperties.RowCount());
        const std::vector<std::uint32_t> ordinals = ClassOrdinals(count);
        Finish();
        // Each thread has a lister of its own: the caches of texts are per thread.
        std::vector<std::unique_ptr<Lister>> others;
        ListStretchesInOrder(
            doc_, 0, count,
            [&](unsigned thread) -> StretchFormatter {
                Lister* lister = this;
                if (thread > 0) lister = others.emplace_back(std::make_unique<Lister>(*this)).get();
                return [lister, &ordinals](int first, int last, ListingText& out) {
                    std::swap(lister->out_, out);
                    lister->ListClasses(first, last, ordinals);
                    std::swap(lister->out_, out);
                };
            },
            sink_, plan.Or(PropertiesPerStretch));
    }

    void Strings(bool complete) {
        const std::size_t runs = layout::FinalRun(doc_.ClassHeaders.size());
        if (complete && runs < doc_.RawChunks.size()) {
            out_ += "after the classes: ";
            AppendRun(out_, doc_.RawChunks[runs]);
            out_ += '\n';
        }
        out_ += "strings: ";
        AppendNumber(out_, escaped_.size());
        out_ += '\n';
        for (std::size_t i = 0; i < escaped_.size(); ++i) {
            out_ += "string ";
            AppendNumber(out_, i);
            out_ += ": ";
            out_ += escaped_[i];
            out_ += '\n';
            MaybeFlush();
        }
        if (complete) {
            out_ += "after the strings: ";
            const std::size_t trailer = layout::TrailerRun(doc_.ClassHeaders.size());
            AppendRun(out_, trailer < doc_.RawChunks.size() ? doc_.RawChunks[trailer] : ByteView());
            out_ += '\n';
        }
    }

    void Note(std::string_view text) { Line("note: ", text); }

    void Finish() {
        if (!out_.Empty()) sink_(out_.View());
        out_.Clear();
    }

private:
    void Line(std::string_view label, std::string_view text) {
        out_ += label;
        out_ += text;
        out_ += '\n';
    }

    void MaybeFlush() {
        if (out_.Size() >= FlushSize) {
            sink_(out_.View());
            out_.Clear();
        }
    }

    // A name from the string table; with "@index" where its text does not single the entry
    // out (another entry has the same text, or the index is past the table).
    void AppendName(std::string& out, std::uint16_t index) const {
        if (index < escaped_.size()) {
            out += escaped_[index];
            if (unique_[index]) return;
        }
        out += '@';
        AppendNumber(out, index);
    }

    // The n of "NAME#n" of each class: the n-th class of that name.
    std::vector<std::uint32_t> ClassOrdinals(int count) const {
        std::vector<std::uint32_t> ordinals(static_cast<std::size_t>(count));
        std::vector<std::uint32_t> seen(escaped_.size() + 1, 0);
        for (int i = 0; i < count; ++i)
            ordinals[static_cast<std::size_t>(i)] =
                ++seen[Slot(doc_.ClassHeaders[static_cast<std::size_t>(i)].NameIndex)];
        return ordinals;
    }

    void ListClasses(int first, int last, const std::vector<std::uint32_t>& ordinals) {
        std::string& name = className_;
        for (int i = first; i < last; ++i) {
            const TClassHeader& header = doc_.ClassHeaders[static_cast<std::size_t>(i)];
            name = NameText(header.NameIndex);
            name += '#';
            AppendNumber(name, ordinals[static_cast<std::size_t>(i)]);
            ClassLine(i, name, header);
            name += " / ";
            Properties(i, name);
        }
    }

    // Indices past the table share the last slot.
    [[nodiscard]] std::size_t Slot(std::uint16_t index) const {
        return std::min<std::size_t>(index, escaped_.size());
    }

    // AppendName of index, made once per index.
    const std::string& NameText(std::uint16_t index) {
        std::string& text = index < escaped_.size() ? names_[index] : scratch_;
        if (index >= escaped_.size()) text.clear();
        if (text.empty())
            AppendName(text, index); // never empty once made ("@N" at least
                                     // for an empty entry that is not unique)
        return text;
    }
    // ": TYPE = " for a type index, made once per index.
    const std::string& TypeText(std::uint16_t index) {
        std::string& text = index < escaped_.size() ? types_[index] : scratch_;
        if (index >= escaped_.size()) text.clear();
        if (text.empty()) {
            text = ": ";
            AppendName(text, index);
            text += " = ";
        }
        return text;
    }

    void ClassLine(int i, const std::string& className, const TClassHeader& header) {
        out_ += className;
        out_ += ": lead word ";
        AppendNumber(out_, header.LeadWord);
        const std::size_t leadIn = layout::ClassLeadInRun(static_cast<std::size_t>(i));
        if (leadIn < doc_.RawChunks.size()) {
            out_ += ", lead-in: ";
            AppendRun(out_, doc_.RawChunks[leadIn]);
        }
        out_ += ", properties: ";
        AppendNumber(out_, doc_.ClassProperties.ColCount(i));
        if (leadIn + 1 < doc_.RawChunks.size()) {
            out_ += ", tail: ";
            AppendRun(out_, doc_.RawChunks[leadIn + 1]);
            // Only a block size the content does not account for tells anything.
            if (header.BlockSize != ClassContentSize(doc_, i)) {
                out_ += ", block size ";
                AppendNumber(out_, header.BlockSize);
            }
        }
        out_ += '\n';
    }

    void Properties(int i, const std::string& prefix) {
        touched_.clear();
        doc_.ClassProperties.ForEachInRow(i, [&](const TProperty& property) {
            const std::uint16_t name = property.NameIndex();
            const std::size_t slot = Slot(name);
            if (seenNames_[slot]++ == 0) touched_.push_back(slot);
            out_ += prefix;
            out_ += NameText(name);
            // A name repeated within its class: the second and later get their number.
            if (seenNames_[slot] > 1) {
                out_ += '#';
                AppendNumber(out_, seenNames_[slot]);
            }
            const std::uint16_t type = property.TypeIndex();
            if (KindOf(type) == ValueKind::ObjectArray)
                if (const auto view = TryDecodeObjectArrayView(property.Data())) {
                    std::string path = prefix;
                    path += NameText(name);
                    if (seenNames_[slot] > 1) {
                        path += '#';
                        AppendNumber(path, seenNames_[slot]);
                    }
                    ArrayLines(path, type, *view, 0);
                    return;
                }
            out_ += TypeText(type);
            AppendValue(type, property.Data());
            out_ += '\n';
        });
        for (const std::size_t slot : touched_)
            seenNames_[slot] = 0;
    }

    // An object array that decodes, its path written: "PATH: TYPE = Array[N]" with the active
    // flag where it is not 1 and the bytes after the elements where there are any; then per
    // element "PATH[e]: element <HEADER>, N properties" with the trailer where it is not 201 and
    // the records' words where one is not 30, and its properties as "PATH[e].NAME: TYPE =
    // VALUE", arrays among them listed the same way. Every byte of the value shows in them.
    void ArrayLines(const std::string& path, std::uint16_t type, const ObjectArrayView& view,
                    int depth) {
        out_ += TypeText(type);
        out_ += "Array[";
        AppendNumber(out_, view.Elements.size());
        out_ += ']';
        if (view.ActiveFlag != 1) {
            out_ += ", active flag ";
            AppendNumber(out_, view.ActiveFlag);
        }
        if (!view.AfterElements().empty()) {
            out_ += ", after the elements: ";
            AppendRun(out_, view.AfterElements());
        }
        out_ += '\n';
        std::string elementPath;
        for (std::size_t e = 0; e < view.Elements.size(); ++e) {
            const ArrayElementView& element = view.Elements[e];
            elementPath = path;
            elementPath += '[';
            AppendNumber(elementPath, e);
            elementPath += ']';
            ElementLine(elementPath, element);
            for (std::size_t p = 0; p < element.Properties.size(); ++p) {
                const ArrayPropertyView& property = element.Properties[p];
                namePart_.clear();
                AppendElementName(namePart_, element, p);
                out_ += elementPath;
                out_ += '.';
                out_ += namePart_;
                const std::uint16_t propertyType = property.TypeIndex();
                if (KindOf(propertyType) == ValueKind::ObjectArray && depth + 1 < MaxArrayDepth)
                    if (const auto inner = TryDecodeObjectArrayView(property.Value())) {
                        ArrayLines(elementPath + '.' + namePart_, propertyType, *inner, depth + 1);
                        continue;
                    }
                out_ += TypeText(propertyType);
                AppendValue(propertyType, property.Value());
                out_ += '\n';
            }
        }
    }

    void ElementLine(const std::string& path, const ArrayElementView& element) {
        out_ += path;
        out_ += ": element ";
        AppendBytes(element.Header);
        out_ += ", ";
        AppendNumber(out_, element.Properties.size());
        out_ += element.Properties.size() == 1 ? " property" : " properties";
        if (element.TrailerWord() != ElementTrailerWord) {
            out_ += ", trailer ";
            AppendNumber(out_, element.TrailerWord());
        }
        const bool usualWords =
            std::all_of(element.Properties.begin(), element.Properties.end(),
                        [](const ArrayPropertyView& p) { return p.Word() == ElementPropertyWord; });
        if (!usualWords) {
            out_ += ", words";
            for (const ArrayPropertyView& property : element.Properties) {
                out_ += ' ';
                AppendNumber(out_, property.Word());
            }
        }
        out_ += '\n';
    }

    // The name part of an element property's path (see element_path.h), with "@index" where
    // its text does not single the entry out.
    void AppendElementName(std::string& out, const ArrayElementView& element, std::size_t p) {
        const std::uint16_t index = element.Properties[p].NameIndex();
        if (index >= escaped_.size()) {
            out += '#';
            AppendNumber(out, index);
            return;
        }
        std::string& text = pathNames_[index];
        if (text.empty()) {
            text = PathName(doc_.StringTable[index]);
            if (!unique_[index]) {
                text += '@';
                AppendNumber(text, index);
            }
            text += '\0'; // made, even for an empty name
        }
        out.append(text, 0, text.size() - 1);
        std::size_t uses = 1;
        for (std::size_t k = 0; k < p; ++k) {
            const std::uint16_t other = element.Properties[k].NameIndex();
            if (other < escaped_.size() &&
                (other == index || SameText(doc_.StringTable[other], doc_.StringTable[index])))
                ++uses;
        }
        if (uses > 1) {
            out += '#';
            AppendNumber(out, uses);
        }
    }

    ValueKind KindOf(std::uint16_t typeIndex) {
        int& kind = kinds_[Slot(typeIndex)];
        if (kind == KindUnknown) kind = static_cast<int>(KindOfType(doc_.ReadName(typeIndex)));
        return static_cast<ValueKind>(kind);
    }

    void AppendBytes(ByteView data) {
        if (data.size() <= LongestHexValue) {
            static constexpr char Digits[] = "0123456789ABCDEF";
            char* to = out_.Room(2 * data.size() + 2);
            *to++ = '<';
            for (const char c : data) {
                const auto byte = static_cast<unsigned char>(c);
                *to++ = Digits[byte >> 4];
                *to++ = Digits[byte & 0xF];
            }
            *to++ = '>';
            out_.Commit(to);
            return;
        }
        out_ += '<';
        AppendRun(out_, data);
        out_ += '>';
    }

    // The display text, followed by the bytes wherever the text does not determine them.
    void AppendValue(std::uint16_t typeIndex, ByteView data) {
        const ValueKind kind = KindOf(typeIndex);
        switch (kind) {
        case ValueKind::Int:
            if (data.size() == 4) return AppendNumber(out_, ReadI32(data));
            break;
        case ValueKind::Long:
            if (data.size() == 4) return AppendNumber(out_, ReadU32(data));
            break;
        case ValueKind::Float:
            if (data.size() == 4 && FloatShowsItsBytes(data)) {
                out_.Commit(WriteFloatText(out_.Room(FloatTextRoom), ReadFloat(data), '.'));
                return;
            }
            break;
        case ValueKind::Bool:
            if (data.size() == 1 && static_cast<unsigned char>(data[0]) <= 1) {
                out_ += data[0] != '\0' ? "true" : "false";
                return;
            }
            break;
        case ValueKind::StringRef:
        case ValueKind::UncheckedStringRef:
            if (data.size() == 2) {
                const std::uint16_t index = ReadU16(data);
                if (index < escaped_.size() && unique_[index]) {
                    out_ += escaped_[index];
                    return;
                }
            }
            break;
        case ValueKind::Vector:
            if (data.size() == 12 && FloatShowsItsBytes(data.substr(0, 4)) &&
                FloatShowsItsBytes(data.substr(4, 4)) && FloatShowsItsBytes(data.substr(8, 4))) {
                out_ += FormatValue(doc_.ReadName(typeIndex), data, context_);
                return;
            }
            break;
        case ValueKind::Range:
            if (data.size() == 8 && FloatShowsItsBytes(data.substr(0, 4)) &&
                FloatShowsItsBytes(data.substr(4, 4))) {
                out_ += FormatValue(doc_.ReadName(typeIndex), data, context_);
                return;
            }
            break;
        case ValueKind::Enum:
            // As value entry writes it: C9 00 and the number, which the text (the number, or
            // the list line that begins with it) tells.
            if (data.size() == 6 && data.substr(0, 2) == ByteView("\xC9\x00", 2)) {
                const std::uint64_t key =
                    (std::uint64_t{typeIndex} << 32) | ReadU32(data.substr(2));
                auto found = enumTexts_.find(key);
                if (found == enumTexts_.end())
                    found = enumTexts_.emplace(key, EscapeText(DisplayText(typeIndex, data))).first;
                out_ += found->second;
                return;
            }
            break;
        case ValueKind::EntityRef:
            // As the entity dialog writes it: lead word 1, then the flag alone (inactive) or
            // the flag and the reference (active).
            if ((data.size() == 3 && data == ByteView("\x01\x00\x00", 3)) ||
                (data.size() == 23 && data.substr(0, 3) == ByteView("\x01\x00\x01", 3))) {
                if (data.size() == 23) out_ += GuidRefToText(data.substr(3));
                return;
            }
            break;
        case ValueKind::ScriptProxy:
            // Lead word 1, flag 1 and a reference to a text no other entry holds.
            if (data.size() == 5 && data.substr(0, 3) == ByteView("\x01\x00\x01", 3)) {
                const std::uint16_t index = ReadU16(data.substr(3));
                if (index < escaped_.size() && unique_[index]) {
                    out_ += escaped_[index];
                    return;
                }
            }
            break;
        case ValueKind::Other:
            return AppendBytes(data);
        case ValueKind::ObjectArray:
            // The text is only the element count.
            break;
        }
        out_ += EscapeText(DisplayText(typeIndex, data));
        out_ += ' ';
        AppendBytes(data);
    }

    // A list file that cannot be read leaves the value shown without it, not the listing
    // stopped.
    std::string DisplayText(std::uint16_t typeIndex, ByteView data) {
        context_.EnumLists = &enumLists_; // this worker's own (a copy points at the first's)
        try {
            return FormatValue(doc_.ReadName(typeIndex), data, context_);
        } catch (const Error&) {
            ValueContext plain = context_;
            plain.EnumLists = nullptr;
            plain.DataFolders = DataSearchPath();
            return FormatValue(doc_.ReadName(typeIndex), data, plain);
        }
    }

    const TemplateDocument& doc_;
    const ListingSink& sink_;
    EnumListCache enumLists_;
    ValueContext context_;
    // The string table, escaped for a listing, and whether no other entry has the same text:
    // shared by the copies of a lister.
    std::shared_ptr<const ListedStrings> strings_;
    const std::vector<std::string>& escaped_;
    const std::vector<bool>& unique_;
    // Per string-table slot (see Slot): the ValueKind of a type (KindUnknown until asked), the
    // uses of a property name in the class being listed, the texts of a name and a type.
    std::vector<int> kinds_;
    std::vector<std::uint32_t> seenNames_;
    std::string scratch_;   // the text of a name past the table
    std::string className_; // "NAME#n / " of the class being listed
    std::vector<std::size_t> touched_;
    std::vector<std::string> names_;
    std::vector<std::string> types_;
    std::vector<std::string> pathNames_; // an element property's name part, ended by a NUL
    std::string namePart_;               // the one being listed
    // Enum texts by type index and number: a list is searched once per value it shows.
    std::unordered_map<std::uint64_t, std::string> enumTexts_;
    ListingText out_;
};

class ProgressObserver : public ReadObserver {
public:
    void DocumentDiscarded() override { discarded = true; }
    void ClassNameRead(const std::string&) override { ++classesRead; }

    bool discarded = false; // the header checks passed
    int classesRead = 0;
};

void WholeFileNote(Lister& lister, ByteView bytes) {
    std::string text = "file: ";
    AppendRun(text, bytes);
    lister.Note(text);
}

// Lists image (nullptr when the file could not be read, failure saying why).
void ListImage(std::shared_ptr<TemplateImage> image, std::string failure,
               const ValueSettings& settings, const ListingSink& sink, const ListingPlan& plan) {
    TemplateDocument doc;
    ProgressObserver observer;
    ReadResult result;
    if (image) {
        try {
            result = ReadTemplate(doc, image, {}, observer);
        } catch (const std::exception& error) { // whatever stops the read, git must go on
            failure = MessageText(error);
            result.Outcome = ReadOutcome::Stopped;
            result.Message = failure;
        }
    }
    Lister lister(doc, settings, sink);
    if (!image) {
        lister.Note("cannot read the file: " + failure);
        lister.Finish();
        return;
    }
    if (result.Outcome == ReadOutcome::Refused || !observer.discarded) {
        lister.Note(failure.empty() ? "not a template: " + EscapeText(result.Message)
                                    : "cannot read the file: " + failure);
        if (failure.empty()) WholeFileNote(lister, image->File());
        lister.Finish();
        return;
    }
    const bool complete = result.Outcome == ReadOutcome::Completed;
    lister.Header();
    lister.Classes(complete ? doc.ClassProperties.RowCount() : observer.classesRead, plan);
    lister.Strings(complete);
    if (!complete) {
        lister.Note("the read stopped: " +
                    (failure.empty() ? EscapeText(result.Message) : failure));
        WholeFileNote(lister, image->File());
    }
    lister.Finish();
}

} // namespace

void WriteStableListingOfFile(const std::string& path, const ValueSettings& settings,
                              const ListingSink& sink, const ListingPlan& plan) {
    std::shared_ptr<TemplateImage> image;
    std::string failure;
    try {
        image = TemplateImage::OfFile(path);
    } catch (const std::exception& error) {
        failure = MessageText(error);
    }
    ListImage(std::move(image), std::move(failure), settings, sink, plan);
}

void WriteStableListing(ByteView file, const ValueSettings& settings, const ListingSink& sink,
                        const ListingPlan& plan) {
    ListImage(TemplateImage::OfBytes(file), {}, settings, sink, plan);
}

} // namespace brenvik
