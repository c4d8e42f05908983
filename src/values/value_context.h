#pragma once
// What value display and entry need from outside: the open document's string table, the
// data folders (they hold enum/ and classes/) and the user's decimal separator. Handed in by
// the editor or tple, never looked up inside the core.

#include "document/text.h"
#include "values/data_folders.h"

namespace brenvik {

class EnumListCache;

struct ValueContext {
    const StringList* StringTable = nullptr;
    DataSearchPath DataFolders;
    char DecimalSeparator = '.';
    // When set (its folders being DataFolders), enum list files are read through it: once for
    // all the values shown with this context.
    EnumListCache* EnumLists = nullptr;
};

} // namespace brenvik
