#pragma once
// The byte layouts of the two reference kinds that dialogs edit.
//
// StringRef: 2 bytes, an unsigned 16-bit index into the string table.
// EntityRef: a lead word (2 bytes, never interpreted), an active flag (1 byte, nonzero is
// active) and, when active, a 20-byte GuidRef.

#include "document/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

inline constexpr std::size_t StringRefSize = 2;
inline constexpr std::size_t EntityRefHeadSize = 3; // lead word and flag
inline constexpr std::size_t ActiveEntityRefSize = EntityRefHeadSize + 20;

// The 2-byte value naming string index.
[[nodiscard]] Bytes StringRefBytes(std::uint16_t index);

// The string the choose-string dialog selects for a value: its index when the value holds
// a complete index below stringCount, else -1 (no selection).
[[nodiscard]] int StringRefSelection(ByteView value, std::size_t stringCount);

// What the entity dialog shows for a value of at least 3 bytes.
struct EntityRefView {
    Bytes LeadWord;       // bytes 1-2
    bool Active = false;  // byte 3 nonzero
    std::string GuidText; // the GuidRef text of the bytes after the flag; empty when inactive
};

// True when the value is long enough for the entity dialog (3 bytes or more).
[[nodiscard]] bool IsEditableEntityRef(ByteView value);

// The dialog's view of a value of 3 bytes or more. An active reference with fewer than 20
// bytes after its flag shows the bytes it has, the missing ones as zero; bytes beyond the
// 20 are not shown.
[[nodiscard]] EntityRefView ReadEntityRef(ByteView value);

// The value the dialog's OK makes: an empty text makes the reference inactive; an active
// one is the lead word, 01 and the GuidRef bytes of the text; an inactive one the lead word
// and 00.
[[nodiscard]] Bytes EntityRefBytes(ByteView leadWord, bool active, std::string_view guidText);

} // namespace brenvik
