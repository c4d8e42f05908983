#include "compare/element_edits.h"

#include "compare/template_access.h"
#include "document/errors.h"
#include "document/little_endian.h"
#include "document/text.h"
#include "values/type_names.h"

#include <map>
#include <optional>
#include <set>

namespace brenvik {

namespace {


std::string Quoted(std::string_view bytes) {
    return '"' + Cp1252ToUtf8(bytes) + '"';
}

} // namespace

const ObjectArrayView& ElementWalker::View(ByteView value, const std::string& path) {
    const auto known = views_.find({value.data(), value.size()});
    if (known != views_.end()) return known->second;
    std::string why;
    auto view = TryDecodeObjectArrayView(value, &why);
    if (!view)
        throw Refusal(path +
                          " is an opaque value: the object array layout does not account for it (" +
                          why + ")",
                      MessageEncoding::Utf8);
    return views_.emplace(std::pair{value.data(), value.size()}, std::move(*view)).first->second;
}

ElementPlace ElementWalker::Find(ByteView value, const std::vector<ElementStep>& steps,
                                 std::string_view shown, const ArrayEntered& onArray) {
    ElementPlace place;
    place.Value = value;
    std::string path(shown);
    for (const ElementStep& step : steps) {
        if (!place.Levels.empty() && !IsObjectArrayType(place.Type))
            throw Refusal(path + " is of type " + Quoted(place.Type) +
                              ", which holds no object array",
                          MessageEncoding::Utf8);
        const ObjectArrayView& view = View(place.Value, path);
        place.Counts.push_back(view.Elements.size());
        if (onArray) onArray(path, view.Elements.size());
        if (step.Element >= view.Elements.size())
            throw Refusal(path + " has " + std::to_string(view.Elements.size()) +
                              " elements: there is no element " + std::to_string(step.Element),
                          MessageEncoding::Utf8);
        const ArrayElementView& element = view.Elements[step.Element];
        path += '[' + std::to_string(step.Element) + ']';
        const auto property = FindElementProperty(element, names_, step.Name);
        if (!property)
            throw Refusal(path + " has no property \"" + step.Name + "\"", MessageEncoding::Utf8);
        path += '.' + step.Name;
        const ArrayPropertyView& found = element.Properties[*property];
        place.Levels.push_back({step.Element, *property});
        place.Value = found.Value();
        place.Type = NameIn(names_, found.TypeIndex());
    }
    return place;
}

ElementPlace ElementWalker::Walk(ByteView value, const std::vector<ArrayLevel>& where,
                                 std::vector<std::string>* names) {
    ElementPlace place;
    place.Value = value;
    std::string path = "the array";
    for (const ArrayLevel& level : where) {
        const ObjectArrayView& view = View(place.Value, path);
        place.Counts.push_back(view.Elements.size());
        path += '[' + std::to_string(level.Element) + ']';
        if (level.Element >= view.Elements.size() ||
            level.Property >= view.Elements[level.Element].Properties.size())
            throw Refusal(path + " has no property " + std::to_string(level.Property),
                          MessageEncoding::Utf8);
        const ArrayElementView& element = view.Elements[level.Element];
        if (names) names->push_back(ElementPropertyNames(element, names_)[level.Property]);
        const ArrayPropertyView& property = element.Properties[level.Property];
        place.Levels.push_back(level);
        place.Value = property.Value();
        place.Type = NameIn(names_, property.TypeIndex());
        path += '.' + std::to_string(level.Property);
    }
    return place;
}

ElementPlace ElementWalker::At(ByteView value, const std::vector<ArrayLevel>& where) {
    return Walk(value, where, nullptr);
}

std::string ElementWalker::PathOf(ByteView value, std::string_view base,
                                  const std::vector<ArrayLevel>& where) {
    std::vector<std::string> names;
    (void)Walk(value, where, &names);
    ElementPath path{std::string(base), {}};
    for (std::size_t k = 0; k < where.size(); ++k)
        path.Steps.push_back({where[k].Element, std::move(names[k])});
    return ElementPathText(path);
}

ElementPlace FindElementPlace(ByteView value, const StringList& names,
                              const std::vector<ElementStep>& steps, std::string_view shown,
                              const ArrayEntered& onArray) {
    return ElementWalker(names).Find(value, steps, shown, onArray);
}

ElementPlace ElementPlaceAt(ByteView value, const StringList& names,
                            const std::vector<ArrayLevel>& where) {
    return ElementWalker(names).At(value, where);
}

std::string ElementPathOf(ByteView value, const StringList& names, std::string_view base,
                          const std::vector<ArrayLevel>& where) {
    return ElementWalker(names).PathOf(value, base, where);
}

// One array's changes: by element and property, a new value or changes inside the array it
// holds; elements left out; elements appended.
struct ArrayEdits::Node {
    struct Change {
        std::optional<Bytes> Value;
        std::unique_ptr<Node> Inner;
    };
    std::map<std::pair<std::size_t, std::size_t>, Change> Below;
    std::set<std::size_t> Removed;
    std::vector<Bytes> Appended;
};

ArrayEdits::ArrayEdits() : root_(std::make_unique<Node>()) {
}
ArrayEdits::~ArrayEdits() = default;
ArrayEdits::ArrayEdits(ArrayEdits&&) noexcept = default;
ArrayEdits& ArrayEdits::operator=(ArrayEdits&&) noexcept = default;

ArrayEdits::Node& ArrayEdits::NodeAt(const std::vector<ArrayLevel>& arrayAt) {
    Node* node = root_.get();
    for (const ArrayLevel& level : arrayAt) {
        Node::Change& change = node->Below[{level.Element, level.Property}];
        if (change.Value)
            throw Refusal("an element property whose value is replaced whole cannot change inside");
        if (!change.Inner) change.Inner = std::make_unique<Node>();
        node = change.Inner.get();
    }
    return *node;
}

void ArrayEdits::SetValue(const std::vector<ArrayLevel>& where, Bytes value) {
    if (where.empty()) throw Refusal("an element property needs a level at least");
    const std::vector<ArrayLevel> arrayAt(where.begin(), where.end() - 1);
    Node::Change& change = NodeAt(arrayAt).Below[{where.back().Element, where.back().Property}];
    if (change.Inner)
        throw Refusal("an element property changed inside cannot be replaced whole as well");
    change.Value = std::move(value);
}

void ArrayEdits::RemoveElement(const std::vector<ArrayLevel>& arrayAt, std::size_t element) {
    NodeAt(arrayAt).Removed.insert(element);
}

void ArrayEdits::AppendElement(const std::vector<ArrayLevel>& arrayAt, Bytes element) {
    NodeAt(arrayAt).Appended.push_back(std::move(element));
}

bool ArrayEdits::Empty() const {
    return root_->Below.empty() && root_->Removed.empty() && root_->Appended.empty();
}

Bytes ArrayEdits::ApplyNode(const Node& node, ByteView value) {
    const ObjectArrayView view = DecodeObjectArrayView(value);
    const std::size_t count = view.Elements.size();
    const auto missing = [count](std::size_t element) {
        return Refusal("there is no element " + std::to_string(element) + ": the array has " +
                       std::to_string(count));
    };
    if (!node.Removed.empty() && *node.Removed.rbegin() >= count)
        throw missing(*node.Removed.rbegin());
    if (!node.Below.empty() && node.Below.rbegin()->first.first >= count)
        throw missing(node.Below.rbegin()->first.first);
    std::vector<ArrayElementEdit> elements;
    elements.reserve(count + node.Appended.size());
    auto next = node.Below.begin();
    for (std::size_t i = 0; i < count; ++i) {
        ArrayElementEdit edit;
        edit.Original = &view.Elements[i];
        for (; next != node.Below.end() && next->first.first == i; ++next) {
            const std::size_t property = next->first.second;
            if (property >= edit.Original->Properties.size())
                throw Refusal("element " + std::to_string(i) + " has no property " +
                              std::to_string(property));
            const auto& change = next->second;
            edit.NewValues.emplace_back(
                property, change.Value ? *change.Value
                                       : ApplyNode(*change.Inner,
                                                   edit.Original->Properties[property].Value()));
        }
        if (!node.Removed.contains(i)) elements.push_back(std::move(edit));
    }
    for (const Bytes& made : node.Appended) {
        ArrayElementEdit edit;
        edit.Made = made;
        elements.push_back(std::move(edit));
    }
    return EncodeObjectArray(view, view.ActiveFlag, elements);
}

Bytes ArrayEdits::ApplyTo(ByteView value) const {
    return ApplyNode(*root_, value);
}

void SetElementValue(TemplateDocument& doc, int classIndex, int row,
                     const std::vector<ArrayLevel>& where, ByteView value) {
    ArrayEdits edits;
    edits.SetValue(where, Bytes(value));
    ReplaceValueOf(doc, classIndex, row, edits.ApplyTo(ValueOf(PropertyOf(doc, classIndex, row))));
}

LoneElement::LoneElement(ByteView bytes)
    : value_(std::make_unique<Bytes>(EncodeArrayStart(1, 1) + Bytes(bytes))) {
    if (bytes.size() < array_layout::SmallestElement)
        throw Refusal(std::to_string(bytes.size()) + " bytes, and an element takes " +
                      std::to_string(array_layout::SmallestElement) + " at least");
    view_ = DecodeObjectArrayView(*value_);
    if (!view_.AfterElements().empty())
        throw Refusal(std::to_string(view_.AfterElements().size()) +
                      " bytes follow the element's trailer");
}

namespace {

// depth: that of the arrays the element's properties hold. False when one lies deeper than
// arrays are looked into (a crafted value must not exhaust the stack).
bool VisitPlaces(const ArrayElementView& element, const StringPlace& place, std::size_t base,
                 int depth) {
    bool complete = true;
    for (const ArrayPropertyView& property : element.Properties) {
        const std::size_t record = base + property.ValueAt() - array_layout::PropertyFieldsSize;
        (void)place(record, property.NameIndex());
        const std::string type(
            place(record + array_layout::PropertyTypeInRecord, property.TypeIndex()));
        const ValueKind kind = KindOfType(type);
        const ByteView value = property.Value();
        if (const auto offset = StringIndexOffset(kind, value)) {
            (void)place(base + property.ValueAt() + *offset, LoadU16(value.data() + *offset));
        } else if (kind == ValueKind::ObjectArray) {
            if (depth >= MaxNestedArrays) {
                complete = false;
                continue;
            }
            // An array that does not decode is an opaque value: nothing in it is read.
            if (const auto inner = TryDecodeObjectArrayView(value))
                for (const ArrayElementView& nested : inner->Elements)
                    complete = VisitPlaces(nested, place, base + property.ValueAt(), depth + 1) &&
                               complete;
        }
    }
    return complete;
}

// The places of an element as (offset in the element, text), the texts as place gives them.
struct PlacedText {
    std::size_t At;
    std::string Text;
    friend bool operator==(const PlacedText&, const PlacedText&) = default;
};

} // namespace

bool VisitStringPlaces(const ArrayElementView& element, const StringPlace& place) {
    return VisitPlaces(element, place, 0, 1);
}

std::optional<std::vector<std::string>> ElementStrings(const ArrayElementView& element,
                                                       const StringList& names) {
    std::vector<std::string> texts;
    bool past = false;
    const bool complete =
        VisitStringPlaces(element, [&](std::size_t, std::uint16_t index) -> std::string_view {
            if (index >= names.size()) {
                past = true;
                return {};
            }
            texts.push_back(names[index]);
            return names[index];
        });
    if (past || !complete) return std::nullopt;
    return texts;
}

std::optional<std::size_t> CountStringPlaces(const ArrayElementView& element,
                                             const std::vector<std::string>& texts) {
    std::size_t k = 0;
    bool tooFew = false;
    const bool complete =
        VisitStringPlaces(element, [&](std::size_t, std::uint16_t) -> std::string_view {
            if (k >= texts.size()) {
                tooFew = true;
                return {};
            }
            return texts[k++];
        });
    if (tooFew) return std::nullopt;
    if (!complete)
        throw Refusal("the element holds arrays nested more than " +
                      std::to_string(MaxNestedArrays) +
                      " deep, whose strings cannot be carried by their texts");
    return k;
}

Bytes RepointElement(const LoneElement& element, const std::vector<std::string>& texts,
                     const IndexForText& indexOf) {
    const ArrayElementView& view = element.View();
    Bytes out(view.Span);
    std::size_t k = 0;
    // The element's places were counted (CountStringPlaces) before it is repointed.
    (void)VisitStringPlaces(view, [&](std::size_t at, std::uint16_t index) -> std::string_view {
        const std::string& text = texts.at(k++);
        StoreU16(out.data() + (at - view.At), indexOf(index, text));
        return text;
    });
    return out;
}

bool SameElement(const ArrayElementView& element, const StringList& names,
                 const LoneElement& carried, const std::vector<std::string>& texts) {
    const ArrayElementView& other = carried.View();
    if (element.Span.size() != other.Span.size()) return false;
    bool past = false;
    std::vector<PlacedText> here, there;
    bool complete =
        VisitStringPlaces(element, [&](std::size_t at, std::uint16_t index) -> std::string_view {
            if (index >= names.size()) past = true;
            here.push_back({at - element.At, std::string(NameIn(names, index))});
            return NameIn(names, index);
        });
    std::size_t k = 0;
    complete = VisitStringPlaces(other,
                                 [&](std::size_t at, std::uint16_t) -> std::string_view {
                                     const std::string_view text =
                                         k < texts.size() ? std::string_view(texts[k]) : "";
                                     ++k;
                                     there.push_back({at - other.At, std::string(text)});
                                     return text;
                                 }) &&
               complete;
    if (!complete || past || k != texts.size() || here != there) return false;
    // Apart from the indices, the very bytes.
    Bytes a(element.Span), b(other.Span);
    for (const PlacedText& place : here) {
        StoreU16(a.data() + place.At, 0);
        StoreU16(b.data() + place.At, 0);
    }
    return a == b;
}

} // namespace brenvik
