#include "listing/listing_stretches.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace brenvik {

void ListingText::Grow(std::size_t count) {
    const std::size_t capacity = std::max({std::size_t{1} << 16, 2 * capacity_, size_ + count});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

namespace {

// Where each stretch begins, and the end of the last.
std::vector<int> StretchBounds(const TemplateDocument& doc, int first, int last,
                               std::int64_t perStretch) {
    std::vector<int> bounds{first};
    std::int64_t weight = 0;
    for (int i = first; i < last; ++i) {
        weight += doc.ClassProperties.ColCount(i) + 1;
        if (weight >= perStretch && i + 1 < last) {
            bounds.push_back(i + 1);
            weight = 0;
        }
    }
    bounds.push_back(last);
    return bounds;
}

// The stretches on their way from the threads to the sink: stretch k is formatted into slot
// k % slots once the stretch that had that slot before went to the sink.
class StretchQueue {
public:
    StretchQueue(std::size_t stretches, std::size_t slots) : stretches_(stretches), slots_(slots) {}

    // The next stretch to format, waiting for its slot; false when there is none or the
    // listing stopped.
    bool Take(std::size_t& stretch) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
            return stopped_ || next_ >= stretches_ || next_ < written_ + slots_.size();
        });
        if (stopped_ || next_ >= stretches_) return false;
        stretch = next_++;
        return true;
    }
    ListingText& TextOf(std::size_t stretch) { return slots_[stretch % slots_.size()].Text; }
    void Done(std::size_t stretch, std::exception_ptr failure) {
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            Slot& slot = slots_[stretch % slots_.size()];
            slot.Failure = std::move(failure);
            slot.Done = true;
            awaited = stretch == written_;
        }
        // Only the stretch the sink waits for is worth waking it.
        if (awaited) done_.notify_one();
    }
    // Waits until stretch (the one after the last written) is formatted; its failure, if any.
    std::exception_ptr Wait(std::size_t stretch) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[stretch % slots_.size()];
        done_.wait(lock, [&] { return slot.Done; });
        return slot.Failure;
    }
    // The stretch went to the sink: its slot serves a later one, its text's memory kept.
    void Written(std::size_t stretch) {
        {
            std::lock_guard lock(mutex_);
            Slot& slot = slots_[stretch % slots_.size()];
            slot.Text.Clear();
            slot.Done = false;
            written_ = stretch + 1;
        }
        // One slot more: room for one stretch more.
        room_.notify_one();
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_all();
    }

private:
    struct Slot {
        ListingText Text;
        bool Done = false;
        std::exception_ptr Failure;
    };
    std::mutex mutex_;
    std::condition_variable room_, done_;
    const std::size_t stretches_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0, written_ = 0;
    bool stopped_ = false;
};

} // namespace

void ListStretchesInOrder(const TemplateDocument& doc, int first, int last,
                          const std::function<StretchFormatter(unsigned thread)>& makeFormatter,
                          const std::function<void(std::string_view)>& sink,
                          const ListingPlan& plan) {
    if (first >= last) return;
    const std::vector<int> bounds =
        StretchBounds(doc, first, last, std::max<std::int64_t>(1, plan.PropertiesPerStretch));
    const std::size_t stretches = bounds.size() - 1;
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(
        std::min<std::size_t>(plan.Threads == 0 ? machine : plan.Threads, stretches));
    if (threads <= 1) {
        const StretchFormatter format = makeFormatter(0);
        ListingText text;
        for (std::size_t k = 0; k < stretches; ++k) {
            text.Clear();
            std::exception_ptr failure;
            try {
                format(bounds[k], bounds[k + 1], text);
            } catch (...) {
                failure = std::current_exception();
            }
            sink(text.View());
            if (failure) std::rethrow_exception(failure);
        }
        return;
    }
    std::vector<StretchFormatter> formatters;
    for (unsigned k = 0; k < threads; ++k)
        formatters.push_back(makeFormatter(k));
    StretchQueue queue(stretches, 2 * std::size_t{threads});
    auto work = [&](unsigned thread) {
        for (std::size_t k; queue.Take(k);) {
            std::exception_ptr failure;
            try {
                formatters[thread](bounds[k], bounds[k + 1], queue.TextOf(k));
            } catch (...) {
                failure = std::current_exception();
            }
            queue.Done(k, failure);
        }
    };
    std::exception_ptr failure;
    {
        std::vector<std::jthread> workers;
        try {
            for (unsigned k = 0; k < threads; ++k)
                workers.emplace_back(work, k);
            for (std::size_t k = 0; k < stretches; ++k) {
                failure = queue.Wait(k);
                sink(queue.TextOf(k).View());
                if (failure) break;
                queue.Written(k);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        queue.Stop();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace brenvik
