#pragma once
// How the fuzz targets read their input, shared with the seed generator so that seeds and
// targets agree on the layout.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::fuzzing {

// parse_value: byte 0 picks the type (its value modulo the count) and, with bit 7, a comma as
// the decimal separator; the rest is the text.
inline constexpr std::array<std::string_view, 5> EditableTypes = {
    "int", "float", "long", "bool", "bTPropertyContainer<enum gEVeldarMood>"};
inline constexpr std::uint8_t CommaSeparatorBit = 0x80;

// format_value: byte 0 picks the type (its value modulo the count) and, with bit 7, a comma
// as the decimal separator; the rest is the value.
inline constexpr std::array<std::string_view, 22> DisplayTypes = {
    "int",
    "float",
    "long",
    "bool",
    "bCString",
    "eCLocString",
    "gCBookLocString",
    "gCLetterLocString",
    "bCSpeedTreeResourceString",
    "eCGuiBitmapProxy2",
    "eCTemplateEntityProxy",
    "eCEntityProxy",
    "eCScriptProxyScript",
    "gCScriptProxyAIState",
    "bCVector",
    "bCRange1",
    "bTPropertyContainer<enum gEVeldarMood>",
    "bTPropertyContainer<enum gEMissing>",
    "bTObjArray<class gCVeldarLoot>",
    "bCVeldarBlob",
    "Int",
    "",
};

// The string table the value targets look names and string references up in.
inline std::vector<std::string> FuzzStringTable() {
    return {"Veldar", "",      "Speed",    "int",     "float",
            "bool",   "Owner", "bCString", "Lantern", "bTObjArray<class gCVeldarLoot>",
            "Amount"};
}

// The enum list file the value targets find for "gEVeldarMood" (none exists for gEMissing).
inline constexpr std::string_view MoodEnumList = "0=Calm\r\n1=Restless\r\n2=Angry\n-1=None\r7\n";

// merge: the generated templates the three versions start from (seeds MergeTemplateSeed on).
inline constexpr int MergeTemplateCount = 8;
inline constexpr std::uint64_t MergeTemplateSeed = 0x3E76E;
// An edit whose version byte has this bit counts its offset within the bytes of the template's
// object array values (one after the other in file order), so that it lands inside an array.
inline constexpr std::uint8_t MergeInsideArraysBit = 0x80;

} // namespace brenvik::fuzzing
