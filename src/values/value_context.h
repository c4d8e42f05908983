#pragma once
// What value display and entry need from outside: the open document's string table, the
// data folders (they hold enum/ and classes/) and the user's decimal separator. Handed in by
// the editor or tple, never looked up inside the core.

#include "document/text.h"
#include "values/data_folders.h"

namespace brenvik {

struct ValueContext {
    const StringList* StringTable = nullptr;
    DataSearchPath DataFolders;
    char DecimalSeparator = '.';
};

} // namespace brenvik
