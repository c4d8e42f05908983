#include "compare/string_usage.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "values/type_names.h"

#include <optional>
#include <vector>

namespace brenvik {

namespace {

using UseKind = std::uint64_t StringUsage::*;

// Every entry counted.
class EveryString {
public:
    explicit EveryString(std::size_t strings) { result_.PerString.resize(strings); }
    void Count(std::size_t index, UseKind kind) {
        if (index < result_.PerString.size()) ++(result_.PerString[index].*kind);
    }
    void Damaged() { ++result_.DamagedArrays; }
    [[nodiscard]] UsageCount Take() { return std::move(result_); }

private:
    UsageCount result_;
};

// One entry counted.
class OneString {
public:
    explicit OneString(std::size_t index) : index_(index) {}
    void Count(std::size_t index, UseKind kind) {
        if (index == index_) ++(usage_.*kind);
    }
    void Damaged() {}
    [[nodiscard]] StringUsage Take() const { return usage_; }

private:
    std::size_t index_;
    StringUsage usage_;
};

// The walk over every class, property and object array element, telling tally each string
// index met and how it is used.
template <class Tally> class Counter {
public:
    Counter(const TemplateDocument& doc, Tally& tally)
        : doc_(doc), tally_(tally), strings_(StringsOf(doc).size()), kinds_(strings_) {}

    void Run() {
        for (int i = 0; i < ClassCount(doc_); ++i) {
            Count(ClassNameIndex(doc_, i), &StringUsage::ClassNames);
            ForEachPropertyOf(doc_, i, [&](const TProperty& property) {
                Property(NameIndexOf(property), TypeIndexOf(property), ValueOf(property), 0);
            });
        }
    }

    // The uses inside one value of the given type, as the walk counts them for a property.
    void Value(std::uint16_t typeIndex, ByteView value, int depth = 0) {
        const ValueKind kind = KindOf(typeIndex);
        if (const auto index = StringIndexIn(kind, value)) Count(*index, &StringUsage::Values);
        if (kind == ValueKind::ObjectArray) Array(value, depth);
    }

private:
    // Arrays inside arrays are followed this deep; a deeper one is counted as damaged.
    static constexpr int MaxDepth = MaxNestedArrays;

    void Count(std::size_t index, UseKind kind) { tally_.Count(index, kind); }

    void Property(std::uint16_t nameIndex, std::uint16_t typeIndex, ByteView value, int depth) {
        Count(nameIndex, &StringUsage::PropertyNames);
        Count(typeIndex, &StringUsage::TypeNames);
        Value(typeIndex, value, depth);
    }

    // A type's kind, worked out once per type name.
    ValueKind KindOf(std::uint16_t typeIndex) {
        if (typeIndex >= strings_) return KindOfType(StringAt(doc_, typeIndex));
        std::optional<ValueKind>& kind = kinds_[typeIndex];
        if (!kind) kind = KindOfType(StringAt(doc_, typeIndex));
        return *kind;
    }

    void Array(ByteView value, int depth) {
        if (depth >= MaxDepth) {
            tally_.Damaged();
            return;
        }
        // A damaged array counts only as damaged: its elements are counted only once the whole
        // value has decoded.
        const auto view = TryDecodeObjectArrayView(value);
        if (!view) {
            tally_.Damaged();
            return;
        }
        for (const ArrayElementView& element : view->Elements)
            for (const ArrayPropertyView& property : element.Properties)
                Property(property.NameIndex(), property.TypeIndex(), property.Value(), depth + 1);
    }

    const TemplateDocument& doc_;
    Tally& tally_;
    std::size_t strings_;
    std::vector<std::optional<ValueKind>> kinds_; // by type index
};

} // namespace

UsageCount CountStringUsage(const TemplateDocument& doc) {
    EveryString tally(StringsOf(doc).size());
    Counter(doc, tally).Run();
    return tally.Take();
}

StringUsage CountUsesOfString(const TemplateDocument& doc, std::size_t index) {
    if (index >= StringsOf(doc).size()) throw ListIndexError(static_cast<long long>(index));
    OneString tally(index);
    Counter(doc, tally).Run();
    return tally.Take();
}

StringUsage CountUsesInValue(const TemplateDocument& doc, std::uint16_t typeIndex, ByteView value,
                             std::size_t index) {
    OneString tally(index);
    Counter(doc, tally).Value(typeIndex, value);
    return tally.Take();
}

} // namespace brenvik
