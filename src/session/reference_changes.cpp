/*
 * Turns the comparison of a session's document with its reference into lines of text for display,
 * the reference's side as Original and the document's as Current. A full listing goes through
 * header references, classes the reference alone has, marked classes with their rows, and strings,
 * and ends in a count when it passes its limit. A single row takes the same path through RowLines
 * without a limit. The comparison must be active, which both entry functions check before they
 * make a lister, and the session is only read.
 */
#include "session/reference_changes.h"

#include "compare/element_edits.h"
#include "compare/template_access.h"
#include "document/errors.h"
#include "values/lookup_files.h"
#include "values/value_change.h"
#include "values/value_display.h"

#include <algorithm>
#include <limits>

namespace brenvik {

namespace {

const char* const NotInReference = "(not in the reference)";
const char* const NotInDocument = "(not in this file)";

// Good for one listing: List and Row move the collected lines out. It keeps references to the
// session's document, the comparison and the context, so these must outlive it.
class ReferenceLister {
public:
    ReferenceLister(const EditingSession& session, const ValueContext& context, std::size_t limit)
        : doc_(session.Document()), comparison_(session.Comparison()),
          reference_(comparison_.Reference()), context_(context), limit_(limit) {
        referenceContext_ = context_;
        // String indices in a reference value count in the reference's own table; shown with the
        // document's table they would name other texts. The rest of the context is shared.
        referenceContext_.StringTable = &StringsOf(reference_);
    }

    std::vector<ChangeLine> List() {
        for (const int which : comparison_.DifferingGuids(doc_)) {
            ChangeLine& line = Add(ChangeLine::Kind::HeaderGuid);
            line.Item = "GUID" + std::to_string(which);
            line.Original = HeaderGuidOf(reference_, which);
            line.Current = HeaderGuidOf(doc_, which);
        }
        for (const int r : comparison_.ReferenceOnlyClasses()) {
            ChangeLine& line = Add(ChangeLine::Kind::Class);
            // Place is left at its default, as the document has no such class to go to.
            line.Class = ClassNameOf(reference_, r);
            line.Item = "(class)";
            line.Original = "class " + std::to_string(r) + " of the reference";
            line.Current = NotInDocument;
        }
        for (const int c : comparison_.MarkedClasses())
            ClassLines(c);
        StringLines();
        // lines_ can itself be longer than the limit, because ElementLines adds all lines of an
        // array at once; the lines counted in beyond_ come on top.
        if (lines_.size() + beyond_ > limit_) {
            // One more than the surplus, since the closing line takes the place of a real one.
            // With a limit of 100 and 130 differences, 99 lines are kept and the last says 31
            // more.
            const std::size_t more = lines_.size() + beyond_ - limit_ + 1;
            lines_.resize(limit_ - 1);
            ChangeLine line;
            line.What = ChangeLine::Kind::Class;
            line.Item = "... and " + std::to_string(more) + " more differences";
            lines_.push_back(std::move(line));
        }
        return std::move(lines_);
    }

    std::vector<ChangeLine> Row(int c, int row) {
        const int r = comparison_.ReferenceClassOf(c);
        // No difference for the row, or no paired class, gives an empty list.
        if (const ReferenceRowDifference* difference = comparison_.RowDifference(c, row);
            difference != nullptr && r >= 0)
            RowLines(c, r, *difference);
        return std::move(lines_);
    }

private:
    // A line past the limit is counted, and its texts go to a line that is not kept.
    ChangeLine& Add(ChangeLine::Kind what) {
        // The caller fills in the returned line either way and need not know about the limit. The
        // reference holds only until the next Add, which may move the lines or reset past_.
        if (Full()) {
            ++beyond_;
            past_ = ChangeLine();
            past_.What = what;
            return past_;
        }
        lines_.emplace_back();
        lines_.back().What = what;
        return lines_.back();
    }
    [[nodiscard]] bool Full() const { return lines_.size() >= limit_; }

    [[nodiscard]] std::string ClassName(int c) const {
        return std::string(ReadNameAt(doc_, ClassNameIndex(doc_, c)));
    }

