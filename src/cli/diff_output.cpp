// tple diff's listing and JSON, built on the comparison of the shared library.

#include "diff_output.h"

#include "compare/element_path.h"
#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/object_array_codec.h"
#include "values/listing_text.h"
#include "values/type_names.h"
#include "values/value_change.h"
#include "values/value_display.h"

#include <nlohmann/json.hpp>

namespace brenvik::cli {

namespace {

using Json = nlohmann::json;

// The quotes go on after escaping, so they stay bare delimiters around the escaped text.
std::string Quoted(std::string_view bytes) {
    return '"' + EscapeText(bytes) + '"';
}

// A negative index means the class is missing on that side. Indexes 2 and 4 give "class 2->4", 3
// and 3 give "class 3", and 5 with -1 gives "class 5" from the one side that has it. At least one
// index has to be zero or more, or the label would show a negative number.
std::string ClassLabel(int oldIndex, int newIndex, const std::string& name) {
    std::string label = "class ";
    if (oldIndex >= 0 && newIndex >= 0 && oldIndex != newIndex)
        label += std::to_string(oldIndex) + "->" + std::to_string(newIndex);
    else
        label += std::to_string(newIndex >= 0 ? newIndex : oldIndex);
    return label + ' ' + Quoted(name);
}

// Follows the rule of ClassLabel for rows: the arrow appears only when both rows exist and differ,
// otherwise the new row is shown, or the old one where there is no new.
std::string RowLabel(int oldRow, int newRow, std::string_view name) {
    std::string label = "property ";
    if (oldRow >= 0 && newRow >= 0 && oldRow != newRow)
        label += std::to_string(oldRow) + "->" + std::to_string(newRow);
    else
        label += std::to_string(newRow >= 0 ? newRow : oldRow);
    return label + ' ' + Quoted(name);
}

// For showing one value on its own, with no regard to what it is compared with. The context has to
// come from the same document as the property. The result is already escaped, so it goes straight
// into the listing.
std::string DisplayText(const TemplateDocument& doc, const TProperty& property,
                        const ValueContext& context) {
    return EscapeText(FormatValue(TypeOf(doc, property), ValueOf(property), context));
}

// Each side's type, value and context are read from its own document, so the two types may differ.
// The texts come back unescaped: the listing passes them through EscapeText, the JSON through
// TextJson.
ValueChangeText Change(const TemplateDocument& oldDoc, const TProperty& x,
                       const ValueContext& oldContext, const TemplateDocument& newDoc,
                       const TProperty& y, const ValueContext& newContext) {
    return DescribeValueChange(TypeOf(oldDoc, x), ValueOf(x), oldContext, TypeOf(newDoc, y),
                               ValueOf(y), newContext);
}

// A negative ClassIndex marks a run that has no class to name, so the lookup of the class name
// must come after this test.
std::string RunLabel(const TemplateDocument& doc, int run) {
    const RunRef ref = RunAt(doc, run);
    if (ref.ClassIndex < 0) return DescribeRun(ref);
    return DescribeRun(ref) + " (" + Quoted(ClassNameOf(doc, ref.ClassIndex)) + ")";
}

// A change inside two object arrays that decode, as both sides read it.
struct ElementChange {
    // Refers to an entry of the diff's own list, so an ElementChange must not outlive the
    // TemplateDiff it was made from.
    const ArrayChange& Change;
    std::string Path;              // down to the property changed, or to the element
    std::string Type;              // Value: the property's type
    ByteView Old, New;             // Value: the two values
    std::size_t OldProperties = 0; // the element kinds: the elements' property counts
    std::size_t NewProperties = 0;
};

// The element at index of the array value at levels inside value, or nullptr.
const ArrayElementView* ElementAt(const ObjectArrayView& view, std::size_t index) {
    // The pointer leads into view, so the caller keeps the decoded view in a named variable for as
    // long as it uses the element. An index past the end is expected: an added element has no
    // counterpart in a shorter old array.
    return index < view.Elements.size() ? &view.Elements[index] : nullptr;
}

// Follows levels down from value; the value found there (the array itself for none).
ByteView ValueAlong(ByteView value, const std::vector<ArrayLevel>& levels) {
    // Each pass decodes the current bytes as an array and steps into one property of one element.
    // Levels {1, 0} and {2, 3} pick property 0 of element 1, decode that value as an array in
    // turn, and end at property 3 of its element 2. The decoded view is a temporary that is gone
    // after each pass, so this relies on Value() giving bytes of the input. A level that does not
    // fit the value makes at() throw.
    for (const ArrayLevel& level : levels)
        value = DecodeObjectArrayView(value)
                    .Elements.at(level.Element)
                    .Properties.at(level.Property)
                    .Value();
    return value;
}

// Turns one raw change into what the writers need. For a Value change the last level of Where is
// the changed property itself; for the element kinds Where leads to the array, and Element is the
// index within it. base is the text the path starts with, and the name lists turn type indexes
// into names.
ElementChange Describe(const ArrayChange& change, std::string base, ByteView oldValue,
                       const StringList& oldNames, ByteView newValue, const StringList& newNames) {
    ElementChange described{change, {}, {}, {}, {}};
    // Paths by the side that holds what they lead to: the old one, but for an element added.
    const bool added = change.What == ArrayChange::Kind::ElementAdded;
    const auto path = PathAlongLevels(std::move(base), added ? newValue : oldValue, change.Where,
                                      added ? newNames : oldNames);
    // Where holds at least one level here, since the code below takes its last entry and cuts it
    // off.
    if (change.What == ArrayChange::Kind::Value) {
        described.Path = ElementPathText(*path);
        described.Old = ValueAlong(oldValue, change.Where);
        described.New = ValueAlong(newValue, change.Where);
        const ArrayLevel& last = change.Where.back();
        // Dropping the last level leads to the array that holds the property rather than to the
        // property's own value. With levels {1, 0} and {2, 3} the holder is {1, 0}, and the type
        // is then read at element 2, property 3. With a single level the holder is empty and
        // ValueAlong returns oldValue itself.
        std::vector<ArrayLevel> holder(change.Where.begin(), change.Where.end() - 1);
        // Only the old side is asked for the type, and the writers then use it for both values, so
        // a Value change has to mean a property of the same type on both sides.
        const ObjectArrayView view = DecodeObjectArrayView(ValueAlong(oldValue, holder));
        const std::uint16_t type =
            view.Elements.at(last.Element).Properties.at(last.Property).TypeIndex();
        // The type index points into the old document's strings; one beyond the list leaves the
        // type name empty instead of reading past the end.
        described.Type = type < oldNames.size() ? oldNames[type] : std::string();
        return described;
    }
    described.Path = ElementText(*path, change.Element);
    // Both arrays stay in named variables because ElementAt returns pointers into them.
    const ObjectArrayView oldArray = DecodeObjectArrayView(ValueAlong(oldValue, change.Where));
    const ObjectArrayView newArray = DecodeObjectArrayView(ValueAlong(newValue, change.Where));
    // For an element the old array does not reach, the count keeps its default of 0; the same
    // holds for the new array below.
    if (const auto* element = ElementAt(oldArray, change.Element))
        described.OldProperties = element->Properties.size();
    if (const auto* element = ElementAt(newArray, change.Element))
        described.NewProperties = element->Properties.size();
    return described;
}

// What differs inside the two arrays, each change with its path and texts.
std::vector<ElementChange> ElementChanges(const TemplateDiff::Property& p,
                                          const TemplateDocument& oldDoc,
                                          const TemplateDocument& newDoc) {
    // p.Elements is dereferenced and both rows are looked up here, so the writers call this only
    // once both rows are known to exist and ByElements has said yes.
    std::vector<ElementChange> changes;
    const TProperty& x = PropertyOf(oldDoc, p.OldClass, p.OldRow);
    const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
    // The old property's name starts the path even for an added element; ByElements has made sure
    // that both names are equal.
    for (const ArrayChange& change : *p.Elements)
        changes.push_back(Describe(change, PropertyPathName(oldDoc, p.OldClass, p.OldRow),
                                   ValueOf(x), StringsOf(oldDoc), ValueOf(y), StringsOf(newDoc)));
    return changes;
}

// Whether a changed pair of properties is shown by what differs inside their arrays: two
// arrays of one type that decode, and one name (a rename shows on the property's own line).
bool ByElements(const TemplateDiff::Property& p, const TemplateDocument& oldDoc, const TProperty& x,
                const TemplateDocument& newDoc, const TProperty& y) {
    // An empty list counts as no. WriteElementChanges writes one line per entry, so a pair with an
    // empty list would otherwise vanish from the listing.
    return p.Elements && !p.Elements->empty() && NameOf(oldDoc, x) == NameOf(newDoc, y);
}

std::string PropertiesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " property" : " properties");
}

