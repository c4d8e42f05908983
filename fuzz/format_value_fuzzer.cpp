// Value display for every type of the type table on any value bytes: nothing reads beyond
// the value, and for the grid-editable types the text shown is one that value entry takes
// back (a commit passes every shown text through entry), apart from the cases the editor
// documents: infinities and NaNs of "float".

#include "document/codecs.h"
#include "document/errors.h"
#include "fuzz_inputs.h"
#include "fuzz_support.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

using namespace brenvik;

const std::filesystem::path& DataFolder() {
    static const std::filesystem::path folder = [] {
        const auto made = fuzzing::ScratchFolder() / "data";
        std::filesystem::create_directories(made / "enum");
        std::ofstream(made / "enum" / "gEVeldarMood.txt", std::ios::binary)
            << fuzzing::MoodEnumList;
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto type = fuzzing::DisplayTypes[data[0] % fuzzing::DisplayTypes.size()];
    const ByteView value(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char separator = (data[0] & fuzzing::CommaSeparatorBit) ? ',' : '.';

    const auto strings = fuzzing::FuzzStringTable();
    ValueContext context;
    context.StringTable = &strings;
    context.DataFolders = DataFolder();
    context.DecimalSeparator = separator;

    const std::string shown = FormatValue(type, value, context);
    if (!IsGridEditable(type)) return 0;
    if (type == "float" && value.size() >= 4 && !std::isfinite(ReadFloat(value))) return 0;
    try {
        const auto bytes = EncodeValueText(type, shown, separator);
        FUZZ_CHECK(bytes.has_value(), "a grid-editable type must be encoded");
    } catch (const ConversionError& error) {
        FUZZ_CHECK(false, std::string(type) + " shows '" + shown +
                              "', which value entry refuses: " + error.what());
    }
    return 0;
}
