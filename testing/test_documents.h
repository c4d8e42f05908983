#pragma once
// Documents for the shared library's tests, read from files the fixture builder writes.

#include "values/value_settings.h"
#include "document/document.h"
#include "template_builder.h"

namespace brenvik::testing {

// layout written to a file and read back completely (the test fails otherwise). The
// document holds the file's bytes, so the file may go.
[[nodiscard]] TemplateDocument ReadLayout(const fixtures::TemplateLayout& layout);

// Settings whose data folder holds nothing: enum values show as numbers.
[[nodiscard]] ValueSettings NoDataSettings();

// Classes Hero (Count int 42, Speed float 1.5, Title bCString -> string 0, Alive bool,
// Gold long 7, Blob gCBlob 01 02) and Villain (lead word 7; Health int 100); string 0 is
// "Sword", and the names the builder appends follow.
[[nodiscard]] fixtures::TemplateLayout HeroLayout();

} // namespace brenvik::testing
