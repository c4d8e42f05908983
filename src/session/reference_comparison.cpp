/*
 * Keeps, for a document and a reference template, which classes pair up and what differs in each
 * pair, and answers the editor's questions from that. SetReference takes the reference, Start
 * pairs the classes, and CompareUpTo works through them from next_ in as many calls as the caller
 * likes; ClassChanged redoes a single class after an edit. The results gather in differing_, which
 * holds only paired classes that differ, so the marks, lists and navigation built on it are
 * complete only once next_ has reached classCount_.
 */
#include "session/reference_comparison.h"

#include "compare/template_access.h"

#include <algorithm>
#include <thread>

namespace brenvik {

namespace {

// Below this many classes a piece is compared on the calling thread alone.
constexpr int ClassesPerThread = 64;

// Compares the bytes stored outside the rows of a paired class, the lead-in and the tail. Each
// document has its own run index for a place, so both are looked up separately; the first unequal
// run settles the answer.
bool RunsDiffer(const TemplateDocument& reference, int referenceClass, const TemplateDocument& doc,
                int classIndex) {
    for (const RunPlace place : {RunPlace::ClassLeadIn, RunPlace::ClassTail})
        if (RunBytes(reference, RunIndexOf(reference, {place, referenceClass})) !=
            RunBytes(doc, RunIndexOf(doc, {place, classIndex})))
            return true;
    return false;
}

} // namespace

// Drops the pairing and all results with the old reference, since both hold its class numbers.
// With classCount_ at 0, Ready() is true and the queries report nothing until Start runs.
void ReferenceComparison::SetReference(std::shared_ptr<const TemplateDocument> reference,
                                       std::string path) {
    reference_ = std::move(reference);
    path_ = std::move(path);
    classCount_ = 0;
    next_ = 0;
    referenceClass_.clear();
    referenceOnly_.clear();
    differing_.clear();
}

void ReferenceComparison::Clear() {
    SetReference(nullptr, {});
}

void ReferenceComparison::Start(const TemplateDocument& doc) {
    differing_.clear();
    referenceOnly_.clear();
    next_ = 0;
    classCount_ = Active() ? brenvik::ClassCount(doc) : 0;
    // Starts as -1 throughout, so a document class that gets no partner from AlignClasses reads as
    // added.
    referenceClass_.assign(static_cast<std::size_t>(classCount_), -1);
    if (!Active()) return;
    // Worked out once per pairing and handed to each DiffClassProperties call. It depends on both
    // documents' names, so a change to the string table calls for a new Start.
    sameNames_ = SameNamesAsRead(*reference_, doc);
    for (const auto& [a, b] : AlignClasses(*reference_, doc)) {
        if (b >= 0)
            referenceClass_[static_cast<std::size_t>(b)] = a;
        else if (a >= 0)
            referenceOnly_.push_back(a);
    }
}

// Leaves the object's members untouched and returns its result, which is what lets CompareUpTo run
// it on several threads at once. An unpaired class gives an empty entry, because ClassMark already
// knows it as added from referenceClass_.
ReferenceComparison::ClassEntry ReferenceComparison::CompareClass(const TemplateDocument& doc,
                                                                  int classIndex) const {
    ClassEntry entry;
    const int r = referenceClass_[static_cast<std::size_t>(classIndex)];
    if (r < 0) return entry;
    const TemplateDocument& reference = *reference_;
    entry.Whole = ClassPairDiffers(reference, r, doc, classIndex) ||
                  RunsDiffer(reference, r, doc, classIndex);
    std::vector<TemplateDiff::Property> properties;
    DiffClassProperties(reference, r, doc, classIndex, sameNames_, properties);
    entry.Rows.reserve(properties.size());
    for (TemplateDiff::Property& property : properties)
        entry.Rows.push_back({property.NewRow, property.OldRow, std::move(property.Elements)});
    // The document's rows in row order (the alignment keeps it), then the reference's own.
    std::stable_partition(entry.Rows.begin(), entry.Rows.end(),
                          [](const ReferenceRowDifference& row) { return row.Row >= 0; });
    return entry;
}

// Erasing an entry with nothing in it keeps the rule that a class present in differing_ differs.
// ClassMark and MarkedClasses rely on that and don't look inside the entry.
void ReferenceComparison::Store(int classIndex, ClassEntry entry) {
    if (!entry.Whole && entry.Rows.empty())
        differing_.erase(classIndex);
    else
        differing_[classIndex] = std::move(entry);
}

void ReferenceComparison::CompareUpTo(const TemplateDocument& doc, int end, unsigned threads) {
    end = std::min(end, classCount_);
    if (!Active() || end <= next_) return;
    const int begin = next_;
    const unsigned cores =
        threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    // One piece per 64 classes, at least one and no more than the cores. With 8 cores, 200 classes
    // make 200 / 64 = 3 pieces, while 40 classes give 0, which is raised to 1.
    const auto pieces = static_cast<unsigned>(
        std::clamp((end - begin) / ClassesPerThread, 1, static_cast<int>(cores)));
    // One list per piece, each written by a single thread, so no lock is needed; differing_ itself
    // is touched only after the helpers have ended.
    std::vector<std::vector<std::pair<int, ClassEntry>>> found(pieces);
    auto compare = [&](unsigned piece) {
        // Neighbouring pieces share their boundary, so no class is missed or done twice: 200
        // classes in 3 pieces split at 66 and 133. The product is taken as long long because it
        // could exceed an int.
        const int from =
            begin + static_cast<int>((static_cast<long long>(end - begin) * piece) / pieces);
        const int to =
            begin + static_cast<int>((static_cast<long long>(end - begin) * (piece + 1)) / pieces);
        for (int c = from; c < to; ++c) {
            ClassEntry entry = CompareClass(doc, c);
            if (entry.Whole || !entry.Rows.empty()) found[piece].emplace_back(c, std::move(entry));
        }
    };
    {
        // The jthreads join when this vector goes out of scope, so the lists in found are complete
        // before they are merged below.
        std::vector<std::jthread> helpers;
        for (unsigned piece = 1; piece < pieces; ++piece)
            helpers.emplace_back(compare, piece);
        compare(0);
    }
    // A class compared before its turn (an edit touched it) is compared again with the rest.
    differing_.erase(differing_.lower_bound(begin), differing_.lower_bound(end));
    for (auto& piece : found)
        for (auto& [c, entry] : piece)
            differing_.emplace(c, std::move(entry));
    next_ = end;
}

void ReferenceComparison::CompareAll(const TemplateDocument& doc, unsigned threads) {
    CompareUpTo(doc, classCount_, threads);
}

// Leaves next_ alone, so a class ahead of it is compared now and once more when CompareUpTo gets
// there.
void ReferenceComparison::ClassChanged(const TemplateDocument& doc, int classIndex) {
    if (!Active() || classIndex < 0 || classIndex >= classCount_) return;
    Store(classIndex, CompareClass(doc, classIndex));
}

int ReferenceComparison::ReferenceClassOf(int classIndex) const {
    if (classIndex < 0 || classIndex >= classCount_) return -1;
    return referenceClass_[static_cast<std::size_t>(classIndex)];
}

const ReferenceComparison::ClassEntry* ReferenceComparison::EntryOf(int classIndex) const {
    const auto found = differing_.find(classIndex);
    return found == differing_.end() ? nullptr : &found->second;
}

// Added is known as soon as Start has run, but a paired class reads as Same until it has been
// compared.
ReferenceMark ReferenceComparison::ClassMark(int classIndex) const {
    if (classIndex < 0 || classIndex >= classCount_) return ReferenceMark::Same;
    if (ReferenceClassOf(classIndex) < 0) return ReferenceMark::Added;
    return EntryOf(classIndex) != nullptr ? ReferenceMark::Differs : ReferenceMark::Same;
}

const ReferenceRowDifference* ReferenceComparison::RowDifference(int classIndex, int row) const {
    const ClassEntry* entry = EntryOf(classIndex);
    if (entry == nullptr || row < 0) return nullptr;
    // The reference's own rows stand at the end with Row -1, and the test on Row >= 0 makes them
    // count as past any row, which keeps the search valid. With rows 2, 5, -1, looking for 7 stops
    // at the -1, which isn't 7, so the result is nullptr.
    const auto found = std::lower_bound(entry->Rows.begin(), entry->Rows.end(), row,
                                        [](const ReferenceRowDifference& difference, int r) {
                                            return difference.Row >= 0 && difference.Row < r;
                                        });
    return found != entry->Rows.end() && found->Row == row ? &*found : nullptr;
}

ReferenceMark ReferenceComparison::RowMark(int classIndex, int row) const {
    if (classIndex < 0 || classIndex >= classCount_ || row < 0) return ReferenceMark::Same;
    if (ReferenceClassOf(classIndex) < 0) return ReferenceMark::Added;
    const ReferenceRowDifference* difference = RowDifference(classIndex, row);
    if (difference == nullptr) return ReferenceMark::Same;
    return difference->ReferenceRow < 0 ? ReferenceMark::Added : ReferenceMark::Differs;
}

const std::vector<ReferenceRowDifference>&
ReferenceComparison::ClassDifferences(int classIndex) const {
    // Gives classes without an entry something lasting to refer to. A list taken from an entry
    // instead goes stale when that class is stored again or the comparison restarts.
    static const std::vector<ReferenceRowDifference> none;
    const ClassEntry* entry = EntryOf(classIndex);
    return entry != nullptr ? entry->Rows : none;
}

bool ReferenceComparison::DiffersAsWhole(int classIndex) const {
    const ClassEntry* entry = EntryOf(classIndex);
    return entry != nullptr && entry->Whole;
}

std::vector<int> ReferenceComparison::MarkedClasses() const {
    std::vector<int> marked;
    // Both sequences run in class order, so one pass with a single moving iterator is enough.
    auto differing = differing_.begin();
    for (int c = 0; c < classCount_; ++c) {
        while (differing != differing_.end() && differing->first < c)
            ++differing;
        if (referenceClass_[static_cast<std::size_t>(c)] < 0 ||
            (differing != differing_.end() && differing->first == c))
            marked.push_back(c);
    }
    return marked;
}

std::vector<EditPlace> ReferenceComparison::PlacesOf(int classIndex,
                                                     const TemplateDocument& doc) const {
    std::vector<EditPlace> places;
    if (ReferenceClassOf(classIndex) < 0) {
        const int rows = doc.ClassProperties.ColCount(classIndex);
        for (int r = 0; r < rows; ++r)
            places.push_back({classIndex, r});
    } else if (const ClassEntry* entry = EntryOf(classIndex)) {
        for (const ReferenceRowDifference& row : entry->Rows)
            if (row.Row >= 0) places.push_back({classIndex, row.Row});
    }
    // The list is never empty: a class with no row to stop at gets Row -1. NextDifference counts
    // on this when it takes front() or back().
    if (places.empty()) places.push_back({classIndex, -1});
    return places;
}

std::optional<EditPlace> ReferenceComparison::NextDifference(EditPlace from, int direction,
                                                             const TemplateDocument& doc) const {
    const std::vector<int> marked = MarkedClasses();
    if (marked.empty()) return std::nullopt;
    const bool forward = direction >= 0;
    // In from's own class: the places after (before) its row.
    if (std::binary_search(marked.begin(), marked.end(), from.Class)) {
        const std::vector<EditPlace> places = PlacesOf(from.Class, doc);
        if (forward) {
            for (const EditPlace& place : places)
                if (place.Row > from.Row) return place;
        } else {
            // A place with Row -1 is passed over here, so stepping back from row 3 of a class that
            // differs only as a whole goes on to the previous marked class.
            for (auto place = places.rbegin(); place != places.rend(); ++place)
                if (place->Row < from.Row && place->Row >= 0) return *place;
        }
    }
    // Then the next (previous) class that differs, wrapping around to from's own.
    const auto n = static_cast<std::ptrdiff_t>(marked.size());
    // With marked classes 2, 5, 9 and from in 5, forward gives position 2 (class 9) and backward
    // gives 1 - 1 = 0 (class 2). The two searches also work when from's class isn't marked.
    const std::ptrdiff_t at =
        forward ? std::upper_bound(marked.begin(), marked.end(), from.Class) - marked.begin()
                : std::lower_bound(marked.begin(), marked.end(), from.Class) - marked.begin() - 1;
    // C++ keeps the sign in %, hence the added n: going back from class 2 gives -1, which becomes
    // 2, the last class, and going forward from class 9 gives 3, which becomes 0.
    const int next = marked[static_cast<std::size_t>((at % n + n) % n)];
    const std::vector<EditPlace> places = PlacesOf(next, doc);
    return forward ? places.front() : places.back();
}

// Reads both headers anew on each call, so it doesn't depend on how far the classes have been
// compared.
std::vector<int> ReferenceComparison::DifferingGuids(const TemplateDocument& doc) const {
    std::vector<int> guids;
    if (!Active()) return guids;
    for (int which : {1, 2})
        if (HeaderGuidOf(*reference_, which) != HeaderGuidOf(doc, which)) guids.push_back(which);
    return guids;
}

} // namespace brenvik
