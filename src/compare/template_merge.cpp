#include "compare/template_merge.h"

#include "values/listing_text.h"
#include "compare/template_access.h"
#include "document/errors.h"
#include "values/value_display.h"

#include <optional>

namespace brenvik {

namespace {

enum class Pick { Base, Ours, Theirs, Conflict };

template <typename T> Pick ThreeWay(const T& base, const T& ours, const T& theirs) {
    if (ours == theirs) return ours == base ? Pick::Base : Pick::Ours;
    if (ours == base) return Pick::Theirs;
    if (theirs == base) return Pick::Ours;
    return Pick::Conflict;
}

std::string Quoted(const std::optional<std::string>& text) {
    return text ? '"' + EscapeText(*text) + '"' : std::string("(none)");
}

class Merger {
public:
    Merger(TemplateDocument& base, const TemplateDocument& ours, const TemplateDocument& theirs,
           MergePreference preference, const ValueSettings& settings)
        : base_(base), ours_(ours), theirs_(theirs), preference_(preference), settings_(settings) {}

    MergeReport Run() {
        for (const auto& [side, name] :
             {std::pair{&ours_, "ours"}, std::pair{&theirs_, "theirs"}}) {
            const std::string difference = StructureDifference(base_, *side);
            if (!difference.empty())
                throw Refusal(std::string("Cannot merge: ") + name +
                              " differs from the base in structure (" + difference +
                              "); merge takes header references, strings and values only");
        }
        MergeGuids();
        MergeValues();
        MergeStrings(); // last: the conflict texts above show each file's own strings
        report_.Resolved = preference_ != MergePreference::None && !report_.Conflicts.empty();
        return std::move(report_);
    }

private:
    // The side a conflict goes to, or nothing (listed, unresolved).
    std::optional<Pick> Settle(std::string description) {
        report_.Conflicts.push_back(std::move(description));
        if (preference_ == MergePreference::Ours) return Pick::Ours;
        if (preference_ == MergePreference::Theirs) return Pick::Theirs;
        return std::nullopt;
    }

    void MergeGuids() {
        for (int which : {1, 2}) {
            const std::string& b = HeaderGuidOf(base_, which);
            const std::string& o = HeaderGuidOf(ours_, which);
            const std::string& t = HeaderGuidOf(theirs_, which);
            Pick pick = ThreeWay(b, o, t);
            if (pick == Pick::Conflict) {
                const auto settled =
                    Settle("GUID" + std::to_string(which) + ": base " + EscapeText(b) + ", ours " +
                           EscapeText(o) + ", theirs " + EscapeText(t));
                if (!settled) continue;
                pick = *settled;
            }
            if (pick == Pick::Ours) SetHeaderGuid(base_, which, o);
            if (pick == Pick::Theirs) SetHeaderGuid(base_, which, t);
        }
    }

    void MergeValues() {
        const ValueContext baseContext = ContextFor(settings_, base_);
        const ValueContext oursContext = ContextFor(settings_, ours_);
        const ValueContext theirsContext = ContextFor(settings_, theirs_);
        for (int i = 0; i < ClassCount(base_); ++i) {
            // A class whose records are the same bytes in all three has nothing to merge.
            if (SameRecordsAsRead(base_, i, ours_, i) && SameRecordsAsRead(base_, i, theirs_, i))
                continue;
            for (int j = 0; j < PropertyCount(base_, i); ++j) {
                const ByteView b = ValueOf(PropertyOf(base_, i, j));
                const ByteView o = ValueOf(PropertyOf(ours_, i, j));
                const ByteView t = ValueOf(PropertyOf(theirs_, i, j));
                Pick pick = ThreeWay(b, o, t);
                if (pick == Pick::Base) continue;
                if (pick == Pick::Conflict) {
                    const TProperty& property = PropertyOf(base_, i, j);
                    const std::string type(TypeOf(base_, property));
                    const auto settled = Settle(
                        "class " + std::to_string(i) + " \"" + EscapeText(ClassNameOf(base_, i)) +
                        "\", property " + std::to_string(j) + " \"" +
                        EscapeText(NameOf(base_, property)) + "\" (" + EscapeText(type) +
                        "): base " + EscapeText(FormatValue(type, b, baseContext)) + ", ours " +
                        EscapeText(FormatValue(type, o, oursContext)) + ", theirs " +
                        EscapeText(FormatValue(type, t, theirsContext)));
                    if (!settled) continue;
                    pick = *settled;
                }
                ReplaceValueOf(base_, i, j, Bytes(pick == Pick::Ours ? o : t));
            }
        }
    }

    void MergeStrings() {
        const StringList& b = StringsOf(base_);
        const StringList& o = StringsOf(ours_);
        const StringList& t = StringsOf(theirs_);
        auto at = [](const StringList& list, std::size_t k) -> std::optional<std::string> {
            if (k < list.size()) return list[k];
            return std::nullopt;
        };
        const std::size_t count = std::max({b.size(), o.size(), t.size()});
        std::vector<std::optional<std::string>> merged(count);
        for (std::size_t k = 0; k < count; ++k) {
            const auto bk = at(b, k), ok = at(o, k), tk = at(t, k);
            Pick pick = ThreeWay(bk, ok, tk);
            if (pick == Pick::Conflict) {
                const auto settled = Settle("string " + std::to_string(k) + ": base " + Quoted(bk) +
                                            ", ours " + Quoted(ok) + ", theirs " + Quoted(tk));
                pick = settled.value_or(Pick::Base);
            }
            merged[k] = pick == Pick::Ours ? ok : pick == Pick::Theirs ? tk : bk;
        }
        std::size_t size = 0;
        while (size < count && merged[size])
            ++size;
        for (std::size_t k = size; k < count; ++k)
            if (merged[k])
                throw Refusal("Cannot merge: the merged string table would have no string " +
                              std::to_string(size) + " but a string " + std::to_string(k));
        for (std::size_t k = 0; k < size; ++k)
            if (k >= b.size() || *merged[k] != b[k]) SetStringEntry(base_, k, *merged[k]);
        if (size < StringsOf(base_).size()) ResizeStrings(base_, size);
    }

    TemplateDocument& base_;
    const TemplateDocument& ours_;
    const TemplateDocument& theirs_;
    MergePreference preference_;
    const ValueSettings& settings_;
    MergeReport report_;
};

} // namespace

MergeReport MergeTemplates(TemplateDocument& base, const TemplateDocument& ours,
                           const TemplateDocument& theirs, MergePreference preference,
                           const ValueSettings& settings) {
    return Merger(base, ours, theirs, preference, settings).Run();
}

} // namespace brenvik
