// The grid key, shared by the editor's rows and tple's listings.

#include "values/grid_key.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

// Pins the text GridKey builds, "name: type[0xHEX]", by running one parameterized test over a
// small table; PrintTo makes a failure show the expected key instead of raw bytes.
struct KeyCase {
    const char* name;
    const char* type;
    std::int32_t offset;
    const char* key;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key; }
};

class GridKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GridKeyTest, NameTypeAndOffsetInUpperCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(GridKey(GetParam().name, GetParam().type, GetParam().offset), GetParam().key);
}

// 300 is 0x12C, zero still prints one digit, and -1 prints as the unsigned 32-bit 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Keys, GridKeyTest,
                         ::testing::Values(KeyCase{"Speed", "float", 300, "Speed: float[0x12C]"},
                                           KeyCase{"", "int", 0, ": int[0x0]"},
                                           KeyCase{
                                               "Mood", "bTPropertyContainer<enum Mood>", 0xABCDEF,
                                               "Mood: bTPropertyContainer<enum Mood>[0xABCDEF]"},
                                           KeyCase{"Odd", "", -1, "Odd: [0xFFFFFFFF]"}));

} // namespace
} // namespace brenvik
