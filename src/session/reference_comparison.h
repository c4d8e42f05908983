#pragma once
// The document beside a reference: another template, typically the game's own file that the
// document modifies. Classes and properties are paired as tple diff pairs them (AlignClasses,
// DiffClassProperties), so that the editor and tple diff always agree on what differs; object
// arrays are compared element by element. The classes are compared in pieces, as the caller
// asks (each piece shared out among threads), and a class again whenever an edit touches it.

#include "compare/template_diff.h"
#include "document/document.h"
#include "session/edit_step.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {

// How a class or a row of the document stands beside the reference.
enum class ReferenceMark : std::uint8_t {
    Same,
    Differs, // paired, and something of it differs
    Added,   // the reference has nothing to pair it with
};

// One property that differs: paired rows whose names, types or values differ, a row only the
// document has (ReferenceRow -1) or one only the reference has (Row -1).
struct ReferenceRowDifference {
    int Row = -1;
    int ReferenceRow = -1;
    // For two object arrays of one type that decode: what differs inside them.
    std::optional<std::vector<ArrayChange>> Elements;
};

class ReferenceComparison {
public: // the reference
    // Compares with reference from now on (read from path, for the window to name); Start
    // then pairs it with a document.
    void SetReference(std::shared_ptr<const TemplateDocument> reference, std::string path);
    void Clear();
    [[nodiscard]] bool Active() const { return reference_ != nullptr; }
    // Only while Active.
    [[nodiscard]] const TemplateDocument& Reference() const { return *reference_; }
    [[nodiscard]] const std::string& ReferencePath() const { return path_; }

public: // comparing
    // Pairs doc's classes with the reference's afresh; none is compared yet. Nothing while
    // not Active.
    void Start(const TemplateDocument& doc);
    // Every class of the document has been compared (also while not Active: nothing to do).
    [[nodiscard]] bool Ready() const { return next_ >= classCount_; }
    // The classes before this one have been compared.
    [[nodiscard]] int ClassesCompared() const { return next_; }
    [[nodiscard]] int ClassCount() const { return classCount_; }
    // Compares the classes from ClassesCompared() up to end, shared out among up to threads
    // threads (0: as many as the machine has). doc and the reference must not change
    // meanwhile; the rows of neither are decoded.
    void CompareUpTo(const TemplateDocument& doc, int end, unsigned threads = 0);
    // Everything at once, on the calling thread and its helpers.
    void CompareAll(const TemplateDocument& doc, unsigned threads = 0);
    // The values of classIndex changed: compared again (or now, ahead of its turn).
    void ClassChanged(const TemplateDocument& doc, int classIndex);

public: // what differs, as far as the classes have been compared
    // The reference's class paired with classIndex; -1 when there is none.
    [[nodiscard]] int ReferenceClassOf(int classIndex) const;
    [[nodiscard]] ReferenceMark ClassMark(int classIndex) const;
    [[nodiscard]] ReferenceMark RowMark(int classIndex, int row) const;
    // The difference of a row of the document; nullptr for a row that is the same (and for
    // every row of a class the reference lacks, which are all added).
    [[nodiscard]] const ReferenceRowDifference* RowDifference(int classIndex, int row) const;
    // The rows of a paired class that differ, in row order, then the reference's rows that
    // the class lacks.
    [[nodiscard]] const std::vector<ReferenceRowDifference>& ClassDifferences(int classIndex) const;
    // Whether a paired class differs beyond its rows: its name, lead word or opaque runs.
    [[nodiscard]] bool DiffersAsWhole(int classIndex) const;
    // The reference's classes that no class of the document pairs with, in order.
    [[nodiscard]] const std::vector<int>& ReferenceOnlyClasses() const { return referenceOnly_; }
    // The classes that differ or that the reference lacks, in order.
    [[nodiscard]] std::vector<int> MarkedClasses() const;
    // The next place that differs after from (direction 1) or before it (-1), wrapping
    // around: a row that differs or is added, or a class that differs only as a whole (its
    // lead word, its opaque runs; Row -1). from.Row -1 stands before the class's first row.
    // nullopt when nothing differs.
    [[nodiscard]] std::optional<EditPlace> NextDifference(EditPlace from, int direction,
                                                          const TemplateDocument& doc) const;
    // Header references that differ (1, 2).
    [[nodiscard]] std::vector<int> DifferingGuids(const TemplateDocument& doc) const;

private:
    struct ClassEntry {
        bool Whole = false; // the class differs beyond its rows (lead word, opaque runs)
        std::vector<ReferenceRowDifference> Rows;
    };
    [[nodiscard]] ClassEntry CompareClass(const TemplateDocument& doc, int classIndex) const;
    void Store(int classIndex, ClassEntry entry);
    [[nodiscard]] const ClassEntry* EntryOf(int classIndex) const;
    [[nodiscard]] std::vector<EditPlace> PlacesOf(int classIndex,
                                                  const TemplateDocument& doc) const;

    std::shared_ptr<const TemplateDocument> reference_;
    std::string path_;
    int classCount_ = 0;
    int next_ = 0;
    bool sameNames_ = false;
    std::vector<int> referenceClass_; // per class of the document
    std::vector<int> referenceOnly_;
    std::map<int, ClassEntry> differing_; // paired classes that differ
};

} // namespace brenvik