// Why two values of an object array type differ only as a whole; empty for other types.
std::string WholeArrayReason(std::string_view type, ByteView oldValue, ByteView newValue) {
    // An empty result tells the caller to go on with the ordinary value texts.
    if (!IsObjectArrayType(type)) return {};
    std::string why;
    // OLD is tried first, so when neither side decodes only OLD is reported, with the decoder's
    // own reason in why.
    const auto a = TryDecodeObjectArrayView(oldValue, &why);
    if (!a) return "OLD does not decode as an object array (" + why + ")";
    const auto b = TryDecodeObjectArrayView(newValue, &why);
    if (!b) return "NEW does not decode as an object array (" + why + ")";
    if (a->ActiveFlag != b->ActiveFlag)
        return "the active flag differs (" + std::to_string(a->ActiveFlag) + " -> " +
               std::to_string(b->ActiveFlag) + ")";
    return "the bytes after the last element differ";
}

// One line per change inside an object array: "LABEL, Stock[1].Price (float): 0.75 -> 2.5",
// "LABEL, Stock[2] added (3 properties)", "... removed ...", "... replaced (3 properties -> 4
// properties)".
void WriteElementChanges(Output& out, const std::string& label,
                         const std::vector<ElementChange>& changes, const ValueContext& oldContext,
                         const ValueContext& newContext) {
    // Every entry makes a complete line starting with the label, so the caller must not have
    // written the label already.
    for (const ElementChange& c : changes) {
        out << label << ", " << c.Path;
        switch (c.Change.What) {
        // The braces give text its own scope; without them the later case labels would jump past
        // its initialization, which C++ does not allow.
        case ArrayChange::Kind::Value: {
            const ValueChangeText text =
                DescribeValueChange(c.Type, c.Old, oldContext, c.Type, c.New, newContext);
            out << " (" << EscapeText(c.Type) << "): " << EscapeText(text.Old) << " -> "
                << EscapeText(text.New);
            break;
        }
        case ArrayChange::Kind::ElementAdded:
            out << " added (" << PropertiesText(c.NewProperties) << ")";
            break;
        case ArrayChange::Kind::ElementRemoved:
            out << " removed (" << PropertiesText(c.OldProperties) << ")";
            break;
        case ArrayChange::Kind::ElementReplaced:
            out << " replaced (" << PropertiesText(c.OldProperties) << " -> "
                << PropertiesText(c.NewProperties) << ")";
            break;
        }
        out << '\n';
    }
}

} // namespace

