#pragma once
// A listing of a template that stays the same wherever nothing changed: no file offsets,
// classes named by their name and how many of that name came before, a value shown by its
// bytes too wherever its display text could hide a difference, and a short digest of every
// opaque run. Made for git's text conversion: one changed value is one changed line.

#include "listing/listing_stretches.h"
#include "values/value_settings.h"
#include "document/bytes.h"
#include "document/document.h"
#include "document/template_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brenvik {

// FNV-1a over 64 bits: not for security, only so that a changed run shows.
[[nodiscard]] std::uint64_t Digest64(ByteView bytes);
// Sixteen lower-case hex digits.
[[nodiscard]] std::string DigestText(std::uint64_t digest);

// Receives the listing in pieces of about a megabyte.
using ListingSink = std::function<void(std::string_view)>;

// Reads path and lists it. A file that is not a template, is damaged or cannot be read is
// listed as far as it goes, with a note saying why and a digest of the whole file: this never
// throws for what the file holds (only the sink's own errors come through). The classes are
// listed on the cores plan gives.
void WriteStableListingOfFile(const std::string& path, const ValueSettings& settings,
                              const ListingSink& sink, const ListingPlan& plan = {});
// The same for a file's bytes in memory.
void WriteStableListing(ByteView file, const ValueSettings& settings, const ListingSink& sink,
                        const ListingPlan& plan = {});

} // namespace brenvik
