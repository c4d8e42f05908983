// Decodes any bytes as an object array value, as the array editor does when it opens. A
// value that decodes must encode again to a value that decodes to the same elements, and the
// class template made from element 0 must give element 0's properties back. The codec's view
// of it writes back the very bytes, and with one value replaced changes that value alone.

#include "document/codecs.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "fuzz_inputs.h"
#include "fuzz_support.h"
#include "values/class_template.h"
#include "values/object_array.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace brenvik;

// Returns a description of the first difference found, or an empty string when the two lists
// match. Offsets count as well, so equal values that moved within the array are reported as
// different.
std::string SameElements(const TList2D& a, const TList2D& b) {
    if (a.RowCount() != b.RowCount()) return "element counts differ";
    // The row sizes are compared before the inner loop because both lists are indexed with the
    // same i and j there.
    for (int i = 0; i < a.RowCount(); ++i) {
        if (a.Row(i).size() != b.Row(i).size())
            return "element " + std::to_string(i) + ": property counts differ";
        for (std::size_t j = 0; j < a.Row(i).size(); ++j) {
            const auto& p = a.Row(i)[j];
            const auto& q = b.Row(i)[j];
            // Names are looked up by index in the same table: equal indices, equal names.
            if (p.Data() != q.Data() || p.Size() != q.Size() || p.NameIndex() != q.NameIndex() ||
                p.TypeIndex() != q.TypeIndex() || p.Offset() != q.Offset())
                return "element " + std::to_string(i) + ", property " + std::to_string(j) +
                       " differs";
        }
    }
    return {};
}

// The view of a value that decodes: written back unchanged it is the value; with one value
// replaced, only that property differs when it is decoded again.
void CheckCodec(ByteView value) {
    // Nothing here catches a refusal, so the caller runs this only on a value that
    // DecodeObjectArray has already taken.
    const ObjectArrayView view = DecodeObjectArrayView(value);
    FUZZ_CHECK(ReplaceArrayValues(view, {}) == value, "an unchanged view is written otherwise");
    std::size_t element = 0, property = 0;
    bool found = false;
    // Picks the first element that has properties, which also keeps the modulo away from zero. For
    // a 50-byte value whose element 0 is empty and whose element 1 has 4 properties, the choice is
    // property (50 + 1) % 4 = 3 of element 1.
    for (std::size_t i = 0; i < view.Elements.size() && !found; ++i)
        if (!view.Elements[i].Properties.empty()) {
            element = i;
            property = (value.size() + i) % view.Elements[i].Properties.size();
            found = true;
        }
    if (!found) return;
    // The new length is 1 to 7 and never equals the old one: 0 bytes become 1, 4 become 5, 7
    // become 1 and 8 become 2. The replacement therefore also exercises whatever depends on a
    // value's length.
    const Bytes changed(view.Elements[element].Properties[property].Value().size() % 7 + 1, 'Q');
    const Bytes written = ReplaceArrayValues(view, {{element, property, changed}});
    const ObjectArrayView again = DecodeObjectArrayView(written);
    // The element counts must agree before the loop below uses one index for both views.
    FUZZ_CHECK(again.Elements.size() == view.Elements.size() &&
                   again.ActiveFlag == view.ActiveFlag &&
                   again.AfterElements() == view.AfterElements(),
               "replacing a value changed the array around it");
    for (std::size_t i = 0; i < view.Elements.size(); ++i) {
        const ArrayElementView& a = view.Elements[i];
        const ArrayElementView& b = again.Elements[i];
        FUZZ_CHECK(a.Header == b.Header && a.Trailer == b.Trailer &&
                       a.Properties.size() == b.Properties.size(),
                   "element " + std::to_string(i) + " changed around a replaced value");
        for (std::size_t j = 0; j < a.Properties.size(); ++j) {
            // True for the one replaced property, whose value must be the Q bytes; its name, type
            // and word are held to the old ones like those of its neighbours.
            const bool replaced = i == element && j == property;
            FUZZ_CHECK(a.Properties[j].NameIndex() == b.Properties[j].NameIndex() &&
                           a.Properties[j].TypeIndex() == b.Properties[j].TypeIndex() &&
                           a.Properties[j].Word() == b.Properties[j].Word() &&
                           b.Properties[j].Value() ==
                               (replaced ? ByteView(changed) : a.Properties[j].Value()),
                       "property " + std::to_string(j) + " of element " + std::to_string(i) +
                           (replaced ? " did not get its new value" : " changed"));
        }
    }
}

} // namespace

