#include "dump_listing.h"

#include "tool.h"

#include "document/codecs.h"
#include "document/text.h"
#include "values/lookup_files.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace brenvik::cli {

namespace {

// A quarter of a megabyte of either form, about: the stretches waiting for their turn stay
// small beside the template.
constexpr std::int64_t TextPropertiesPerStretch = 5000;
constexpr std::int64_t JsonPropertiesPerStretch = 1500;

template <typename Number> void AppendNumber(ListingText& out, Number number) {
    char* to = out.Room(24);
    out.Commit(std::to_chars(to, to + 24, number).ptr);
}

// A UTF-8 text as a JSON string, as WriteJsonString writes it.
void AppendJson(ListingText& out, std::string_view utf8) {
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
        out += '"';
        out += utf8;
        out += '"';
    } else {
        out += JsonString(utf8);
    }
}

// What JSON makes of a single-byte text between its quotes. JSON escapes a character at a
// time, so the texts of a key's parts put together are the text of the key.
std::string JsonInside(std::string_view bytes) {
    ListingText quoted;
    AppendJson(quoted, Cp1252ToUtf8(bytes));
    const std::string_view text = quoted.View();
    return std::string(text.substr(1, text.size() - 2));
}

// A decimal separator that needs no escape in either form and is its own UTF-8: numbers are
// then written as they are formatted.
bool PlainSeparator(char separator) {
    return separator >= 0x20 && separator < 0x7F && separator != '\\' && separator != '"';
}

// The names as read and the strings of the table, escaped for the form (inside the quotes
// for JSON), each with a last slot that every index past its table shares: made once for the
// listers of every thread.
struct DumpTexts {
    std::vector<std::string> ReadNames, Strings;

    DumpTexts(const TemplateDocument& doc, DumpForm form) {
        auto escaped = [form](std::string_view text) {
            return form == DumpForm::Text ? EscapeText(text) : JsonInside(text);
        };
        // What a 16-bit index can reach.
        constexpr std::size_t Reach = std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1;
        const std::size_t names = doc.Image ? doc.Image->Names.size() : doc.StringTable.size();
        for (std::size_t k = 0; k < std::min(names, Reach); ++k)
            ReadNames.push_back(escaped(doc.ReadName(static_cast<std::uint16_t>(k))));
        ReadNames.emplace_back();
        for (std::size_t k = 0; k < std::min(doc.StringTable.size(), Reach); ++k)
            Strings.push_back(escaped(doc.StringTable[k]));
        Strings.emplace_back();
    }
};

// The classes of one thread's stretches, with caches of its own.
class DumpLister {
public:
    DumpLister(const TemplateDocument& doc, const ValueContext& context, DumpForm form, int first,
               const DumpTexts& texts)
        : doc_(doc), context_(context), enumLists_(context.DataFolders), form_(form), first_(first),
          plainSeparator_(PlainSeparator(context.DecimalSeparator)), texts_(texts) {
        context_.EnumLists = &enumLists_;
        kinds_.fill(KindUnknown);
    }

    void Classes(int first, int last, ListingText& out) {
        for (int i = first; i < last; ++i)
            if (form_ == DumpForm::Text)
                TextClass(out, i);
            else
                JsonClass(out, i);
    }

private:
    static constexpr std::int8_t KindUnknown = -1;

    void TextClass(ListingText& out, int i) {
        out += '[';
        AppendNumber(out, i);
        out += "] ";
        out += EscapeText(ClassName(i));
        out += '\n';
        doc_.ClassProperties.ForEachInRow(i, [&](const TProperty& p) {
            out += ReadNameText(p.NameIndex());
            out += ": ";
            out += ReadNameText(p.TypeIndex());
            AppendOffset(out, p.Offset());
            out += '\t';
            TextValue(out, p);
            out += '\n';
        });
    }

    void JsonClass(ListingText& out, int i) {
        const TClassHeader& header = doc_.ClassHeaders[static_cast<std::size_t>(i)];
        out += i > first_ ? ",\n    " : "\n    ";
        out += "{\"index\": ";
        AppendNumber(out, i);
        out += ", \"name\": ";
        AppendJson(out, Cp1252ToUtf8(ClassName(i)));
        out += ", \"leadWord\": ";
        AppendNumber(out, header.LeadWord);
        out += ", \"blockSize\": ";
        AppendNumber(out, header.BlockSize);
        out += ", \"properties\": [";
        int j = 0;
        doc_.ClassProperties.ForEachInRow(i, [&](const TProperty& p) {
            out += j++ ? ",\n      {\"key\": \"" : "\n      {\"key\": \"";
            const std::string& name = ReadNameText(p.NameIndex());
            const std::string& type = ReadNameText(p.TypeIndex());
            out += name;
            out += ": ";
            out += type;
            AppendOffset(out, p.Offset());
            out += "\", \"name\": \"";
            out += name;
            out += "\", \"type\": \"";
            out += type;
            out += "\", \"nameIndex\": ";
            AppendNumber(out, p.NameIndex());
            out += ", \"typeIndex\": ";
            AppendNumber(out, p.TypeIndex());
            out += ", \"offset\": ";
            AppendNumber(out, p.Offset());
            out += ", \"size\": ";
            AppendNumber(out, p.Size());
            out += ", \"hex\": \"";
            AppendHex(out, p.Data());
            out += "\", \"text\": ";
            JsonValue(out, p);
            out += '}';
        });
        out += j == 0 ? "]}" : "\n    ]}";
    }

    [[nodiscard]] const std::string& ClassName(int i) const {
        return doc_.StringOrEmpty(doc_.ClassHeaders[static_cast<std::size_t>(i)].NameIndex);
    }

