#pragma once
// Changes inside object array values, addressed by element: where an element path leads in a
// value, element property values set, elements removed and appended, all made to one value at
// once through the array codec; and the string references of an element, which travel to
// another string table by their text.

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "document/document.h"
#include "document/object_array_codec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// Where the steps of an element path lead inside an array value.
struct ElementPlace {
    std::vector<ArrayLevel> Levels;  // one per step
    std::vector<std::size_t> Counts; // the element count of the array each step enters
    ByteView Value;                  // the last step's property value (no steps: the array)
    std::string_view Type;           // its type's text (no steps: empty)
};

// Follows steps down value, each property found by its name part in names (letter case
// ignored, as FindElementProperty does). Throws Refusal saying which step goes nowhere: an
// array the layout does not account for, an element past the end, a name the element lacks, a
// property on the way that holds no array. shown is the path as far as value (the holding
// property's address), for the messages. onArray, when given, is called with each array's path
// and element count as the walk enters it, before its element is looked for.
using ArrayEntered = std::function<void(const std::string& path, std::size_t count)>;
[[nodiscard]] ElementPlace FindElementPlace(ByteView value, const StringList& names,
                                            const std::vector<ElementStep>& steps,
                                            std::string_view shown,
                                            const ArrayEntered& onArray = {});

// The place that levels lead to in value (as FindElementPlace finds it). Throws Refusal as it
// does.
[[nodiscard]] ElementPlace ElementPlaceAt(ByteView value, const StringList& names,
                                          const std::vector<ArrayLevel>& where);

// The levels of where as a path, from the property that holds value: "Stock[1].Price".
[[nodiscard]] std::string ElementPathOf(ByteView value, const StringList& names,
                                        std::string_view base,
                                        const std::vector<ArrayLevel>& where);

// The same lookups for many places: each array is decoded once, however many places are
// looked up in it. The values must outlive the walker, which keeps views into them.
class ElementWalker {
public:
    explicit ElementWalker(const StringList& names) : names_(names) {}

    [[nodiscard]] ElementPlace Find(ByteView value, const std::vector<ElementStep>& steps,
                                    std::string_view shown, const ArrayEntered& onArray = {});
    [[nodiscard]] ElementPlace At(ByteView value, const std::vector<ArrayLevel>& where);
    [[nodiscard]] std::string PathOf(ByteView value, std::string_view base,
                                     const std::vector<ArrayLevel>& where);
    // value decoded; Refusal, naming path, for a value the layout does not account for.
    [[nodiscard]] const ObjectArrayView& View(ByteView value, const std::string& path);

private:
    ElementPlace Walk(ByteView value, const std::vector<ArrayLevel>& where,
                      std::vector<std::string>* names);

    const StringList& names_;
    std::map<std::pair<const char*, std::size_t>, ObjectArrayView> views_;
};

// Changes to the inside of one object array value, each addressed by the levels down from it
// (none: the value's own elements). ApplyTo writes them all at once; every byte they do not
// touch stays as read.
class ArrayEdits {
public:
    ArrayEdits();
    ~ArrayEdits();
    ArrayEdits(ArrayEdits&&) noexcept;
    ArrayEdits& operator=(ArrayEdits&&) noexcept;

    // The element property at where takes value.
    void SetValue(const std::vector<ArrayLevel>& where, Bytes value);
    // Element element of the array at arrayAt is left out.
    void RemoveElement(const std::vector<ArrayLevel>& arrayAt, std::size_t element);
    // An element laid out whole (as EncodeArrayElement lays it out) goes after the array's
    // elements, after those appended before it.
    void AppendElement(const std::vector<ArrayLevel>& arrayAt, Bytes element);
    [[nodiscard]] bool Empty() const;

    // value with the changes made. Throws Refusal when value, or an array on the way, does not
    // decode, or a change names an element or a property that is not there.
    [[nodiscard]] Bytes ApplyTo(ByteView value) const;

private:
    struct Node;
    Node& NodeAt(const std::vector<ArrayLevel>& arrayAt);
    static Bytes ApplyNode(const Node& node, ByteView value);
    std::unique_ptr<Node> root_;
};

// The property at classIndex, row holds an object array; the element property at where in it
// takes value, and nothing else changes.
void SetElementValue(TemplateDocument& doc, int classIndex, int row,
                     const std::vector<ArrayLevel>& where, ByteView value);

// One element decoded from its own bytes (an element's span, as a patch carries it). Throws
// Refusal when they are not exactly one element.
class LoneElement {
public:
    explicit LoneElement(ByteView bytes);
    // Its offsets count from the start of a one-element array value the element ends.
    [[nodiscard]] const ArrayElementView& View() const { return view_.Elements.front(); }

private:
    std::unique_ptr<Bytes> value_; // on the heap, so that a move leaves the view valid
    ObjectArrayView view_;
};

// The places in an element that refer to string entries, in order: each property's name index
// and type index, then the string its value refers to, or, for a value of an object array type
// that decodes, the places of its elements in turn. place is called with each one's offset (in
// the bytes the element was decoded from) and index, and returns the text the index stands for
// there: a value is read by its type's text. False when an array lies deeper than
// MaxNestedArrays below the element: it is not looked into, and the places are not all known.
using StringPlace = std::function<std::string_view(std::size_t at, std::uint16_t index)>;
[[nodiscard]] bool VisitStringPlaces(const ArrayElementView& element, const StringPlace& place);

// The texts of an element's places in names; nullopt when one refers past the table (its
// meaning cannot travel).
[[nodiscard]] std::optional<std::vector<std::string>>
ElementStrings(const ArrayElementView& element, const StringList& names);

// The number of places an element has when its places stand for texts, in order; nullopt when
// texts are too few for them. Refusal when the element holds arrays nested deeper than
// MaxNestedArrays.
[[nodiscard]] std::optional<std::size_t> CountStringPlaces(const ArrayElementView& element,
                                                           const std::vector<std::string>& texts);

// The element's bytes with the index at each place replaced by indexOf(its index, its text),
// the texts given in order (as ElementStrings gives them).
using IndexForText = std::function<std::uint16_t(std::uint16_t index, const std::string& text)>;
[[nodiscard]] Bytes RepointElement(const LoneElement& element,
                                   const std::vector<std::string>& texts,
                                   const IndexForText& indexOf);

// Whether an element of a table means what an element carried with its texts means: the same
// bytes but at its places, and there the same texts.
[[nodiscard]] bool SameElement(const ArrayElementView& element, const StringList& names,
                               const LoneElement& carried, const std::vector<std::string>& texts);

} // namespace brenvik