// The stages build on one another: the first decoding decides whether the input counts, its result
// feeds the encoding, and the second decoding is measured against the first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView value(reinterpret_cast<const char*>(data), size);
    const auto table = fuzzing::FuzzStringTable();

    DecodedObjectArray decoded;
    {
        // The block ends the watch after the first decoding, so the checks further down do not
        // count towards the peak. decoded is declared outside because they still need it.
        fuzzing::AllocationWatch watch;
        bool refused = false;
        // Only a Refusal is an accepted way to turn bytes down; an exception of another kind
        // leaves the function and ends the run.
        try {
            decoded = DecodeObjectArray(value, table);
        } catch (const Refusal& refusal) {
            FUZZ_CHECK(*refusal.what() != '\0', "a refusal must say why");
            refused = true;
        }
        // The limit holds for refused input too, which is why the catch only sets a flag and the
        // return waits until after this check.
        FUZZ_CHECK(watch.Peak() <= fuzzing::AllowedFor(size),
                   "decoding " + std::to_string(size) + " bytes held " +
                       std::to_string(watch.Peak()) + " bytes");
        if (refused) return 0;
    }
    FUZZ_CHECK(decoded.HeadersRead.size() ==
                   static_cast<std::size_t>(decoded.ArrayElements.RowCount()),
               "one header per element");
    for (int i = 0; i < decoded.ArrayElements.RowCount(); ++i)
        for (const auto& p : decoded.ArrayElements.Row(i)) {
            // The sign is tested before the cast, as a negative size would turn into a huge
            // unsigned number.
            FUZZ_CHECK(p.Size() >= 0 && static_cast<std::size_t>(p.Size()) == p.Data().size(),
                       "Size must match the value bytes");
            // Offsets count from 1: an offset of 5 is compared from index 4 of the value. Testing
            // for at least 1 first keeps the subtraction from wrapping round.
            FUZZ_CHECK(p.Offset() >= 1 && value.substr(static_cast<std::size_t>(p.Offset()) - 1,
                                                       p.Data().size()) == p.Data(),
                       "Offset must point at the value bytes");
        }

    CheckCodec(value);

    // This encoding may come out shorter than the input, so it is judged by what it decodes to;
    // the exact bytes are CheckCodec's concern.
    const Bytes encoded = EncodeObjectArray(decoded.ActiveFlag, decoded.ArrayElements,
                                            decoded.HeadersRead, decoded.TemplateLines);
    FUZZ_CHECK(encoded.size() <= size, "encoding grew the value");
    // The test for an empty result comes first so that encoded[0] is read only when there is a
    // byte.
    FUZZ_CHECK(encoded.empty() == false &&
                   static_cast<std::uint8_t>(encoded[0]) == decoded.ActiveFlag,
               "the active flag leads the value");
    const auto again = DecodeObjectArray(encoded, table);
    FUZZ_CHECK(again.HeadersRead == decoded.HeadersRead, "headers changed");
    FUZZ_CHECK(again.TemplateLines == decoded.TemplateLines, "template lines changed");
    const auto difference = SameElements(decoded.ArrayElements, again.ArrayElements);
    FUZZ_CHECK(difference.empty(), "decode, encode, decode changed the elements: " + difference);
    // The first encoding need not equal the input, but a second one must equal the first.
    FUZZ_CHECK(EncodeObjectArray(again.ActiveFlag, again.ArrayElements, again.HeadersRead,
                                 again.TemplateLines) == encoded,
               "encoding is not repeatable");

    if (decoded.ArrayElements.RowCount() > 0) {
        // A copy that can be changed, while table stays as it was: the indices in made are looked
        // up in strings, those of element 0 in table.
        auto strings = table;
        const auto made = MakeTemplateProperties(decoded.TemplateLines, strings);
        const auto& first = decoded.ArrayElements.Row(0);
        // Equal counts let the loop below index first with made's j.
        FUZZ_CHECK(made.size() == first.size(), "the template lost properties");
        for (std::size_t j = 0; j < made.size(); ++j) {
            // Names are found in the table with letter case ignored.
            FUZZ_CHECK(SameText(made[j].Name(strings), first[j].Name(table)) &&
                           SameText(made[j].TypeName(strings), first[j].TypeName(table)) &&
                           made[j].Data() == first[j].Data() && made[j].Offset() == 0,
                       "template property " + std::to_string(j) + " differs from element 0");
        }
    }
    return 0;
}
