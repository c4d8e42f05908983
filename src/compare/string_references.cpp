/*
 * Walks a value's bytes and reports each 16-bit string table index in them with its offset,
 * recursing through nested object arrays. The remapping function runs that same walk, patching a
 * copy at the reported offsets. An array that cannot be entered clears a flag but does not stop
 * the walk, so its siblings are still visited.
 */
#include "compare/string_references.h"

#include "document/little_endian.h"
#include "document/object_array_codec.h"
#include "values/type_names.h"

namespace brenvik {

namespace {

using Role = StringReference::Role;

class Walker {
public:
    Walker(const StringList& names, const std::function<void(const StringReference&)>& visit)
        : names_(names), visit_(visit) {}

    // at is where value starts within the outermost value, so reported offsets fit the whole
    // buffer at any depth.
    void Value(ValueKind kind, ByteView value, std::size_t at, int depth) {
        if (const auto offset = StringIndexOffset(kind, value))
            visit_({at + *offset, LoadU16(value.data() + *offset), Role::Value, &where_});
        if (kind == ValueKind::ObjectArray) Array(value, at, depth);
    }

    [[nodiscard]] bool Complete() const { return complete_; }

private:
    void Array(ByteView value, std::size_t at, int depth) {
        if (depth >= MaxNestedArrays) {
            complete_ = false;
            return;
        }
        const auto view = TryDecodeObjectArrayView(value);
        if (!view) {
            complete_ = false;
            return;
        }
        for (std::size_t e = 0; e < view->Elements.size(); ++e) {
            const std::vector<ArrayPropertyView>& properties = view->Elements[e].Properties;
            for (std::size_t p = 0; p < properties.size(); ++p) {
                const ArrayPropertyView& property = properties[p];
                // ValueAt() counts from the start of this array; stepping back over the fixed
                // fields gives the record's start, where the name index lies.
                const std::size_t record =
                    at + property.ValueAt() - array_layout::PropertyFieldsSize;
                // Pushed before the visits and popped after the recursion, so where_ holds exactly
                // the path to the current property.
                where_.push_back({e, p});
                visit_({record, property.NameIndex(), Role::ElementName, &where_});
                visit_({record + array_layout::PropertyTypeInRecord, property.TypeIndex(),
                        Role::ElementType, &where_});
                // For an array at 100 whose property value starts 40 bytes in, the nested call
                // gets at = 140.
                Value(KindOf(property.TypeIndex()), property.Value(), at + property.ValueAt(),
                      depth + 1);
                where_.pop_back();
            }
        }
    }

    // An index past the table's end gives Other, so such a value is not entered as an array.
    ValueKind KindOf(std::uint16_t typeIndex) const {
        return typeIndex < names_.size() ? KindOfType(names_[typeIndex]) : ValueKind::Other;
    }

    const StringList& names_;
    const std::function<void(const StringReference&)>& visit_;
    std::vector<ArrayLevel> where_;
    bool complete_ = true;
};

} // namespace

bool ForEachStringReference(std::string_view type, ByteView value, const StringList& names,
                            const std::function<void(const StringReference&)>& visit) {
    Walker walker(names, visit);
    walker.Value(KindOfType(type), value, 0, 0);
    return walker.Complete();
}

Bytes RemapStringReferences(std::string_view type, ByteView value, const StringList& names,
                            const std::function<std::uint16_t(std::uint16_t)>& map,
                            bool* complete) {
    // The walk reads value while writes go to out, so element types are still looked up by their
    // old indices in names.
    Bytes out(value);
    const bool all = ForEachStringReference(type, value, names, [&](const StringReference& ref) {
        StoreU16(out.data() + ref.At, map(ref.Index));
    });
    if (complete != nullptr) *complete = all;
    return out;
}

} // namespace brenvik