    void ClassLines(int c) {
        const int r = comparison_.ReferenceClassOf(c);
        // A class without a partner gets one line and none for its rows, which have nothing to be
        // compared with.
        if (r < 0) {
            ChangeLine& line = Add(ChangeLine::Kind::Class);
            line.Place = {c, -1};
            line.Class = ClassName(c);
            line.Item = "(class)";
            line.Original = NotInReference;
            line.Current = "class " + std::to_string(c);
            return;
        }
        // A difference of the class itself gets its own line, and the differing rows still follow.
        if (comparison_.DiffersAsWhole(c)) {
            ChangeLine& line = Add(ChangeLine::Kind::Class);
            line.Place = {c, -1};
            line.Class = ClassName(c);
            line.Item = "(class)";
            line.Original = ClassNameOf(reference_, r) + ", lead word " +
                            std::to_string(ClassLeadWord(reference_, r));
            line.Current =
                ClassNameOf(doc_, c) + ", lead word " + std::to_string(ClassLeadWord(doc_, c));
            // Name and lead word can be the same on both sides when other data of the class
            // differs; without the addition the line would show two equal texts.
            if (line.Original == line.Current) line.Current += ", other opaque data";
        }
        for (const ReferenceRowDifference& difference : comparison_.ClassDifferences(c))
            RowLines(c, r, difference);
    }

    // Handles three cases: a row in the reference alone, a row in the document alone, and a pair.
    // A negative row number marks the side that has none, so both are tested before either
    // property is fetched.
    void RowLines(int c, int r, const ReferenceRowDifference& difference) {
        // Past the limit the row is just counted, without formatting its values. An array counts
        // as one here, however many lines it would have given.
        if (Full()) {
            Add(ChangeLine::Kind::Value);
            return;
        }
        if (difference.Row < 0) {
            const TProperty& theirs = PropertyOf(reference_, r, difference.ReferenceRow);
            ChangeLine& line = Add(ChangeLine::Kind::Value);
            // The class exists in the document but the row does not, so the place names the class
            // alone.
            line.Place = {c, -1};
            line.Class = ClassName(c);
            line.Item = NameOf(reference_, theirs);
            line.Original = Shown(reference_, theirs, referenceContext_);
            line.Current = NotInDocument;
            return;
        }
        const TProperty& mine = PropertyOf(doc_, c, difference.Row);
        if (difference.ReferenceRow < 0) {
            ChangeLine& line = Add(ChangeLine::Kind::Value);
            line.Place = {c, difference.Row};
            line.Class = ClassName(c);
            line.Item = NameOf(doc_, mine);
            line.Original = NotInReference;
            line.Current = Shown(doc_, mine, context_);
            return;
        }
        const TProperty& theirs = PropertyOf(reference_, r, difference.ReferenceRow);
        // An array whose changes can be followed is done after this; otherwise it falls through to
        // one line for the whole value.
        if (difference.Elements && ElementLines(c, difference, mine, theirs)) return;
        ChangeLine& line = Add(ChangeLine::Kind::Value);
        line.Place = {c, difference.Row};
        line.Class = ClassName(c);
        line.Item = NameOf(doc_, mine);
        // Each side is described with its own type and context, since paired rows may differ in
        // type and their string indices belong to different tables.
        const ValueChangeText texts =
            DescribeValueChange(TypeOf(reference_, theirs), ValueOf(theirs), referenceContext_,
                                TypeOf(doc_, mine), ValueOf(mine), context_);
        line.Original = texts.Old;
        line.Current = texts.New;
        line.AsHex = texts.AsHex;
        // Paired by place, not by name and type: the reference's says what it is.
        if (NameOf(doc_, mine) != NameOf(reference_, theirs) ||
            TypeOf(doc_, mine) != TypeOf(reference_, theirs))
            line.Original = std::string(NameOf(reference_, theirs)) + ": " +
                            std::string(TypeOf(reference_, theirs)) + " = " + line.Original;
    }

