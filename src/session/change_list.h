#pragma once
// Every difference between the document and the file as opened, one line each, with the texts
// the editor's Changes... list shows.

#include "session/editing_session.h"
#include "values/value_context.h"

#include <cstddef>
#include <string>
#include <vector>

namespace brenvik {

struct ChangeLine {
    enum class Kind { Value, String, HeaderGuid, Class };
    Kind What = Kind::Value;
    // Value: the class and row of the property (row -1 for one this document lacks); Class:
    // the class (-1 for one this document lacks).
    EditPlace Place;
    // String: its index.
    std::size_t StringIndex = 0;
    // Single-byte texts: the class name (values only), the property's name, "string 12
    // (added)" or "GUID1", and the texts before and after, as the grid shows them. Inside an
    // object array, Item is the path of the element property that changed ("Stock[1].Price"),
    // or of an element added, removed or replaced as a whole ("Stock[2] (added)"), whose
    // texts list its properties ("Count: 5, Label: Chest").
    std::string Class;
    std::string Item;
    std::string Original;
    std::string Current;
    // The two display texts were equal though the bytes differ, so both are the hex form.
    bool AsHex = false;
};

// Header references first, then the values in class and row order (an object array element
// by element, as the array diff pairs them), then the strings in index order. Costs nothing
// for what was not edited: only the values the session marks as changed are looked at.
[[nodiscard]] std::vector<ChangeLine> ListChanges(const EditingSession& session,
                                                  const ValueContext& context);

} // namespace brenvik
