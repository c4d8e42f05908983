/*
 * Checks the fixed-width little-endian loads and stores from three sides: known bytes with known
 * results, stores compared with the fixtures' own encoders, and stores read back by the matching
 * loads. The random test writes into a filled buffer, so that a store that is too wide or
 * misplaced shows up.
 */
#include "document/little_endian.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <random>

namespace brenvik {
namespace {

using fixtures::Hex;

TEST(LittleEndian, LoadsTheLowestByteFirst) {
    const Bytes bytes = Hex("78 56 34 12 FF FF FF FF");
    EXPECT_EQ(LoadU16(bytes.data()), 0x5678);
    EXPECT_EQ(LoadU32(bytes.data()), 0x12345678u);
    EXPECT_EQ(LoadI32(bytes.data()), 0x12345678);
    // Four FF bytes tell the signed load from the unsigned one: the same bits are 4294967295 or
    // -1.
    EXPECT_EQ(LoadU16(bytes.data() + 4), 0xFFFF);
    EXPECT_EQ(LoadU32(bytes.data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(LoadI32(bytes.data() + 4), -1);
    EXPECT_EQ(LoadLittle(bytes.data(), 3), 0x345678u);
    EXPECT_EQ(LoadLittle(bytes.data(), 0), 0u);
}

// The stores agree with the fixture builder's own encoding and write only their width.
TEST(LittleEndian, StoresWriteExactlyTheirWidth) {
    const Bytes filler(1, '\xAA');
    // A buffer of filler bytes with encoded stored at offset 1.
    auto around = [&](const Bytes& encoded) {
        Bytes expected = filler;
        expected += encoded;
        expected.resize(6, filler[0]);
        return expected;
    };
    // The fixed seed gives the same 1000 values on every run.
    std::mt19937 rng(5);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t value = rng();
        const auto low = static_cast<std::uint16_t>(value);
        Bytes buffer(6, filler[0]);
        StoreU16(buffer.data() + 1, low);
        ASSERT_EQ(buffer, around(fixtures::U16(low)));
        buffer.assign(6, filler[0]);
        StoreU32(buffer.data() + 1, value);
        ASSERT_EQ(buffer, around(fixtures::U32(value)));
        buffer.assign(6, filler[0]);
        StoreI32(buffer.data() + 1, static_cast<std::int32_t>(value));
        ASSERT_EQ(buffer, around(fixtures::I32(static_cast<std::int32_t>(value))));
        buffer.assign(6, filler[0]);
        // Width 3 drops the top byte: 0x12345678 is stored as 78 56 34, and the two bytes after it
        // stay AA.
        StoreLittle(buffer.data() + 1, value, 3);
        ASSERT_EQ(buffer, around(fixtures::U32(value).substr(0, 3)));
    }
}

TEST(LittleEndian, EveryByteValueInEveryPlaceRoundTrips) {
    for (std::size_t place = 0; place < 4; ++place) {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t value = byte << (8 * place);
            char bytes[4];
            StoreU32(bytes, value);
            // Plain char may be signed, and FF would then compare as -1 instead of 255.
            ASSERT_EQ(static_cast<unsigned char>(bytes[place]), byte);
            ASSERT_EQ(LoadU32(bytes), value);
            ASSERT_EQ(LoadI32(bytes), static_cast<std::int32_t>(value));
            // From place 2 on, a nonzero byte lies above the low 16 bits and the short store would
            // lose it.
            if (place < 2) {
                StoreU16(bytes, static_cast<std::uint16_t>(value));
                ASSERT_EQ(LoadU16(bytes), value);
            }
        }
    }
}

} // namespace
} // namespace brenvik
