#pragma once
// Merging any number of mods of one template against the original they were made from: every
// header reference, string entry, value and object array element property that a mod changes
// is carried into the result; mods that change one thing two ways conflict, and a policy, a
// person's choice or nothing settles each conflict.

#include "document/bytes.h"
#include "document/document.h"
#include "values/value_settings.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {

// How conflicts are settled when no one chooses: not at all (the merge must not be written),
// toward the mod loaded first among those that changed the thing, or the one loaded last.
enum class ConflictPolicy { Stop, First, Last };

struct ModInput {
    const TemplateDocument* Doc = nullptr;
    std::string Name; // what messages call the mod: its file as given
};

// One thing the mods changed in ways that do not agree.
struct ModConflict {
    // Where: "class 0 \"Hero\", property 0 \"Count\"", "class 0 \"Shop\", Stock[1].Price",
    // "class 0 \"Shop\", Stock[2]" (an element as a whole), "string 5", "GUID1",
    // "class 2 \"Hero\": the block size it states", "the classes" (a mod of another structure).
    std::string Where;
    std::string Type; // the value's type; empty where Where names no value
    // The display texts of the original and of each mod that changed it (in load order), all in
    // the hex form where two would read alike although their bytes differ.
    std::string Original;
    struct ModValue {
        std::size_t Mod = 0;
        std::string Text;
    };
    std::vector<ModValue> Mods;
    std::string Why;       // why the values cannot merge further ("; a.tple changed ..."), or empty
    bool Typeable = false; // a value of a grid-editable type: a person may type one for it
    // How it was settled: toward a mod, with a value typed in, or not (the original's stays).
    std::optional<std::size_t> TakenFrom;
    bool Typed = false;
    [[nodiscard]] bool Settled() const { return TakenFrom || Typed; }
};

struct ModMergeReport {
    std::vector<ModConflict> Conflicts;
    std::vector<std::size_t> From;         // the mods that change the template, in load order
    std::optional<std::size_t> TakenWhole; // the mod taken whole, being of another structure
    [[nodiscard]] bool Settled() const;    // every conflict was settled
};

// What a person chose for one conflict: a mod's value (one of those the conflict lists), or
// the bytes of a value typed for it (Typeable conflicts only).
struct ModChoice {
    std::optional<std::size_t> Mod;
    std::optional<Bytes> Typed;
};
// Called for each conflict as the merge meets it; nothing leaves it to the policy.
using ChooseForConflict = std::function<std::optional<ModChoice>(const ModConflict&)>;

// Merges mods into original (which becomes the result). Strings the mods append are added
// once per text, in load order, and every reference keeps its own text. An object array
// several mods changed merges element by element while none changed its element count (else it
// is one conflict, settled with the chosen mod's whole array). A string one mod removes that
// the result still uses is a conflict. A mod of another structure than the original (classes
// or properties added or removed, opaque data changed) is taken whole when it is the only mod
// that changes the template (or all that do are the same), and is a conflict otherwise, settled
// with the chosen mod's whole template. With conflicts left unsettled original is left partly
// merged: do not write it. Throws a Refusal when a string would lie past the last index a
// reference can name.
[[nodiscard]] ModMergeReport MergeMods(TemplateDocument& original,
                                       const std::vector<ModInput>& mods, ConflictPolicy policy,
                                       const ValueSettings& settings,
                                       const ChooseForConflict& choose = {});

// Whether two templates of one structure hold the same content: header references, strings,
// values and the block sizes their classes state.
[[nodiscard]] bool SameTemplateContent(const TemplateDocument& a, const TemplateDocument& b);

} // namespace brenvik
