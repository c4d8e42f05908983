/*
 * Reads object arrays written out as JSON elements and lays them out as bytes again. The reading
 * is recursive: ReadField leads through ReadElements, ReadElement and ReadElementProperties to
 * ReadElementProperty, which calls ReadField one depth further in for an array inside an element.
 * An inner array is encoded into its property's value as soon as that property is read, and its
 * parts are dropped unless a text inside was changed. Such parts stay, marked by TextsChanged in
 * the arrays around them, until EnterTexts is called once the strings are known. The path, text
 * and field buffers are shared by all depths, so one reader serves one reading at a time.
 */
#include "json/json_array_input.h"

#include "json/json_form.h"

#include "document/object_array_codec.h"
#include "document/template_file.h"

#include <utility>

namespace brenvik::json_form {

namespace {

// key is a bit number, either a PropertyKey or one of the keys local to ReadElement.
bool Has(unsigned seen, int key) {
    return (seen & (1u << key)) != 0;
}

} // namespace

// The view may lie in text_, which the next string read reuses, so callers copy or decode it
// before they read on.
std::string_view ArrayReader::TextView(const PathRef& path) {
    JsonInput& in = fields_.Input();
    if (in.Peek() != '"') fields_.RefuseKind(path, "a string");
    return in.StringView(text_);
}

// Indexes run from 0 to MaxArrayDepth + 1. The last is needed because ReadField stores its path
// before ReadElements refuses that depth. The vector is not resized again, so references held by
// outer depths stay valid through the recursion.
ArrayReader::PathScratch& ArrayReader::Scratch(int depth) {
    // Made whole at once: a path of an outer depth stays where it is while inner ones are made.
    if (paths_.empty()) paths_.resize(MaxArrayDepth + 2); // the one past is refused
    return paths_[static_cast<std::size_t>(depth)];
}

void ArrayReader::ReadField(int key, const std::string& propertiesPath, std::int32_t row,
                            std::unique_ptr<ArrayJson>& array, int depth) {
    // The three fields come in separate calls and in whatever order the file has them; the first
    // one makes the array and the others add to it.
    if (!array) array = std::make_unique<ArrayJson>();
    const PathRef path(propertiesPath, row, PropertyKeyNames[key]);
    switch (key) {
    case PropertyActiveFlag:
        array->ActiveFlag = static_cast<std::uint8_t>(fields_.ReadInteger(path, 0, 255));
        break;
    case PropertyElements: {
        // ReadElements uses this path by reference until the array ends. Keeping it in the slot of
        // its own depth stops an inner array from overwriting it.
        std::string& elementsPath = Scratch(depth).ElementsPath;
        elementsPath = path.Text();
        ReadElements(elementsPath, *array, depth);
        break;
    }
    default:
        // What is left is "afterElements", the hex of the bytes that follow the last element.
        fields_.DecodeHex(path, TextView(path), array->After);
    }
}

// Takes the keys once the whole property has been read, as they may come in any order. Refuse does
// not return, so the first conflict or gap found is the one reported.
void ArrayReader::CheckForm(unsigned seen, const std::string& propertiesPath, std::int32_t row) {
    // A single one of these keys chooses the form by elements. A property with "hex" and
    // "elements" is thus refused for its "hex", and one with "elements" alone for its missing
    // "activeFlag".
    const bool byElements = Has(seen, PropertyActiveFlag) || Has(seen, PropertyElements) ||
                            Has(seen, PropertyAfterElements);
    if (!byElements) {
        // Only "hex" is required in this form; "text" and "sum" may be absent.
        if (!Has(seen, PropertyHex))
            fields_.Refuse(PathRef(propertiesPath, row), "the field \"hex\" is missing");
        return;
    }
    for (const int key : {PropertyHex, PropertyText, PropertySum})
        if (Has(seen, key))
            fields_.Refuse(PathRef(propertiesPath, row, PropertyKeyNames[key]),
                           "an object array given by its elements has no \"" +
                               std::string(PropertyKeys[key]) +
                               "\": give its hex, text and sum, or its activeFlag, elements and "
                               "afterElements");
    for (const int key : {PropertyActiveFlag, PropertyElements, PropertyAfterElements})
        if (!Has(seen, key))
            fields_.Refuse(PathRef(propertiesPath, row),
                           "the field \"" + std::string(PropertyKeys[key]) + "\" is missing");
}

void ArrayReader::ReadElements(const std::string& path, ArrayJson& array, int depth) {
    // Checked before anything of the array is read, which bounds the recursion. A class's property
    // starts at depth 1, so arrays at depth MaxArrayDepth are still read.
    if (depth > MaxArrayDepth)
        fields_.Refuse(path, "object arrays nest more than " + std::to_string(MaxArrayDepth) +
                                 " deep here; give this one by its hex");
    JsonInput& in = fields_.Input();
    if (in.Peek() != '[') fields_.RefuseKind(path, "an array");
    in.Take('[', "'['");
    if (in.TakeIf(']')) return;
    do {
        // Tested before each element is read, so that the list cannot grow past LargestCount
        // however long the file goes on.
        if (array.Elements.size() >= array_layout::LargestCount)
            fields_.Refuse(path, "too many elements");
        ReadElement(path, array, depth);
    } while (in.More(']'));
}

void ArrayReader::ReadElement(const std::string& arrayPath, ArrayJson& array, int depth) {
    static constexpr std::string_view Keys[] = {"header", "properties", "trailer"};
    enum { Header, Properties, Trailer, Count };
    // The element's path, and its properties' (kept for their paths).
    PathScratch& scratch = Scratch(depth);
    // The path carries the index the element will have: with two elements already stored it ends
    // in "[2]". This holds because the element is added to the array only at the very end.
    std::string& path = scratch.ElementPath;
    path.assign(arrayPath).append("[").append(std::to_string(array.Elements.size())).append("]");
    JsonInput& in = fields_.Input();
    if (in.Peek() != '{') fields_.RefuseKind(path, "an object");
    in.Take('{', "'{'");
    ElementJson element;
    unsigned seen = 0;
    if (!in.TakeIf('}')) {
        do {
            switch (fields_.ReadKey(Keys, Count, seen, path)) {
            case Header: {
                const PathRef headerPath(path, -1, "header");
                fields_.DecodeHex(headerPath, TextView(headerPath), element.Header);
                // The header's size is fixed, so a shorter or longer one is refused here, while
                // its path is at hand, and does not reach the codec.
                if (element.Header.size() != array_layout::ElementHeaderSize)
                    fields_.Refuse(headerPath, std::to_string(element.Header.size()) +
                                                   " bytes where an element header has " +
                                                   std::to_string(array_layout::ElementHeaderSize));
                break;
            }
            case Properties:
                // array is passed down too, so that a changed text in one of the properties can
                // mark it.
                scratch.PropertiesPath.assign(path).append(".properties");
                ReadElementProperties(scratch.PropertiesPath, element, array, depth);
                break;
            case Trailer:
                element.Trailer = static_cast<std::uint16_t>(
                    fields_.ReadInteger(PathRef(path, -1, "trailer"), 0, 0xFFFF));
                break;
            default:
                fields_.RefuseKey(Keys, Count, path, "an element", nullptr);
            }
        } while (in.More('}'));
    }
    // All three keys are required, even when there is nothing in them: an element without
    // properties has to say so with an empty list.
    for (const int key : {Header, Properties, Trailer})
        if (!Has(seen, key))
            fields_.Refuse(path, "the field \"" + std::string(Keys[key]) + "\" is missing");
    array.Elements.push_back(std::move(element));
}

void ArrayReader::ReadElementProperties(const std::string& path, ElementJson& element,
                                        ArrayJson& array, int depth) {
    JsonInput& in = fields_.Input();
    if (in.Peek() != '[') fields_.RefuseKind(path, "an array");
    in.Take('[', "'['");
    if (in.TakeIf(']')) return;
    do {
        if (element.Properties.size() >= array_layout::LargestCount)
            fields_.Refuse(path, "too many properties");
        // The size before the addition is the row of the new property, counted from 0, and names
        // it in messages.
        element.Properties.push_back(ReadElementProperty(
            path, static_cast<std::int32_t>(element.Properties.size()), array, depth));
    } while (in.More(']'));
}

// With the fields and the checks of a class's property.
ElementPropertyJson ArrayReader::ReadElementProperty(const std::string& arrayPath, std::int32_t row,
                                                     ArrayJson& array, int depth) {
    // With nullptr for the key the path names the property itself, for errors that concern no
    // single field.
    auto pathOf = [&](const char* key) { return PathRef(arrayPath, row, key); };
    JsonInput& in = fields_.Input();
    if (in.Peek() != '{') fields_.RefuseKind(pathOf(nullptr), "an object");
    in.Take('{', "'{'");
    ElementPropertyJson property;
    // The value used when the file gives no "word", a field that is not required below.
    property.Word = layout::PropertyWord;
    std::string name, type, text;
    std::string_view shownText; // text, or where the quick path found it
    std::uint32_t hexSum = 0, textSum = 0;
    std::pair<std::uint32_t, std::uint32_t> sum{};
    bool summed = false;
    unsigned seen = 0;
    // The quick path needs the opening brace taken already. If it fails it has taken nothing, so
    // the loop below starts at the same place. On success each bit below PropertyActiveFlag is
    // set, which relies on the keys of the hex form being numbered before those of the element
    // form. "sum" then counts as seen even when it did not parse, and summed tells the difference.
    if (ExportedFields exported; fields_.ReadExportedForm(exported)) {
        // Every field of a value given by its hex, in the export's own form.
        seen = (1u << PropertyActiveFlag) - 1;
        name.assign(exported.Name);
        type.assign(exported.Type);
        shownText = exported.Text;
        property.NameIndex = exported.NameIndex;
        property.TypeIndex = exported.TypeIndex;
        property.Word = exported.Word;
        property.Value.assign(exported.Value);
        hexSum = exported.HexSum;
        textSum = exported.TextSum;
        if (exported.Sum) {
            sum = *exported.Sum;
            summed = true;
        }
    } else if (!in.TakeIf('}')) {
        do {
            const int key = fields_.ReadKey(PropertyKeys, PropertyKeyCount, seen, pathOf(nullptr));
            switch (key) {
            case PropertyName:
                name.assign(TextView(pathOf("name")));
                break;
            case PropertyType:
                type.assign(TextView(pathOf("type")));
                break;
            case PropertyNameIndex:
                property.NameIndex =
                    static_cast<std::uint16_t>(fields_.ReadInteger(pathOf("nameIndex"), 0, 0xFFFF));
                break;
            case PropertyTypeIndex:
                property.TypeIndex =
                    static_cast<std::uint16_t>(fields_.ReadInteger(pathOf("typeIndex"), 0, 0xFFFF));
                break;
            case PropertyWord:
                property.Word =
                    static_cast<std::uint16_t>(fields_.ReadInteger(pathOf("word"), 0, 0xFFFF));
                break;
            case PropertyHex: {
                const std::string_view hex = TextView(pathOf("hex"));
                // The fingerprint is of the hex digits as written, not of the decoded bytes, and
                // is taken while the view is still valid.
                hexSum = Fnv1a(hex);
                fields_.DecodeHex(pathOf("hex"), hex, property.Value);
                break;
            }
            case PropertyText:
                // Copied, because fields that follow may overwrite the buffer behind the view;
                // shownText then points to the copy.
                text.assign(TextView(pathOf("text")));
                textSum = Fnv1a(text);
                shownText = text;
                break;
            case PropertySum:
                // A "sum" that does not parse is not an error: summed stays false and the text is
                // treated as changed.
                if (const auto parsed = ParseSum(TextView(pathOf("sum")))) {
                    sum = *parsed;
                    summed = true;
                }
                break;
            case PropertyActiveFlag:
            case PropertyElements:
            case PropertyAfterElements:
                // The inner array is one level deeper than the one this property belongs to.
                ReadField(key, arrayPath, row, property.Elements, depth + 1);
                break;
            default:
                fields_.RefuseKey(PropertyKeys, PropertyKeyCount, pathOf(nullptr), "a property",
                                  PropertyFieldList);
            }
        } while (in.More('}'));
    }
    for (const int key : {PropertyNameIndex, PropertyTypeIndex})
        if (!Has(seen, key))
            fields_.Refuse(pathOf(nullptr),
                           "the field \"" + std::string(PropertyKeys[key]) + "\" is missing");
    // Has to come before the value is used: from here on a property has either Elements or a value
    // from its hex, and Text only with the latter.
    CheckForm(seen, arrayPath, row);
    if (property.Elements) {
        // Encoded even when texts inside are still to be entered, so an array that is already too
        // long is refused now. EnterTexts replaces this value later.
        property.Value = Encode(*property.Elements, pathOf("elements"));
        if (property.Elements->TextsChanged) {
            property.Elements->Path = pathOf("elements").Text();
            // Marks the enclosing array too. As each level does the same on its way out, the mark
            // reaches the outermost array, and no level between drops its parts.
            array.TextsChanged = true;
        } else {
            property.Elements.reset();
        }
    } else if (property.Value.size() > array_layout::LargestCount) {
        fields_.Refuse(pathOf("hex"), "too long");
    }
    // Only a changed text is entered; "sum" tells what was changed.
    if (Has(seen, PropertyText) && (!summed || sum.second != textSum)) {
        // sum holds the fingerprints of the hex and the text, in that order. If only the text was
        // edited, the second differs and HexChanged is false. If only the hex was edited, no text
        // is entered and the new hex stands. Without a sum both count as changed. shownText is
        // copied here because it may point into the input.
        property.Text = ElementTextEdit{std::string(shownText), !summed || sum.first != hexSum,
                                        pathOf("text").Text()};
        array.TextsChanged = true;
    }
    // The strings are not known yet, so the index is noted together with the shown name for a
    // later check; nullptr says that the file showed none.
    fields_.NoteIndex(property.NameIndex, Has(seen, PropertyName) ? &name : nullptr,
                      pathOf("nameIndex"), pathOf("name"), "nameIndex");
    fields_.NoteIndex(property.TypeIndex, Has(seen, PropertyType) ? &type : nullptr,
                      pathOf("typeIndex"), pathOf("type"), "typeIndex");
    return property;
}

// Values of inner arrays must be laid out beforehand, since only property.Value is read here and
// not property.Elements. That also means no recursion, so the shared fieldsScratch_ can be reused
// for each element.
Bytes ArrayReader::Encode(const ArrayJson& array, const PathRef& path) {
    Bytes value =
        EncodeArrayStart(array.ActiveFlag, static_cast<std::uint32_t>(array.Elements.size()));
    for (const ElementJson& element : array.Elements) {
        fieldsScratch_.clear();
        for (const ElementPropertyJson& property : element.Properties)
            fieldsScratch_.push_back(
                {property.NameIndex, property.TypeIndex, property.Word, property.Value});
        value += EncodeArrayElement(element.Header, fieldsScratch_, element.Trailer);
        // Checked after each element so that an oversized value stops growing early; the check at
        // the end covers the bytes added from After.
        if (value.size() > array_layout::LargestCount) fields_.Refuse(path, "too long");
    }
    value += array.After;
    if (value.size() > array_layout::LargestCount) fields_.Refuse(path, "too long");
    return value;
}

// Works from the inside out and updates the values of the properties only. The array passed in is
// not laid out itself, so the caller has to call Encode on it afterwards.
void ArrayReader::EnterTexts(ArrayJson& array) {
    for (ElementJson& element : array.Elements)
        for (ElementPropertyJson& property : element.Properties) {
            if (property.Elements) {
                // The inner texts go first because Encode copies the property values as they are
                // at that moment. The path was stored at reading time for this call, and the parts
                // are dropped once the value is final.
                EnterTexts(*property.Elements);
                property.Value = Encode(*property.Elements, property.Elements->Path);
                property.Elements.reset();
            } else if (property.Text) {
                // The value read from the hex is handed over with the new text and HexChanged, so
                // that an edit of both can be told from an edit of the text alone.
                property.Value =
                    fields_.EnteredValue(property.Text->Path, property.TypeIndex, property.Value,
                                         property.Text->Utf8Text, property.Text->HexChanged);
                property.Text.reset();
            }
        }
}

} // namespace brenvik::json_form
