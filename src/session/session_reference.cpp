// The editing session beside a reference: holding it, following the edits with the
// comparison, and putting values back as the reference has them.

#include "session/editing_session.h"

#include "compare/string_references.h"
#include "compare/template_access.h"
#include "document/errors.h"

#include <limits>
#include <unordered_map>

namespace brenvik {

namespace {

// The entries of the document's table that the reference's strings go to, by their text:
// the entry of the same index where it holds the same text (so that a value the two share
// keeps its bytes), else the first entry holding it, else one appended, as patches add
// strings.
class ReferenceTexts {
public:
    // The table is a copy that may grow while the document stays as it is. The reference's names
    // are only referred to and must outlive this object.
    ReferenceTexts(const StringList& table, const StringList& referenceNames)
        : table_(table), referenceNames_(referenceNames) {}

    std::uint16_t IndexFor(std::uint16_t referenceIndex) {
        // A reference past the reference's own table means no text: it stays as it is.
        if (referenceIndex >= referenceNames_.size()) return referenceIndex;
        const std::string& text = referenceNames_[referenceIndex];
        if (referenceIndex < table_.size() && table_[referenceIndex] == text) return referenceIndex;
        // Filled from the last entry to the first, so that the lowest index wins for a repeated
        // text: with A, B, A the entry for A is first 2, then overwritten with 0.
        if (first_.empty())
            for (std::size_t k = table_.size(); k-- > 0;)
                first_[table_[k]] = k;
        if (const auto found = first_.find(text); found != first_.end())
            return static_cast<std::uint16_t>(found->second);
        // Indexes are 16 bits wide. A table of 65535 strings can still take one more, at index
        // 65535; at 65536 the next index wouldn't fit.
        if (table_.size() > std::numeric_limits<std::uint16_t>::max())
            throw Refusal("The reference's string \"" + text +
                          "\" cannot be added: the string table holds 65536 strings already");
        // Recorded before the push, while size() is still the new entry's index. A later request
        // for the same text then finds it and doesn't append it twice.
        first_[text] = table_.size();
        table_.push_back(text);
        return static_cast<std::uint16_t>(table_.size() - 1);
    }

