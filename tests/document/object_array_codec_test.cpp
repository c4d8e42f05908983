/*
 * Checks decoding and encoding of object array values. BuildObjectArray turns a layout into bytes,
 * DecodeObjectArrayView lays a view over them, and the encoder functions take that view plus edits
 * and give new bytes. The expected bytes come from an edited copy of the layout, so decoder and
 * encoder are measured against the builder and not against each other. The view points into the
 * source bytes, so a test keeps the value alive as long as the view.
 */
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "object_array_builder.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace fixtures;

// Two elements with every field away from what a rebuild would write: odd property words,
// trailers other than 201, other header words, and bytes after the last element.
ObjectArrayLayout Unusual() {
    ObjectArrayLayout layout;
    ElementPropertyLayout price = ElementProperty(3, 4, F32(0.75f));
    price.word = 0x1234;
    ElementLayout first =
        Element(Hex("01 00 AA BB CC DD 02 00"), {ElementProperty(1, 2, U16(7)), price});
    first.trailer = 0x0BAD;
    // Both outer words of this header are C9 00, which is 201 in little-endian order, while the
    // first element has 1 and 2 there. A codec that took these words as fixed would pass here and
    // fail on the first element.
    ElementLayout second = Element(Hex("C9 00 AA BB CC DD C9 00"), {ElementProperty(1, 2, U16(9))});
    layout.elements = {first, second};
    layout.trailing = "after";
    return layout;
}

TEST(ObjectArrayView, PointsAtEveryFieldOfTheValue) {
    const Bytes value = BuildObjectArray(Unusual());
    const ObjectArrayView view = DecodeObjectArrayView(value);
    EXPECT_EQ(view.ActiveFlag, 1);
    ASSERT_EQ(view.Elements.size(), 2u);
    const ArrayElementView& first = view.Elements[0];
    EXPECT_EQ(first.At, array_layout::ElementsStart);
    EXPECT_EQ(first.Header, Hex("01 00 AA BB CC DD 02 00"));
    EXPECT_EQ(first.ClassId(), Hex("AA BB CC DD"));
    EXPECT_EQ(first.TrailerWord(), 0x0BAD);
    ASSERT_EQ(first.Properties.size(), 2u);
    const ArrayPropertyView& price = first.Properties[1];
    EXPECT_EQ(price.NameIndex(), 3);
    EXPECT_EQ(price.TypeIndex(), 4);
    EXPECT_EQ(price.Word(), 0x1234);
    EXPECT_EQ(price.Value(), F32(0.75f));
    // ValueAt counts from the start of the whole array value, not from the element, so it can
    // index value directly.
    EXPECT_EQ(value.substr(price.ValueAt(), 4), F32(0.75f));
    EXPECT_EQ(view.Elements[1].At, first.End);
    EXPECT_EQ(view.AfterElements(), "after");
    // A view of the bytes, not a copy.
    EXPECT_EQ(price.Value().data(), value.data() + price.ValueAt());
}

TEST(ObjectArrayView, RefusesWhatTheLayoutDoesNotAccountFor) {
    // A value starts with 5 bytes, a flag and a 32-bit count: 01 02 00 ends inside the count, and
    // FF FF FF FF is read as unsigned 4294967295. In the third case 14 bytes are too few for two
    // elements.
    const struct {
        const char* what;
        Bytes value;
        std::string message;
    } cases[] = {
        {"no count", Hex("01 02 00"), "the element count runs past the end of the value"},
        {"count too large", Hex("01 FF FF FF FF"), "the element count 4294967295 is too large"},
        {"count past the bytes", Hex("01 02 00 00 00") + Bytes(14, '\0'),
         "the element count 2 needs more bytes than the value holds"},
        {"property past the end",
         [] {
             ObjectArrayLayout layout;
             layout.elements = {
                 Element(Hex("C9 00 00 00 00 00 C9 00"), {ElementProperty(1, 2, U16(7))})};
             // The field claims 40 bytes where 2 are stored. Messages count from 1, so element 0,
             // property 0 is reported as element 1, property 1.
             layout.elements[0].properties[0].sizeField = 40;
             return BuildObjectArray(layout);
         }(),
         "element 1, property 1 runs past the end of the value"},
    };
    for (const auto& c : cases) {
        std::string why;
        // Both forms must agree on the same bytes: this one gives false and fills why, the other
        // throws.
        EXPECT_FALSE(TryDecodeObjectArrayView(c.value, &why)) << c.what;
        EXPECT_EQ(why, "Damaged object array: " + c.message) << c.what;
        EXPECT_THROW((void)DecodeObjectArrayView(c.value), Refusal) << c.what;
    }
}

// A changed value gets its new size; its record's word, the headers, the trailers and the
// bytes after the last element stay as they were read.
TEST(ObjectArrayEncoder, ReplacingValuesKeepsEveryOtherByte) {
    const ObjectArrayLayout layout = Unusual();
    const Bytes value = BuildObjectArray(layout);
    const ObjectArrayView view = DecodeObjectArrayView(value);
    EXPECT_EQ(ReplaceArrayValues(view, {}), value);

    ObjectArrayLayout expected = layout;
    expected.elements[0].properties[1].value = "longer than a float";
    expected.elements[1].properties[0].value = "";
    // An edit is element index, property index and new value, counted from 0. The later element
    // comes first here, so the result must not depend on the order of the edits.
    EXPECT_EQ(ReplaceArrayValues(view, {{1, 0, ""}, {0, 1, "longer than a float"}}),
              BuildObjectArray(expected));
    // One property changed twice has no one new value: refused, not copied around.
    EXPECT_THROW((void)ReplaceArrayValues(view, {{0, 1, "a"}, {0, 1, "b"}}),
                 std::invalid_argument);
}

TEST(ObjectArrayEncoder, ElementsCanBeLeftOutReorderedOrMadeAnew) {
    const ObjectArrayLayout layout = Unusual();
    const Bytes value = BuildObjectArray(layout);
    const ObjectArrayView view = DecodeObjectArrayView(value);
    const Bytes made = EncodeArrayElement(Hex("C9 00 01 02 03 04 C9 00"),
                                          {{5, 6, 30, U32(1)}, {7, 8, 30, ""}}, 201);

    std::vector<ArrayElementEdit> elements(2);
    // Original points into view.Elements, so the view must stay alive until the encode call
    // returns. No edit refers to source element 0, which is how it gets left out.
    elements[0].Original = &view.Elements[1];
    elements[0].NewValues = {{0, U16(4)}};
    elements[1].Made = made;
    ObjectArrayLayout expected = layout;
    expected.activeFlag = 0;
    expected.elements = {layout.elements[1],
                         Element(Hex("C9 00 01 02 03 04 C9 00"),
                                 {ElementProperty(5, 6, U32(1)), ElementProperty(7, 8, "")})};
    expected.elements[0].properties[0].value = U16(4);
    // The flag comes from the argument 0 although the view holds 1, while the bytes after the last
    // element still come from the view.
    EXPECT_EQ(EncodeObjectArray(view, 0, elements), BuildObjectArray(expected));
    EXPECT_EQ(EncodeArrayStart(1, 3), Hex("01 03 00 00 00"));
}

} // namespace
} // namespace brenvik