// Writes GUIDs, strings, classes, properties and opaque runs in that order, and nothing at all for
// a diff whose lists are empty. An entry takes one line, except a property shown by its elements,
// which takes one for each change inside the array.
void WriteDiffText(Output& out, const TemplateDiff& diff, const TemplateDocument& oldDoc,
                   const TemplateDocument& newDoc, const Settings& settings) {
    // There is a context for each document, and a value must be formatted with the one from its
    // own side.
    const ValueContext oldContext = ContextFor(settings, oldDoc);
    const ValueContext newContext = ContextFor(settings, newDoc);
    for (int which : diff.Guids)
        out << "GUID" << which << ": " << EscapeText(HeaderGuidOf(oldDoc, which)) << " -> "
            << EscapeText(HeaderGuidOf(newDoc, which)) << '\n';
    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    // Strings are compared by position. With 10 old and 12 new strings, k = 4 is a changed string
    // and k = 10 an added one; k = 10 is a removed one if the sizes are the other way round.
    for (std::size_t k : diff.Strings) {
        out << "string " << k;
        if (k >= oldStrings.size())
            out << " added: " << Quoted(newStrings[k]);
        else if (k >= newStrings.size())
            out << " removed: " << Quoted(oldStrings[k]);
        else
            out << ": " << Quoted(oldStrings[k]) << " -> " << Quoted(newStrings[k]);
        out << '\n';
    }
    // A negative index marks the missing side, so names and property counts are read only from the
    // document that has the class.
    for (const TemplateDiff::Class& c : diff.Classes) {
        if (c.OldIndex < 0) {
            out << ClassLabel(-1, c.NewIndex, ClassNameOf(newDoc, c.NewIndex)) << " added ("
                << PropertyCount(newDoc, c.NewIndex) << " properties)\n";
        } else if (c.NewIndex < 0) {
            out << ClassLabel(c.OldIndex, -1, ClassNameOf(oldDoc, c.OldIndex)) << " removed ("
                << PropertyCount(oldDoc, c.OldIndex) << " properties)\n";
        } else {
            // The label carries the old name, and a new one follows after "renamed". If name and
            // lead word both agree, the line is the label alone, as in class 2->4 and the name.
            out << ClassLabel(c.OldIndex, c.NewIndex, ClassNameOf(oldDoc, c.OldIndex));
            if (ClassNameOf(oldDoc, c.OldIndex) != ClassNameOf(newDoc, c.NewIndex))
                out << " renamed " << Quoted(ClassNameOf(newDoc, c.NewIndex));
            if (ClassLeadWord(oldDoc, c.OldIndex) != ClassLeadWord(newDoc, c.NewIndex))
                out << " lead word " << ClassLeadWord(oldDoc, c.OldIndex) << " -> "
                    << ClassLeadWord(newDoc, c.NewIndex);
            out << '\n';
        }
    }
    for (const TemplateDiff::Property& p : diff.Properties) {
        // Property lines name the class by its new name where it has one, unlike the class line
        // above, which starts with the old name.
        const std::string className =
            p.NewClass >= 0 ? ClassNameOf(newDoc, p.NewClass) : ClassNameOf(oldDoc, p.OldClass);
        const std::string label = ClassLabel(p.OldClass, p.NewClass, className);
        // The row tests have to come first: && stops there for an added or removed property,
        // before PropertyOf is asked for a row that does not exist.
        if (p.OldRow >= 0 && p.NewRow >= 0 &&
            ByElements(p, oldDoc, PropertyOf(oldDoc, p.OldClass, p.OldRow), newDoc,
                       PropertyOf(newDoc, p.NewClass, p.NewRow))) {
            WriteElementChanges(out, label, ElementChanges(p, oldDoc, newDoc), oldContext,
                                newContext);
            continue;
        }
        // The label is written only now because the element lines above bring their own.
        out << label << ", ";
        if (p.OldRow < 0) {
            const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
            out << RowLabel(-1, p.NewRow, NameOf(newDoc, y)) << " ("
                << EscapeText(TypeOf(newDoc, y))
                << ") added: " << DisplayText(newDoc, y, newContext) << '\n';
            continue;
        }
        // The added case has left the loop, so the old row exists from here on; after the removed
        // case the new one does too.
        const TProperty& x = PropertyOf(oldDoc, p.OldClass, p.OldRow);
        if (p.NewRow < 0) {
            out << RowLabel(p.OldRow, -1, NameOf(oldDoc, x)) << " ("
                << EscapeText(TypeOf(oldDoc, x))
                << ") removed: " << DisplayText(oldDoc, x, oldContext) << '\n';
            continue;
        }
        const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
        out << RowLabel(p.OldRow, p.NewRow, NameOf(oldDoc, x));
        if (NameOf(oldDoc, x) != NameOf(newDoc, y)) out << " renamed " << Quoted(NameOf(newDoc, y));
        if (TypeOf(oldDoc, x) != TypeOf(newDoc, y))
            out << " (" << EscapeText(TypeOf(oldDoc, x)) << " -> " << EscapeText(TypeOf(newDoc, y))
                << ")";
        else
            out << " (" << EscapeText(TypeOf(oldDoc, x)) << ")";
        // The reason reads both values as one type, so it is asked for only when the types agree.
        const std::string why = TypeOf(oldDoc, x) == TypeOf(newDoc, y)
                                    ? WholeArrayReason(TypeOf(oldDoc, x), ValueOf(x), ValueOf(y))
                                    : std::string();
        if (!why.empty()) {
            // The reason tells the two apart: their texts, alike or not, as they read.
            out << ": " << DisplayText(oldDoc, x, oldContext) << " -> "
                << DisplayText(newDoc, y, newContext) << " (" << EscapeText(why) << ")\n";
            continue;
        }
        // The two values are formatted as a pair, so that the texts can turn to hex where the
        // change would not show in the display form. DisplayText sees one value at a time and
        // cannot do that.
        const ValueChangeText change = Change(oldDoc, x, oldContext, newDoc, y, newContext);
        out << ": " << EscapeText(change.Old) << " -> " << EscapeText(change.New) << '\n';
    }
    // The line names the run by its place in the old document and shows no bytes; the JSON gives
    // those of both sides.
    for (const TemplateDiff::Run& r : diff.Runs)
        out << "opaque data differs: " << RunLabel(oldDoc, r.OldRun) << '\n';
}