    [[nodiscard]] const StringList& Table() const { return table_; }

private:
    StringList table_;
    const StringList& referenceNames_;
    std::unordered_map<std::string, std::size_t> first_; // filled when first needed
};

} // namespace

// Only pairs the classes. Comparing them is left to ContinueComparison or CompleteComparison, so
// that the caller can spread the work out.
void EditingSession::CompareWith(std::shared_ptr<const TemplateDocument> reference,
                                 std::string path) {
    comparison_.SetReference(std::move(reference), std::move(path));
    comparison_.Start(doc_);
}

void EditingSession::StopComparing() {
    comparison_.Clear();
}

void EditingSession::ContinueComparison(int end, unsigned threads) {
    comparison_.CompareUpTo(doc_, end, threads);
}

void EditingSession::CompleteComparison(unsigned threads) {
    comparison_.CompareAll(doc_, threads);
}

// Brings the comparison up to date with a step, reading the values from doc_, which must therefore
// already hold the step's result. A change of strings throws away all class results, and the
// classes have to be compared again from the first. Header references need nothing here, because
// DifferingGuids reads them when asked.
void EditingSession::UpdateComparison(const EditStep& step) {
    if (!comparison_.Active()) return;
    // Class names and the texts inside object arrays are read from the string table.
    if (!step.Strings.Empty()) {
        comparison_.Start(doc_);
        return;
    }
    // Remembers the class just compared, so a run of changes in one class costs one comparison.
    // Changes in classes 3, 3, 4 compare 3 once and 4 once.
    int last = -1;
    for (const ValueChange& change : step.Values) {
        if (change.Class != last) comparison_.ClassChanged(doc_, change.Class);
        last = change.Class;
    }
}

// Builds the step without applying it, from the differences found so far, so callers bring the
// comparison up to date first. Only values of rows paired under the same name and type are taken
// over; the other differing rows it meets are counted in LeftAsTheyAre. With row given, the rest
// of the class is neither changed nor counted.
EditStep EditingSession::ReferenceResetStep(const std::vector<int>& classes, std::optional<int> row,
                                            bool guids, ResetOutcome& outcome) const {
    EditStep step;
    step.Kind = StepKind::ReferenceReset;
    if (!comparison_.Active()) return step;
    const TemplateDocument& reference = comparison_.Reference();
    ReferenceTexts texts(doc_.StringTable, StringsOf(reference));
    for (const int classIndex : classes) {
        const int referenceClass = comparison_.ReferenceClassOf(classIndex);
        for (const ReferenceRowDifference& difference : comparison_.ClassDifferences(classIndex)) {
            if (row && difference.Row != *row) continue;
            if (difference.Row < 0 || difference.ReferenceRow < 0 || referenceClass < 0) {
                ++outcome.LeftAsTheyAre;
                continue;
            }
            const TProperty& mine = PropertyOf(doc_, classIndex, difference.Row);
            const TProperty& theirs =
                PropertyOf(reference, referenceClass, difference.ReferenceRow);
            // The value's bytes are read according to the type, and the string remapping below is
            // given this one type for both sides, so a pair that disagrees on it can't be copied
            // across.
            const std::string_view type = TypeOf(doc_, mine);
            if (NameOf(doc_, mine) != NameOf(reference, theirs) ||
                type != TypeOf(reference, theirs)) {
                ++outcome.LeftAsTheyAre;
                continue;
            }
            // String indexes in the reference's value point into the reference's table. If its
            // index 7 is a text that the document holds first at 3, and the document's own entry 7
            // is another text, the copied value gets 3.
            Bytes value =
                RemapStringReferences(type, ValueOf(theirs), StringsOf(reference),
                                      [&](std::uint16_t index) { return texts.IndexFor(index); });
            if (value == ValueOf(mine)) continue;
            step.Values.push_back(
                {classIndex, difference.Row, Bytes(ValueOf(mine)), std::move(value)});
            ++outcome.Values;
        }
    }
    if (guids)
        for (const int which : comparison_.DifferingGuids(doc_))
            step.Guids.push_back(
                {which, HeaderGuidOf(doc_, which), HeaderGuidOf(reference, which)});
    // Puts the strings that IndexFor appended into the same step as the values that point to them,
    // so neither is recorded without the other.
    step.Strings = DiffStringTables(doc_.StringTable, texts.Table());
    if (!step.Values.empty()) step.Place = {step.Values.front().Class, step.Values.front().Row};
    return step;
}

void EditingSession::ResetToReference(int classIndex, int row) {
    if (!comparison_.Active()) throw Refusal("Not comparing with a reference");
    // Has to come before RowMark, which reports Same for a class that hasn't been compared, and
    // the reset would then silently do nothing.
    comparison_.ClassChanged(doc_, classIndex); // compared now, if it was not yet
    switch (comparison_.RowMark(classIndex, row)) {
    case ReferenceMark::Same:
        return;
    case ReferenceMark::Added:
        throw Refusal("The reference has no such property to reset it to: \"" +
                      std::string(NameOf(doc_, PropertyOf(doc_, classIndex, row))) +
                      "\" is this file's own");
    case ReferenceMark::Differs:
        break;
    }
    ResetOutcome outcome;
    EditStep step = ReferenceResetStep({classIndex}, row, false, outcome);
    // RowMark said Differs, so both rows exist, and the only thing left that can raise this count
    // is a differing name or type. Throwing here comes before Record, so no step is recorded.
    if (outcome.LeftAsTheyAre != 0)
        throw Refusal("The reference's property in this place has another name or type: only "
                      "values are reset");
    step.Name = "reset of " + std::string(NameOf(doc_, PropertyOf(doc_, classIndex, row))) +
                 " to the reference";
    step.Place = {classIndex, row};
    Record(std::move(step));
}

EditingSession::ResetOutcome EditingSession::ResetClassToReference(int classIndex) {
    ResetOutcome outcome;
    if (!comparison_.Active() || classIndex < 0 || classIndex >= ClassCount(doc_)) return outcome;
    comparison_.ClassChanged(doc_, classIndex);
    EditStep step = ReferenceResetStep({classIndex}, std::nullopt, false, outcome);
    step.Name = "reset of " + std::string(ReadNameAt(doc_, ClassNameIndex(doc_, classIndex))) +
                 " to the reference";
    // Row -1 stands for the class itself when no value is to be changed.
    step.Place = {classIndex, step.Values.empty() ? -1 : step.Values.front().Row};
    Record(std::move(step));
    return outcome;
}

EditingSession::ResetOutcome EditingSession::ResetAllToReference() {
    ResetOutcome outcome;
    if (!comparison_.Active()) return outcome;
    // Needed because MarkedClasses and ClassDifferences know only the classes compared so far. It
    // picks up where the earlier pieces stopped.
    comparison_.CompareAll(doc_);
    const std::vector<int> marked = comparison_.MarkedClasses();
    EditStep step = ReferenceResetStep(marked, std::nullopt, true, outcome);
    // The classes one side alone has are left too.
    outcome.LeftAsTheyAre += comparison_.ReferenceOnlyClasses().size();
    // ReferenceResetStep finds no differences listed for an unpaired class and so counts nothing
    // for it. Each such class adds one here, however many rows it has.
    for (const int classIndex : marked)
        if (comparison_.ReferenceClassOf(classIndex) < 0) ++outcome.LeftAsTheyAre;
    step.Name = "reset of every difference to the reference";
    Record(std::move(step));
    return outcome;
}

void EditingSession::ReplaceValues(const std::vector<ValueReplacement>& values,
                                   const std::string& label) {
    EditStep step;
    step.Kind = StepKind::ValuesSet;
    step.Name = label;
    for (const ValueReplacement& value : values) {
        const TProperty& property = doc_.ClassProperties.Item(value.Class, value.Row);
        // The property's own size is checked besides its bytes, so a row whose size disagrees with
        // the new value is replaced even when the bytes are equal.
        if (property.Data() == value.Value &&
            property.Size() == static_cast<std::int64_t>(value.Value.size()))
            continue;
        // Holds the bytes before and after the change; the old ones are copied from the property.
        step.Values.push_back({value.Class, value.Row, Bytes(property.Data()), value.Value});
    }
    if (!step.Values.empty()) step.Place = {step.Values.front().Class, step.Values.front().Row};
    Record(std::move(step));
}

} // namespace brenvik
