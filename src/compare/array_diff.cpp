#include "compare/array_diff.h"

#include "document/object_array_codec.h"
#include "values/type_names.h"

namespace brenvik {

namespace {


// The same properties in the same order, by the texts of their names and types, with the same
// record words (bytes no property's value carries).
bool SameProperties(const ArrayElementView& a, const StringList& aNames, const ArrayElementView& b,
                    const StringList& bNames) {
    if (a.Properties.size() != b.Properties.size()) return false;
    for (std::size_t j = 0; j < a.Properties.size(); ++j) {
        const ArrayPropertyView& p = a.Properties[j];
        const ArrayPropertyView& q = b.Properties[j];
        if (NameIn(aNames, p.NameIndex()) != NameIn(bNames, q.NameIndex()) ||
            NameIn(aNames, p.TypeIndex()) != NameIn(bNames, q.TypeIndex()) || p.Word() != q.Word())
            return false;
        // A name past the table has no text: the index tells it.
        if (p.NameIndex() >= aNames.size() && p.NameIndex() != q.NameIndex()) return false;
    }
    return true;
}

class Differ {
public:
    Differ(const StringList& oldNames, const StringList& newNames)
        : oldNames_(oldNames), newNames_(newNames) {}

    void Arrays(const ObjectArrayView& a, const ObjectArrayView& b) {
        const std::size_t paired = std::min(a.Elements.size(), b.Elements.size());
        for (std::size_t i = 0; i < paired; ++i)
            Elements(i, a.Elements[i], b.Elements[i]);
        for (std::size_t i = paired; i < a.Elements.size(); ++i)
            changes_.push_back({ArrayChange::Kind::ElementRemoved, where_, i});
        for (std::size_t i = paired; i < b.Elements.size(); ++i)
            changes_.push_back({ArrayChange::Kind::ElementAdded, where_, i});
    }

    std::vector<ArrayChange> Take() { return std::move(changes_); }

private:
    void Elements(std::size_t i, const ArrayElementView& a, const ArrayElementView& b) {
        // Another class, or other properties: the element as a whole.
        if (a.Header != b.Header || a.Trailer != b.Trailer ||
            !SameProperties(a, oldNames_, b, newNames_)) {
            changes_.push_back({ArrayChange::Kind::ElementReplaced, where_, i});
            return;
        }
        const std::size_t before = changes_.size();
        for (std::size_t j = 0; j < a.Properties.size(); ++j) {
            const ArrayPropertyView& p = a.Properties[j];
            const ArrayPropertyView& q = b.Properties[j];
            const std::string_view type = NameIn(oldNames_, p.TypeIndex());
            if (SameValue(type, p.Value(), oldNames_, q.Value(), newNames_)) continue;
            where_.push_back({i, j});
            if (!Nested(type, p.Value(), q.Value()))
                changes_.push_back({ArrayChange::Kind::Value, where_, 0});
            where_.pop_back();
        }
        // Bytes no property carries (a record's word) tell the two apart only as a whole.
        if (changes_.size() == before && a.Span != b.Span)
            changes_.push_back({ArrayChange::Kind::ElementReplaced, where_, i});
    }

    // Compares two values of an array type element by element; false when either does not
    // decode, so that they differ as values.
    bool Nested(std::string_view type, ByteView a, ByteView b) {
        if (!IsObjectArrayType(type) || where_.size() >= MaxNestedArrays) return false;
        const auto x = TryDecodeObjectArrayView(a);
        const auto y = TryDecodeObjectArrayView(b);
        if (!x || !y || x->ActiveFlag != y->ActiveFlag || x->AfterElements() != y->AfterElements())
            return false;
        Arrays(*x, *y);
        return true;
    }

    const StringList& oldNames_;
    const StringList& newNames_;
    std::vector<ArrayLevel> where_;
    std::vector<ArrayChange> changes_;
};

} // namespace

std::optional<ElementPath> PathAlongLevels(std::string base, ByteView value,
                                           const std::vector<ArrayLevel>& levels,
                                           const StringList& names) {
    ElementPath path{std::move(base), {}};
    for (const ArrayLevel& level : levels) {
        const auto view = TryDecodeObjectArrayView(value);
        if (!view || level.Element >= view->Elements.size()) return std::nullopt;
        const ArrayElementView& element = view->Elements[level.Element];
        if (level.Property >= element.Properties.size()) return std::nullopt;
        path.Steps.push_back(
            {level.Element, std::move(ElementPropertyNames(element, names)[level.Property])});
        value = element.Properties[level.Property].Value();
    }
    return path;
}

std::string ElementText(const ElementPath& path, std::size_t element) {
    return ElementPathText(path) + '[' + std::to_string(element) + ']';
}

bool SameValue(std::string_view type, ByteView oldValue, const StringList& oldNames,
               ByteView newValue, const StringList& newNames) {
    if (oldValue != newValue) return false;
    const ValueKind kind = KindOfType(type);
    const auto index = StringIndexIn(kind, oldValue);
    return !index || NameIn(oldNames, *index) == NameIn(newNames, *index);
}

std::optional<std::vector<ArrayChange>> DiffObjectArrays(const ArraySide& oldSide,
                                                         const ArraySide& newSide) {
    const auto a = TryDecodeObjectArrayView(oldSide.Value);
    const auto b = TryDecodeObjectArrayView(newSide.Value);
    if (!a || !b || a->ActiveFlag != b->ActiveFlag || a->AfterElements() != b->AfterElements())
        return std::nullopt;
    Differ differ(*oldSide.Names, *newSide.Names);
    differ.Arrays(*a, *b);
    return differ.Take();
}

} // namespace brenvik