namespace {

// JSON text has to be UTF-8 while the documents' strings are taken as Windows-1252, so document
// text is converted here. No EscapeText is applied, since the JSON library does its own escaping
// when it writes.
Json TextJson(std::string_view bytes) {
    return Json(Cp1252ToUtf8(bytes));
}

// text: the display text, or the hex form where the change would not show in it.
Json PropertyJson(const TemplateDocument& doc, const TProperty& property, std::string_view text) {
    // The hex holds the full value whatever text says, so a reader can compare exact bytes even
    // where the text is only a display form.
    return Json{{"name", TextJson(NameOf(doc, property))},
                {"type", TextJson(TypeOf(doc, property))},
                {"hex", HexEncode(ValueOf(property))},
                {"text", TextJson(text)}};
}

// For a property that exists on one side only: with nothing to compare it to, its plain display
// text will do.
Json PropertyJson(const TemplateDocument& doc, const TProperty& property,
                  const ValueContext& context) {
    return PropertyJson(doc, property,
                        FormatValue(TypeOf(doc, property), ValueOf(property), context));
}

// A missing side becomes null, so that readers of the JSON never meet a negative index.
Json IndexJson(int index) {
    return index < 0 ? Json(nullptr) : Json(index);
}

// The counterpart of WriteElementChanges, and a new kind of change needs a case in both. The keys
// depend on the kind: "old" and "new" for a changed value, "properties" for an added or removed
// element, "oldProperties" and "newProperties" for a replaced one.
Json ElementsJson(const std::vector<ElementChange>& changes, const ValueContext& oldContext,
                  const ValueContext& newContext) {
    Json list = Json::array();
    for (const ElementChange& c : changes) {
        // The JSON library turns a braced list into an object when each item is a pair starting
        // with a string; otherwise it would become an array. The other braced entries here rely on
        // the same rule.
        Json entry{{"path", TextJson(c.Path)}};
        switch (c.Change.What) {
        case ArrayChange::Kind::Value: {
            const ValueChangeText text =
                DescribeValueChange(c.Type, c.Old, oldContext, c.Type, c.New, newContext);
            entry["change"] = "changed";
            entry["type"] = TextJson(c.Type);
            entry["old"] = {{"hex", HexEncode(c.Old)}, {"text", TextJson(text.Old)}};
            entry["new"] = {{"hex", HexEncode(c.New)}, {"text", TextJson(text.New)}};
            break;
        }
        case ArrayChange::Kind::ElementAdded:
            entry["change"] = "added";
            entry["properties"] = c.NewProperties;
            break;
        case ArrayChange::Kind::ElementRemoved:
            entry["change"] = "removed";
            entry["properties"] = c.OldProperties;
            break;
        case ArrayChange::Kind::ElementReplaced:
            entry["change"] = "replaced";
            entry["oldProperties"] = c.OldProperties;
            entry["newProperties"] = c.NewProperties;
            break;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace

// Builds the whole document in memory and writes it in one go at the end. "same" and the five
// lists are present even when there are no differences, so readers need not test for the keys.
void WriteDiffJson(Output& out, const TemplateDiff& diff, const TemplateDocument& oldDoc,
                   const TemplateDocument& newDoc, const Settings& settings) {
    const ValueContext oldContext = ContextFor(settings, oldDoc);
    const ValueContext newContext = ContextFor(settings, newDoc);
    Json document{{"same", diff.Same()}};
    // The assignment creates the key and yields a reference to the stored array, so what is pushed
    // through guids lands in document itself. The other lists work the same way.
    Json& guids = document["guids"] = Json::array();
    for (int which : diff.Guids)
        guids.push_back({{"guid", which},
                         {"old", TextJson(HeaderGuidOf(oldDoc, which))},
                         {"new", TextJson(HeaderGuidOf(newDoc, which))}});
    Json& strings = document["strings"] = Json::array();
    const StringList& oldStrings = StringsOf(oldDoc);
    const StringList& newStrings = StringsOf(newDoc);
    for (std::size_t k : diff.Strings) {
        // An index beyond one list means the string exists only on the other side; the missing
        // side is written as null, which keeps it apart from an empty string.
        const bool inOld = k < oldStrings.size(), inNew = k < newStrings.size();
        strings.push_back({{"index", k},
                           {"change", !inOld   ? "added"
                                      : !inNew ? "removed"
                                               : "changed"},
                           {"old", inOld ? TextJson(oldStrings[k]) : Json(nullptr)},
                           {"new", inNew ? TextJson(newStrings[k]) : Json(nullptr)}});
    }
    Json& classes = document["classes"] = Json::array();
    for (const TemplateDiff::Class& c : diff.Classes) {
        Json entry{{"oldIndex", IndexJson(c.OldIndex)}, {"newIndex", IndexJson(c.NewIndex)}};
        entry["change"] = c.OldIndex < 0 ? "added" : c.NewIndex < 0 ? "removed" : "changed";
        // The conditional reads the name only on a side that has the class. Json(nullptr) is
        // spelled out because both branches must have a common type.
        entry["oldName"] =
            c.OldIndex < 0 ? Json(nullptr) : TextJson(ClassNameOf(oldDoc, c.OldIndex));
        entry["newName"] =
            c.NewIndex < 0 ? Json(nullptr) : TextJson(ClassNameOf(newDoc, c.NewIndex));
        entry["oldLeadWord"] =
            c.OldIndex < 0 ? Json(nullptr) : Json(ClassLeadWord(oldDoc, c.OldIndex));
        entry["newLeadWord"] =
            c.NewIndex < 0 ? Json(nullptr) : Json(ClassLeadWord(newDoc, c.NewIndex));
        classes.push_back(std::move(entry));
    }
    Json& properties = document["properties"] = Json::array();
    for (const TemplateDiff::Property& p : diff.Properties) {
        // The class name follows the listing's rule: the new one where there is a new class, else
        // the old.
        Json entry{{"oldClass", IndexJson(p.OldClass)},
                   {"newClass", IndexJson(p.NewClass)},
                   {"class", TextJson(p.NewClass >= 0 ? ClassNameOf(newDoc, p.NewClass)
                                                      : ClassNameOf(oldDoc, p.OldClass))},
                   {"oldRow", IndexJson(p.OldRow)},
                   {"newRow", IndexJson(p.NewRow)}};
        entry["change"] = p.OldRow < 0 ? "added" : p.NewRow < 0 ? "removed" : "changed";
        if (p.OldRow >= 0 && p.NewRow >= 0) {
            const TProperty& x = PropertyOf(oldDoc, p.OldClass, p.OldRow);
            const TProperty& y = PropertyOf(newDoc, p.NewClass, p.NewRow);
            // The whole values are written even when element changes follow, whereas the listing
            // shows the element lines in their place.
            const ValueChangeText change = Change(oldDoc, x, oldContext, newDoc, y, newContext);
            entry["old"] = PropertyJson(oldDoc, x, change.Old);
            entry["new"] = PropertyJson(newDoc, y, change.New);
            // The "elements" key is left out, not set to null or an empty list, when the pair is
            // not shown by its elements.
            if (ByElements(p, oldDoc, x, newDoc, y))
                entry["elements"] =
                    ElementsJson(ElementChanges(p, oldDoc, newDoc), oldContext, newContext);
        } else {
            // At least one row is negative here. That side becomes null, and since only the chosen
            // branch is evaluated, PropertyOf is not called for it.
            entry["old"] =
                p.OldRow < 0
                    ? Json(nullptr)
                    : PropertyJson(oldDoc, PropertyOf(oldDoc, p.OldClass, p.OldRow), oldContext);
            entry["new"] =
                p.NewRow < 0
                    ? Json(nullptr)
                    : PropertyJson(newDoc, PropertyOf(newDoc, p.NewClass, p.NewRow), newContext);
        }
        properties.push_back(std::move(entry));
    }
    Json& runs = document["opaque"] = Json::array();
    // The place is described from the old document, while each side's bytes are read through its
    // own run index, as the two may differ.
    for (const TemplateDiff::Run& r : diff.Runs)
        runs.push_back({{"where", RunLabel(oldDoc, r.OldRun)},
                        {"oldHex", HexEncode(RunBytes(oldDoc, r.OldRun))},
                        {"newHex", HexEncode(RunBytes(newDoc, r.NewRun))}});
    // Indents by two spaces and leaves non-ASCII characters as UTF-8. With replace, bytes that are
    // not valid UTF-8 come out as the replacement character, where the default handler would throw
    // and nothing would be written. The library's default object type sorts its keys, so they
    // appear in alphabetical order, not in the order set above.
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

} // namespace brenvik::cli
