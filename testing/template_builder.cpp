/*
 * Turns a layout of classes and properties into the bytes of a template file, and offers small
 * helpers for values, files and temporary folders. Names and types first become string table
 * indices, and missing ones join a copy of the layout's table. The class blocks are built before
 * the header, because the header holds the offset of the string section behind them. Override
 * fields replace just the number written, while the bytes they describe stay complete. The table a
 * test asks for comes from the same lookup as the one in the file, so the two agree.
 */
#include "template_builder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace brenvik::fixtures {

namespace {

// The first equal entry wins, and a new one goes to the end so that indices already handed out
// stay right. The table must stay within 65536 entries, since an index has 16 bits.
std::uint16_t IndexOf(std::vector<std::string>& strings, const std::string& text) {
    auto found = std::find(strings.begin(), strings.end(), text);
    if (found != strings.end()) return static_cast<std::uint16_t>(found - strings.begin());
    strings.push_back(text);
    return static_cast<std::uint16_t>(strings.size() - 1);
}

// Runs parallel to the layout: properties[i][j] holds the name index and then the type index of
// property j in class i.
struct ResolvedIndices {
    std::vector<std::uint16_t> classNames;
    std::vector<std::vector<std::pair<std::uint16_t, std::uint16_t>>> properties;
};

ResolvedIndices Resolve(const TemplateLayout& layout, std::vector<std::string>& strings) {
    ResolvedIndices out;
    for (const auto& cls : layout.classes) {
        out.classNames.push_back(cls.nameIndex ? *cls.nameIndex : IndexOf(strings, cls.name));
        auto& props = out.properties.emplace_back();
        for (const auto& p : cls.properties) {
            // Name and type are looked up in two statements because each may append to the table;
            // as arguments of one call their order would be open.
            const auto name = p.nameIndex ? *p.nameIndex : IndexOf(strings, p.name);
            const auto type = p.typeIndex ? *p.typeIndex : IndexOf(strings, p.type);
            props.emplace_back(name, type);
        }
    }
    return out;
}

// Counts what lies between the size field and the end marker: lead-in, property count, properties
// and tail. The 10 is name, type and word with 2 bytes each plus the 4-byte size. One int after
// the default lead-in gives 21 + 4 + 10 + 4 = 39.
std::int32_t BlockSizeOf(const ClassLayout& cls) {
    std::int64_t size = static_cast<std::int64_t>(cls.leadIn.size()) + 4 +
                        static_cast<std::int64_t>(cls.tail.size());
    for (const auto& p : cls.properties)
        size += 10 + static_cast<std::int64_t>(p.value.size());
    return static_cast<std::int32_t>(size);
}

} // namespace

Bytes U8(std::uint8_t v) {
    return Bytes(1, static_cast<char>(v));
}

Bytes U16(std::uint16_t v) {
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

Bytes U32(std::uint32_t v) {
    Bytes out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

Bytes I32(std::int32_t v) {
    return U32(static_cast<std::uint32_t>(v));
}

// Copies the bit pattern instead of converting the number: 1.5f is 0x3FC00000 and comes out as 00
// 00 C0 3F.
Bytes F32(float v) {
    static_assert(sizeof(float) == 4);
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

Bytes Hex(std::string_view text) {
    Bytes out;
    // Holds the first digit of a byte until the second arrives, -1 when none waits. A space leaves
    // it alone, so "4 1" also gives the byte 0x41.
    int pending = -1;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == ' ')
            continue;
        else
            throw std::invalid_argument("Hex: not a hex digit in \"" + std::string(text) + "\"");
        if (pending < 0) {
            pending = digit;
        } else {
            out += static_cast<char>(pending * 16 + digit);
            pending = -1;
        }
    }
    if (pending >= 0)
        throw std::invalid_argument("Hex: odd number of digits in \"" + std::string(text) + "\"");
    return out;
}

std::vector<std::string> StringTableOf(const TemplateLayout& layout) {
    std::vector<std::string> strings = layout.strings;
    (void)Resolve(layout, strings);
    return strings;
}

Bytes BuildTemplate(const TemplateLayout& layout) {
    std::vector<std::string> strings = layout.strings;
    const ResolvedIndices indices = Resolve(layout, strings);

    Bytes body; // from offset 204 up to the string section
    for (std::size_t i = 0; i < layout.classes.size(); ++i) {
        const auto& cls = layout.classes[i];
        body += U16(cls.leadWord);
        body += U16(indices.classNames[i]);
        body += I32(cls.blockSizeField ? *cls.blockSizeField : BlockSizeOf(cls));
        body += cls.leadIn;
        body += I32(cls.propertyCountField ? *cls.propertyCountField
                                           : static_cast<std::int32_t>(cls.properties.size()));
        for (std::size_t j = 0; j < cls.properties.size(); ++j) {
            const auto& p = cls.properties[j];
            body += U16(indices.properties[i][j].first);
            body += U16(indices.properties[i][j].second);
            body += U16(p.word);
            body += I32(p.sizeField ? *p.sizeField : static_cast<std::int32_t>(p.value.size()));
            body += p.value;
        }
        body += cls.tail;
        body += U32(cls.endMarker);
    }
    body += layout.finalRun;

    Bytes out = "GENOMFLE";
    out += U16(layout.headerWord);
    // The offset counts from the start of the file. 14 is the signature's 8, the header word's 2
    // and the offset field's 4; the last 4 is the class count. Default runs and guids add 186,
    // hence 204.
    const auto header = 14 + layout.run0.size() + layout.guid1.size() + layout.run1.size() +
                        layout.guid2.size() + layout.run2.size() + 4;
    out += I32(layout.stringTableOffsetField ? *layout.stringTableOffsetField
                                             : static_cast<std::int32_t>(header + body.size()));
    out += layout.run0;
    out += layout.guid1;
    out += layout.run1;
    out += layout.guid2;
    out += layout.run2;
    out += I32(layout.classCountField ? *layout.classCountField
                                      : static_cast<std::int32_t>(layout.classes.size()));
    out += body;

    out += U32(layout.sectionMarker);
    out += U8(layout.sectionByte);
    out += I32(static_cast<std::int32_t>(strings.size()));
    for (const auto& s : strings) {
        out += U16(static_cast<std::uint16_t>(s.size()));
        out += s;
    }
    out += layout.trailing;
    return out;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    // A folder nobody else made: create_directory says whether it was there already.
    static std::atomic<unsigned> made{0};
    std::random_device entropy;
    // The counter gives two folders of one process different seeds even if random_device repeats
    // its numbers.
    std::mt19937_64 random(entropy() ^ (std::uint64_t{entropy()} << 32) ^ made.fetch_add(1));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        constexpr const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = "brenvik-";
        for (int i = 0; i < 8; ++i)
            name += letters[random() % 36];
        std::error_code error;
        // A folder that exists already gives false without an error, which leads to another name;
        // a real error ends the loop at once.
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = base / name;
            return;
        }
        if (error) break;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // Errors go into a code, since an exception leaving a destructor would end the process.
    std::error_code ignored;
    // A test may have made the folder read-only; give the permissions back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

} // namespace brenvik::fixtures
