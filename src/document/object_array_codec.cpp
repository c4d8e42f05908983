/*
 * Turns the bytes of an object array value into a view of elements and properties, and builds such
 * a value again from a view and a list of edits. Decoding walks a cursor once from front to back,
 * and the views it fills hold offsets and slices of the input instead of copies. Damage found on
 * the way is thrown as a private exception, which the two public decoders turn into a Refusal or
 * an empty result. Encoding relies on those offsets: the stretches between edited records are
 * copied from the original bytes, so the bytes behind a view must stay alive and unchanged until
 * encoding is done.
 */
#include "object_array_codec.h"

#include "errors.h"
#include "template_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace brenvik {

using namespace array_layout;

namespace {

// Kept apart from Refusal so that the public decoders catch damage in the value alone; other
// exceptions, such as a failed allocation, pass through both.
class Damage {
public:
    explicit Damage(std::string message) : message_(std::move(message)) {}
    [[nodiscard]] const std::string& Message() const { return message_; }

private:
    std::string message_;
};

[[noreturn]] void Damaged(const std::string& what) {
    throw Damage("Damaged object array: " + what);
}

std::string ElementName(std::size_t element) {
    // Indexes count from 0 and messages from 1: index 0 reads "element 1".
    return "element " + std::to_string(element + 1);
}

std::string PropertyName(std::size_t element, std::size_t property) {
    return ElementName(element) + ", property " + std::to_string(property + 1);
}

// Reads the value front to back; every read is checked against the bytes left first.
class ValueCursor {
public:
    explicit ValueCursor(ByteView value) : value_(value) {}

    [[nodiscard]] std::size_t Position() const { return position_; }
    [[nodiscard]] std::size_t Left() const { return value_.size() - position_; }
    // Compares with what is left instead of adding count to the position, so a huge count cannot
    // wrap around.
    [[nodiscard]] bool Has(std::size_t count) const { return count <= Left(); }

    // Does no check of its own: the caller must have asked Has for at least this many bytes.
    ByteView Take(std::size_t count) {
        ByteView part = value_.substr(position_, count);
        position_ += count;
        return part;
    }
    std::uint32_t TakeU32() { return LoadU32(Take(4).data()); }

private:
    ByteView value_;
    std::size_t position_ = 0;
};

void DecodeElement(ValueCursor& cursor, std::size_t i, ArrayElementView& element) {
    element.At = cursor.Position();
    if (!cursor.Has(ElementHeaderSize))
        Damaged(ElementName(i) + ", the header runs past the end of the value");
    element.Header = cursor.Take(ElementHeaderSize);
    if (!cursor.Has(CountSize))
        Damaged(ElementName(i) + ", the property count runs past the end of the value");
    const std::uint32_t propertyCount = cursor.TakeU32();
    if (propertyCount > LargestCount)
        Damaged(ElementName(i) + ", the property count " + std::to_string(propertyCount) +
                " is too large");
    // The trailer's bytes are set aside before dividing, and min keeps the subtraction from going
    // below zero when fewer than that are left. This bounds the reserve below by the input's real
    // length.
    if (propertyCount > (cursor.Left() - std::min(cursor.Left(), TrailerSize)) / PropertyFieldsSize)
        Damaged(ElementName(i) + ", the property count " + std::to_string(propertyCount) +
                " needs more bytes than the value holds");
    element.Properties.reserve(propertyCount);
    for (std::size_t j = 0; j < propertyCount; ++j) {
        // Needed again for each record: the count check above allowed for the fixed fields only,
        // and the values of earlier records may have used up those bytes.
        if (!cursor.Has(PropertyFieldsSize))
            Damaged(PropertyName(i, j) + " runs past the end of the value");
        const ByteView fields = cursor.Take(PropertyFieldsSize);
        const std::uint32_t size = LoadU32(fields.data() + PropertySizeInRecord);
        if (size > LargestCount)
            Damaged(PropertyName(i, j) + ", the size " + std::to_string(size) + " is too large");
        if (!cursor.Has(size)) Damaged(PropertyName(i, j) + " runs past the end of the value");
        // Taken before the cursor moves past the value; AppendEdited finds the record's start by
        // counting back from it.
        const std::size_t valueAt = cursor.Position();
        (void)cursor.Take(size);
        // The value directly follows its fields in the input, so lengthening the fields' slice
        // covers the whole record without a copy.
        element.Properties.emplace_back(
            ByteView(fields.data(), PropertyFieldsSize + static_cast<std::size_t>(size)), valueAt);
    }
    if (!cursor.Has(TrailerSize))
        Damaged(ElementName(i) + ", the trailer runs past the end of the value");
    element.Trailer = cursor.Take(TrailerSize);
    element.End = cursor.Position();
    element.Span = ByteView(element.Header.data(), element.End - element.At);
}

ObjectArrayView Decode(ByteView value) {
    ObjectArrayView view;
    view.Value = value;
    ValueCursor cursor(value);
    // One check covers both reads that follow, the flag and the element count.
    if (!cursor.Has(ElementsStart)) Damaged("the element count runs past the end of the value");
    view.ActiveFlag = static_cast<std::uint8_t>(cursor.Take(FlagSize)[0]);
    const std::uint32_t elementCount = cursor.TakeU32();
    if (elementCount > LargestCount)
        Damaged("the element count " + std::to_string(elementCount) + " is too large");
    // With 27 bytes left and 14 as the smallest element, 27 / 14 gives 1, so a count of 2 is
    // refused before the resize.
    if (elementCount > cursor.Left() / SmallestElement)
        Damaged("the element count " + std::to_string(elementCount) +
                " needs more bytes than the value holds");
    view.Elements.resize(elementCount);
    for (std::size_t i = 0; i < elementCount; ++i)
        DecodeElement(cursor, i, view.Elements[i]);
    // Bytes may remain here; they are not damage, and EncodeObjectArray carries them over.
    view.ElementsEnd = cursor.Position();
    return view;
}

void AppendU16(Bytes& out, std::uint16_t value) {
    char bytes[2];
    StoreU16(bytes, value);
    out.append(bytes, 2);
}

void AppendU32(Bytes& out, std::uint32_t value) {
    char bytes[4];
    StoreU32(bytes, value);
    out.append(bytes, 4);
}

void AppendRecord(Bytes& out, std::uint16_t nameIndex, std::uint16_t typeIndex, std::uint16_t word,
                  ByteView value) {
    const auto header =
        PropertyRecordHeader(nameIndex, typeIndex, word, static_cast<std::int32_t>(value.size()));
    out.append(header.data(), header.size());
    out += value;
}

// An element of the original with some values replaced.
void AppendEdited(Bytes& out, const ObjectArrayView& original, const ArrayElementEdit& edit) {
    // Original must belong to the view passed as original, because its offsets are used on that
    // view's bytes. The property count is copied as it was, since edits replace values and neither
    // add nor remove records.
    const ArrayElementView& element = *edit.Original;
    std::size_t copied = element.At; // copied up to here, in the original's bytes
    for (const auto& [index, value] : edit.NewValues) {
        const ArrayPropertyView& property = element.Properties.at(index);
        const std::size_t recordAt = property.ValueAt() - PropertyFieldsSize;
        // A repeated index fails here too, since copied already lies past that record, even when
        // its old value was empty. For an element at 5 whose first property is edited, the record
        // starts at 5 + 8 + 4 = 17: bytes 5 to 16 are copied, the new record is written, and
        // copying resumes after the old value.
        if (recordAt < copied)
            throw std::invalid_argument("an element's new values must name each property once, "
                                        "in ascending order");
        out += original.Value.substr(copied, recordAt - copied);
        AppendRecord(out, property.NameIndex(), property.TypeIndex(), property.Word(), value);
        copied = property.ValueAt() + property.Value().size();
    }
    out += original.Value.substr(copied, element.End - copied);
}

} // namespace