    // One line per change inside an array; false when the changes cannot be followed into the
    // values (then the array is one line).
    bool ElementLines(int c, const ReferenceRowDifference& difference, const TProperty& mine,
                      const TProperty& theirs) {
        const StringList& names = StringsOf(doc_);
        const StringList& referenceNames = StringsOf(reference_);
        // Lines are gathered apart and handed over at the end, so a Refusal halfway leaves no part
        // of the array in the listing next to the whole-value line that then replaces it.
        std::vector<ChangeLine> made;
        try {
            // One walker for each side, with that side's strings, as the names inside the values
            // are looked up in them.
            ElementWalker walker(names);
            ElementWalker referenceWalker(referenceNames);
            const std::string base = PropertyPathName(doc_, c, difference.Row);
            for (const ArrayChange& change : *difference.Elements) {
                ChangeLine line;
                line.Place = {c, difference.Row};
                line.Class = ClassName(c);
                // An added element exists in the document's value alone, so its path is followed
                // there; the other kinds are followed in the reference's value.
                const bool added = change.What == ArrayChange::Kind::ElementAdded;
                const std::string path =
                    added ? walker.PathOf(ValueOf(mine), base, change.Where)
                          : referenceWalker.PathOf(ValueOf(theirs), base, change.Where);
                switch (change.What) {
                case ArrayChange::Kind::Value: {
                    line.Item = path;
                    // The same place is looked up in both values, and each result brings its own
                    // type and bytes to the description.
                    const ElementPlace before = referenceWalker.At(ValueOf(theirs), change.Where);
                    const ElementPlace after = walker.At(ValueOf(mine), change.Where);
                    const ValueChangeText texts =
                        DescribeValueChange(before.Type, before.Value, referenceContext_,
                                            after.Type, after.Value, context_);
                    line.Original = texts.Old;
                    line.Current = texts.New;
                    line.AsHex = texts.AsHex;
                    break;
                }
                case ArrayChange::Kind::ElementAdded:
                    // The path leads to the array and the index is put behind it: path Items and
                    // element 3 give "Items[3]".
                    line.Item = path + '[' + std::to_string(change.Element) + ']';
                    line.Original = NotInReference;
                    line.Current = "element";
                    break;
                case ArrayChange::Kind::ElementRemoved:
                    line.Item = path + '[' + std::to_string(change.Element) + ']';
                    line.Original = "element";
                    line.Current = NotInDocument;
                    break;
                case ArrayChange::Kind::ElementReplaced:
                    line.Item = path + '[' + std::to_string(change.Element) + ']';
                    line.Original = "element";
                    line.Current = "an element of other properties";
                    break;
                }
                made.push_back(std::move(line));
            }
        } catch (const Refusal&) {
            return false;
        }
        // With no changes listed the row still differs, so the caller shows it as one line instead
        // of leaving it out.
        if (made.empty()) return false;
        // Added without Add and so without regard to the limit: 98 lines and an array of 5 changes
        // make 103 under a limit of 100. List then cuts them to 99 and reports 4 more.
        for (ChangeLine& line : made)
            lines_.push_back(std::move(line));
        return true;
    }

    [[nodiscard]] static std::string Shown(const TemplateDocument& doc, const TProperty& property,
                                           const ValueContext& context) {
        return FormatValue(TypeOf(doc, property), ValueOf(property), context);
    }

    // Compares by index, as values refer to strings by their index. A string put in the middle
    // therefore shows in the lines after it too: A, B against A, X, B gives a line for index 1 (B,
    // now X) and one for index 2 (not in the reference, now B).
    void StringLines() {
        const StringList& mine = StringsOf(doc_);
        const StringList& theirs = StringsOf(reference_);
        for (std::size_t k = 0; k < std::max(mine.size(), theirs.size()); ++k) {
            const bool inReference = k < theirs.size();
            const bool inDocument = k < mine.size();
            if (inReference && inDocument && theirs[k] == mine[k]) continue;
            // Counts the difference without copying its texts; the loop goes on so that the
            // closing line has the full number.
            if (Full()) {
                Add(ChangeLine::Kind::String);
                continue;
            }
            ChangeLine& line = Add(ChangeLine::Kind::String);
            line.StringIndex = k;
            line.Item = "string " + std::to_string(k);
            line.Original = inReference ? theirs[k] : NotInReference;
            line.Current = inDocument ? mine[k] : NotInDocument;
        }
    }

    const TemplateDocument& doc_;
    const ReferenceComparison& comparison_;
    const TemplateDocument& reference_;
    const ValueContext& context_;
    ValueContext referenceContext_;
    std::size_t limit_;
    std::vector<ChangeLine> lines_;
    std::size_t beyond_ = 0; // lines past the limit
    ChangeLine past_;
};

} // namespace

std::vector<ChangeLine> ListReferenceDifferences(const EditingSession& session,
                                                 const ValueContext& context, std::size_t limit) {
    if (!session.Comparison().Active()) return {};
    // A copy, so that the enum lists can be set without changing the caller's context. The cache
    // is used when the caller brought none, and then serves both sides for the whole listing; it
    // is declared before the lister and outlives it.
    ValueContext shared = context;
    EnumListCache enumLists(shared.DataFolders);
    if (!shared.EnumLists) shared.EnumLists = &enumLists;
    // At least 2 leaves room for one real line and the closing count. A limit of 0 would wrap
    // around in the subtraction that makes room for the count.
    return ReferenceLister(session, shared, std::max<std::size_t>(limit, 2)).List();
}

std::vector<ChangeLine> ListReferenceRowDifferences(const EditingSession& session, int classIndex,
                                                    int row, const ValueContext& context) {
    if (!session.Comparison().Active()) return {};
    // The largest possible limit keeps Full false, so the lines of the row are all kept and none
    // is counted away.
    return ReferenceLister(session, context, std::numeric_limits<std::size_t>::max())
        .Row(classIndex, row);
}

} // namespace brenvik
