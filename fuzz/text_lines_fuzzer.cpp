// The line splitting of enum lists, class templates and the skills file, the enum line
// lookup, the side-file paths made from type names, and the making of an element from class
// template lines, on any text.

#include "document/codecs.h"
#include "document/errors.h"
#include "document/text.h"
#include "fuzz_inputs.h"
#include "fuzz_support.h"
#include "values/class_template.h"
#include "values/lookup_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace brenvik;

// The text up to its first NUL with every CR and LF removed: what the lines hold together.
std::string Joined(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Stops at the NUL instead of skipping it: "ab", CR, LF, "cd", NUL, "ef" gives "abcd".
        if (c == '\0') break;
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const StringList lines = SplitLines(text);
    std::string together;
    for (const auto& line : lines) {
        // The length 3 is spelled out because the set itself contains a NUL, at which a plain
        // literal would end.
        FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
                   "a line holds a line end or NUL");
        together += line;
    }
    FUZZ_CHECK(together == Joined(text), "the lines must hold exactly the text");
    // For empty input this demands no lines at all, not one empty line.
    FUZZ_CHECK(lines.size() <= size, "more lines than characters");

    std::int32_t number = 0;
    // The leading bytes of the text double as the number to look up. Input shorter than four bytes
    // leaves the remaining bytes of number at zero.
    std::memcpy(&number, data, std::min<std::size_t>(size, sizeof number));
    if (const auto line = FindEnumLine(lines, number)) {
        const auto name = std::to_string(number) + "=";
        // The equals sign is part of the comparison, so for number 5 a line "57=x" does not pass.
        FUZZ_CHECK(line->compare(0, name.size(), name) == 0, "the line found is not for " + name);
    }

    const std::filesystem::path dataFolder = "/brenvik-data";
    // Paths are compared as text and no file is touched. A slash or ".." kept from the type name
    // would change the parent path and fail here.
    if (const auto path = EnumListPath(dataFolder, text))
        FUZZ_CHECK(path->parent_path() == dataFolder / "enum",
                   "an enum list path left its folder: " + path->string());
    const auto templatePath = ClassTemplatePath(dataFolder, text);
    FUZZ_CHECK(templatePath.parent_path() == dataFolder / "classes",
               "a class template path left its folder: " + templatePath.string());

    auto strings = fuzzing::FuzzStringTable();
    const auto before = strings;
    try {
        const auto properties = MakeTemplateProperties(lines, strings);
        FUZZ_CHECK(lines.size() >= 2 + 3 * properties.size(), "more properties than lines");
        for (std::size_t j = 0; j < properties.size(); ++j) {
            const auto& p = properties[j];
            FUZZ_CHECK(SameText(p.Name(strings), lines[2 + 3 * j]) &&
                           SameText(p.TypeName(strings), lines[3 + 3 * j]),
                       "property " + std::to_string(j) + " has the wrong name or type");
            FUZZ_CHECK(p.Data() == HexDecode(lines[4 + 3 * j]) &&
                           static_cast<std::size_t>(p.Size()) == p.Data().size() && p.Offset() == 0,
                       "property " + std::to_string(j) + " has the wrong value");
            FUZZ_CHECK(p.NameIndex() < strings.size() &&
                           SameText(strings[p.NameIndex()], lines[2 + 3 * j]),
                       "NameIndex does not name the property");
            FUZZ_CHECK(p.TypeIndex() < strings.size() &&
                           SameText(strings[p.TypeIndex()], lines[3 + 3 * j]),
                       "TypeIndex does not name the type");
        }
        // New strings may follow the old ones, but old entries keep their positions, because
        // properties refer to strings by index.
        FUZZ_CHECK(std::equal(before.begin(), before.end(), strings.begin()),
                   "the string table lost or changed entries");
    } catch (const Error&) {
        // Stricter than after success: strings added before the refusal must be gone as well.
        FUZZ_CHECK(strings == before, "a refused template changed the string table");
    }
    return 0;
}
