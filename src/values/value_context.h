#pragma once
// What value display and entry need from outside: the open document's string table, the
// data folder (it holds enum/ and classes/) and the user's decimal separator. Handed in by
// the editor or tple, never looked up inside the core.

#include "document/text.h"

#include <filesystem>

namespace brenvik {

class EnumListCache;

struct ValueContext {
    const StringList* StringTable = nullptr;
    std::filesystem::path DataFolder;
    char DecimalSeparator = '.';
    // When set (its folder being DataFolder), enum list files are read through it: once for
    // all the values shown with this context.
    EnumListCache* EnumLists = nullptr;
};

} // namespace brenvik
