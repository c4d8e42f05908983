#pragma once
// Listing a template's classes on several cores, in file order. The classes are cut into
// stretches of about the same number of properties; each stretch is formatted into a text of
// its own on whichever thread is free, and the texts go to the sink in order, a few per
// thread waiting at most, so that a listing of gigabytes never stands in memory.

#include "document/document.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brenvik {

// The text of a listing as it is made: appended to in small pieces, millions of times, so
// the appends are inline (a piece of known length is copied without a call) and the memory
// stays with the text when it is cleared for the next stretch.
class ListingText {
public:
    ListingText() = default;
    ListingText(const ListingText& other) { *this += other.View(); }
    ListingText(ListingText&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    ListingText& operator=(const ListingText& other) {
        if (this != &other) {
            Clear();
            *this += other.View();
        }
        return *this;
    }
    ListingText& operator=(ListingText&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }
    ~ListingText() = default;

    ListingText& operator+=(std::string_view text) {
        if (text.empty()) return *this; // there may be no memory yet
        std::memcpy(Room(text.size()), text.data(), text.size());
        size_ += text.size();
        return *this;
    }
    ListingText& operator+=(char c) {
        *Room(1) = c;
        ++size_;
        return *this;
    }
    // Room for count more bytes at the end, to be written and then taken with Commit.
    [[nodiscard]] char* Room(std::size_t count) {
        if (capacity_ - size_ < count) Grow(count);
        return data_.get() + size_;
    }
    // The bytes written at Room up to end are part of the text.
    void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    [[nodiscard]] std::string_view View() const { return {data_.get(), size_}; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] bool Empty() const { return size_ == 0; }
    void Clear() { size_ = 0; }

private:
    void Grow(std::size_t count);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

struct ListingPlan {
    unsigned Threads = 0; // 0: as many as the machine has
    // About what one stretch holds (more only for a single large class); a class counts one
    // beside its properties. 0: the listing's own choice.
    std::int64_t PropertiesPerStretch = 0;

    // This plan, with perStretch where it leaves the stretches to the listing.
    [[nodiscard]] ListingPlan Or(std::int64_t perStretch) const {
        return {Threads, PropertiesPerStretch > 0 ? PropertiesPerStretch : perStretch};
    }
};

// Appends the text of classes [first, last) to out. One formatter serves one thread.
using StretchFormatter = std::function<void(int first, int last, ListingText& out)>;

// Lists classes [first, last) of doc: makeFormatter(k) is called on the calling thread for
// each thread k before the work starts; sink gets the texts in order, on the calling thread.
// A template of one stretch is listed on the calling thread alone. A formatter's exception
// ends the listing once the text before it went to the sink (its own stretch's part
// included); a sink's exception ends it at once; either is thrown on after every thread
// stopped.
void ListStretchesInOrder(const TemplateDocument& doc, int first, int last,
                          const std::function<StretchFormatter(unsigned thread)>& makeFormatter,
                          const std::function<void(std::string_view)>& sink,
                          const ListingPlan& plan = {});

} // namespace brenvik