ObjectArrayView DecodeObjectArrayView(ByteView value) {
    try {
        return Decode(value);
    } catch (const Damage& damage) {
        throw Refusal(damage.Message());
    }
}

std::optional<ObjectArrayView> TryDecodeObjectArrayView(ByteView value, std::string* why) {
    try {
        return Decode(value);
    } catch (const Damage& damage) {
        // Written only on damage; after a success the caller's string is left as it was.
        if (why != nullptr) *why = damage.Message();
        return std::nullopt;
    }
}

Bytes EncodeArrayElement(ByteView header, const std::vector<ArrayPropertyFields>& properties,
                         std::uint16_t trailerWord) {
    // The header is copied as given, so it must be ElementHeaderSize bytes long for the result to
    // decode.
    Bytes out(header);
    AppendU32(out, static_cast<std::uint32_t>(properties.size()));
    for (const ArrayPropertyFields& property : properties)
        AppendRecord(out, property.NameIndex, property.TypeIndex, property.Word, property.Value);
    AppendU16(out, trailerWord);
    return out;
}

Bytes EncodeArrayStart(std::uint8_t activeFlag, std::uint32_t elementCount) {
    Bytes out(1, static_cast<char>(activeFlag));
    AppendU32(out, elementCount);
    return out;
}

Bytes EncodeObjectArray(const ObjectArrayView& original, std::uint8_t activeFlag,
                        const std::vector<ArrayElementEdit>& elements) {
    // The count comes from the list of edits, so an element of the original that is not listed is
    // dropped, and the list's order becomes the new order.
    Bytes out = EncodeArrayStart(activeFlag, static_cast<std::uint32_t>(elements.size()));
    for (const ArrayElementEdit& edit : elements) {
        if (edit.Original != nullptr)
            AppendEdited(out, original, edit);
        else
            out += edit.Made;
    }
    out += original.AfterElements();
    return out;
}

Bytes ReplaceArrayValues(const ObjectArrayView& original,
                         const std::vector<ArrayValueChange>& changes) {
    std::vector<ArrayElementEdit> elements(original.Elements.size());
    // Elements without changes keep an empty NewValues and are copied whole.
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i].Original = &original.Elements[i];
    for (const ArrayValueChange& change : changes)
        elements.at(change.Element).NewValues.emplace_back(change.Property, change.Value);
    // Changes may arrive in any order, while AppendEdited needs ascending indexes. Sorting leaves
    // duplicates in place, so two changes to one property still end in std::invalid_argument.
    for (ArrayElementEdit& element : elements)
        std::sort(element.NewValues.begin(), element.NewValues.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    return EncodeObjectArray(original, original.ActiveFlag, elements);
}

} // namespace brenvik
