#pragma once
// Where a property inside an object array value lies, written as text: the address of the
// property that holds the array, then for each level the element's index in brackets (from 0)
// and the element property's name: "Stock[1].Price", "Loot[0].Items[2].Count". A name used
// more than once in its element takes "#k" from its second use on ("Price#2"); in a name the
// characters "[", "]", "." and "#" are written \xNN, as the listings write control
// characters; a name index past the string table is written "#INDEX".

#include "document/document.h"
#include "document/object_array_codec.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct ElementStep {
    std::size_t Element = 0;
    std::string Name; // the name part as a path writes it
};

struct ElementPath {
    std::string Base; // the holding property's address, as written
    std::vector<ElementStep> Steps;
};

// A name as a path writes it: the listing's escapes, and \xNN for "[", "]", "." and "#".
[[nodiscard]] std::string PathName(std::string_view name);
// The name parts of an element's properties, in order (see above).
[[nodiscard]] std::vector<std::string> ElementPropertyNames(const ArrayElementView& element,
                                                            const StringList& names);
[[nodiscard]] std::string ElementPathText(const ElementPath& path);
// The first part of a path to a property inside the array that row of class classIndex holds:
// its name as a path writes it, with "#k" where earlier properties of its class have the same
// name (letter case ignored), as within elements.
[[nodiscard]] std::string PropertyPathName(const TemplateDocument& doc, int classIndex, int row);
// A path's parts; nullopt for a text without an element step or one that is not a path.
[[nodiscard]] std::optional<ElementPath> ParseElementPath(std::string_view text);
// The property of element that a name part means, letter case ignored as in every address;
// nullopt when there is none.
[[nodiscard]] std::optional<std::size_t> FindElementProperty(const ArrayElementView& element,
                                                             const StringList& names,
                                                             std::string_view name);

} // namespace brenvik