    // A name as read, escaped for the form (inside the quotes for JSON).
    [[nodiscard]] const std::string& ReadNameText(std::uint16_t index) const {
        return texts_.ReadNames[std::min<std::size_t>(index, texts_.ReadNames.size() - 1)];
    }

    // "[0x" + the offset's 32 bits in upper-case hex + "]", as the grid key ends.
    static void AppendOffset(ListingText& out, std::int32_t offset) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        char digits[8];
        int count = 0;
        auto value = static_cast<std::uint32_t>(offset);
        do {
            digits[count++] = Digits[value & 0xF];
            value >>= 4;
        } while (value != 0);
        char* to = out.Room(12);
        *to++ = '[';
        *to++ = '0';
        *to++ = 'x';
        while (count > 0)
            *to++ = digits[--count];
        *to++ = ']';
        out.Commit(to);
    }

    static void AppendHex(ListingText& out, ByteView data) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        char* to = out.Room(2 * data.size());
        for (const char c : data) {
            const auto byte = static_cast<unsigned char>(c);
            *to++ = Digits[byte >> 4];
            *to++ = Digits[byte & 0xF];
        }
        out.Commit(to);
    }

    // Numbers and truth values, whose texts never need an escape, are written as they are
    // formatted (a float's only with a separator that needs none either).
    [[nodiscard]] bool Plain(ValueKind kind) const {
        return kind == ValueKind::Int || kind == ValueKind::Long || kind == ValueKind::Bool ||
               (kind == ValueKind::Float && plainSeparator_);
    }
    void PlainValue(ListingText& out, ValueKind kind, ByteView data) const {
        switch (kind) {
        case ValueKind::Int:
            return AppendNumber(out, ReadI32(data));
        case ValueKind::Long:
            return AppendNumber(out, ReadU32(data));
        case ValueKind::Bool:
            out += ReadBool(data) ? "true" : "false";
            return;
        default:
            out.Commit(WriteFloatText(out.Room(FloatTextRoom), ReadFloat(data),
                                      context_.DecimalSeparator));
        }
    }

    void TextValue(ListingText& out, const TProperty& p) {
        const ValueKind kind = KindOf(p.TypeIndex());
        if (Plain(kind)) return PlainValue(out, kind, p.Data());
        if (const std::string* text = CachedText(kind, p)) {
            out += *text;
            return;
        }
        out += EscapeText(Display(kind, p));
    }

    void JsonValue(ListingText& out, const TProperty& p) {
        const ValueKind kind = KindOf(p.TypeIndex());
        if (Plain(kind)) {
            out += '"';
            PlainValue(out, kind, p.Data());
            out += '"';
            return;
        }
        if (const std::string* text = CachedText(kind, p)) {
            out += '"';
            out += *text;
            out += '"';
            return;
        }
        AppendJson(out, Cp1252ToUtf8(Display(kind, p)));
    }

    // The escaped text of a string reference or an enum value, made once for each.
    const std::string* CachedText(ValueKind kind, const TProperty& p) {
        const ByteView data = p.Data();
        if ((kind == ValueKind::StringRef || kind == ValueKind::UncheckedStringRef) &&
            data.size() >= 2) {
            const std::uint16_t index = ReadU16(data);
            return &texts_.Strings[std::min<std::size_t>(index, texts_.Strings.size() - 1)];
        }
        if (kind == ValueKind::Enum) {
            const std::uint16_t type = p.TypeIndex();
            enumKey_.assign(reinterpret_cast<const char*>(&type), sizeof type);
            enumKey_ += data;
            auto found = enumTexts_.find(enumKey_);
            if (found == enumTexts_.end()) {
                const std::string text = Display(kind, p);
                found = enumTexts_
                            .emplace(enumKey_,
                                     form_ == DumpForm::Text ? EscapeText(text) : JsonInside(text))
                            .first;
            }
            return &found->second;
        }
        return nullptr;
    }

    // The display text, as FormatValue makes it.
    std::string Display(ValueKind kind, const TProperty& p) {
        std::string text;
        AppendValueText(text, kind, doc_.ReadName(p.TypeIndex()), p.Data(), context_);
        return text;
    }

    ValueKind KindOf(std::uint16_t typeIndex) {
        std::int8_t& kind = kinds_[typeIndex];
        if (kind == KindUnknown)
            kind = static_cast<std::int8_t>(KindOfType(doc_.ReadName(typeIndex)));
        return static_cast<ValueKind>(kind);
    }

    const TemplateDocument& doc_;
    ValueContext context_;
    EnumListCache enumLists_;
    const DumpForm form_;
    const int first_;
    const bool plainSeparator_;
    const DumpTexts& texts_;
    std::array<std::int8_t, 1 << 16> kinds_;
    std::string enumKey_;
    std::unordered_map<std::string, std::string> enumTexts_;
};

} // namespace

void WriteDumpClasses(const TemplateDocument& doc, const ValueContext& context, DumpForm form,
                      int first, int last, const std::function<void(std::string_view)>& sink,
                      const ListingPlan& plan) {
    const DumpTexts texts(doc, form);
    std::vector<std::unique_ptr<DumpLister>> listers;
    ListStretchesInOrder(
        doc, first, last,
        [&](unsigned) -> StretchFormatter {
            DumpLister* lister =
                listers.emplace_back(std::make_unique<DumpLister>(doc, context, form, first, texts))
                    .get();
            return [lister](int from, int to, ListingText& out) { lister->Classes(from, to, out); };
        },
        sink,
        plan.Or(form == DumpForm::Text ? TextPropertiesPerStretch : JsonPropertiesPerStretch));
}

} // namespace brenvik::cli
