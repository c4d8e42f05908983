#include "json/json_input.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace brenvik::json_form {

// Blocks of the text read ahead of the parser: one thread reads them from the source into a
// ring of buffers, others make each block's notes, and the parser takes them in order, giving
// each back when it takes the next. The ring bounds what is held whatever the text's length.
class BlocksAhead {
public:
    struct Block {
        std::string_view Text; // empty at the end of the text
        const BlockNotes* Notes = nullptr;
    };

    BlocksAhead(const TextSource& source, const Prereader& prepare, std::size_t blockSize)
        : source_(source), prepare_(prepare) {
        const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
        // The parser and the reader have a thread each; a few more make the notes faster than
        // the parser uses them.
        const unsigned preparers = prepare_ ? std::clamp(machine - 1, 1u, 4u) : 0;
        slots_.resize(std::size_t{preparers} + 3);
        for (Slot& slot : slots_)
            slot.Buffer.resize(blockSize);
        try {
            threads_.emplace_back([this] { Read(); });
            for (unsigned k = 0; k < preparers; ++k)
                threads_.emplace_back([this] { Prepare(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~BlocksAhead() { Stop(); }
    BlocksAhead(const BlocksAhead&) = delete;
    BlocksAhead& operator=(const BlocksAhead&) = delete;

    // The next block in order, waiting for it; the block taken before is given back. Throws
    // what the source threw for it.
    Block Next() {
        std::unique_lock lock(mutex_);
        if (taken_ > 0) {
            Slot& before = SlotOf(taken_ - 1);
            before.At = Free; // its notes stay, to be made over
            free_.notify_one();
        }
        Slot& slot = SlotOf(taken_);
        ready_.wait(lock, [&] { return slot.At == Ready; });
        ++taken_;
        if (slot.Failure) std::rethrow_exception(slot.Failure);
        return {std::string_view(slot.Buffer.data(), slot.Size), slot.Notes.get()};
    }

private:
    enum Stage { Free, Filled, Preparing, Ready };
    struct Slot {
        std::vector<char> Buffer;
        std::size_t Size = 0;
        Stage At = Free;
        std::unique_ptr<BlockNotes> Notes;
        std::exception_ptr Failure;
    };
    Slot& SlotOf(std::size_t block) { return slots_[block % slots_.size()]; }

    void Read() {
        for (std::size_t block = 0;; ++block) {
            std::unique_lock lock(mutex_);
            Slot& slot = SlotOf(block);
            free_.wait(lock, [&] { return stopped_ || slot.At == Free; });
            if (stopped_) return;
            lock.unlock();
            bool last = false;
            try {
                slot.Size = source_(slot.Buffer.data(), slot.Buffer.size());
                last = slot.Size == 0;
            } catch (...) {
                slot.Failure = std::current_exception();
                last = true;
            }
            lock.lock();
            slot.At = last || !prepare_ ? Ready : Filled;
            ++read_;
            if (slot.At == Ready)
                ready_.notify_one();
            else
                filled_.notify_one();
            if (last) return;
        }
    }

    void Prepare() {
        for (;;) {
            std::unique_lock lock(mutex_);
            filled_.wait(lock, [&] {
                return stopped_ || (prepared_ < read_ && SlotOf(prepared_).At == Filled);
            });
            if (stopped_) return;
            Slot& slot = SlotOf(prepared_++);
            slot.At = Preparing;
            lock.unlock();
            std::exception_ptr failure;
            try {
                prepare_(std::string_view(slot.Buffer.data(), slot.Size), slot.Notes);
            } catch (...) {
                slot.Notes.reset();
                failure = std::current_exception();
            }
            lock.lock();
            slot.Failure = failure;
            slot.At = Ready;
            ready_.notify_one();
        }
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        free_.notify_all();
        filled_.notify_all();
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }

    const TextSource& source_;
    const Prereader& prepare_;
    std::mutex mutex_;
    // A slot given back (the reader waits), a block read (a preparer waits), a block ready
    // (the parser waits).
    std::condition_variable free_, filled_, ready_;
    std::vector<Slot> slots_;
    std::size_t read_ = 0, prepared_ = 0, taken_ = 0;
    bool stopped_ = false;
    std::vector<std::thread> threads_;
};

JsonInput::JsonInput(const TextSource& source, std::string prefix, JsonReading reading)
    : source_(source), prefix_(std::move(prefix)), reading_(std::move(reading)), own_(BlockSize),
      begin_(own_.data()), pos_(begin_), end_(begin_) {
}

JsonInput::~JsonInput() = default;

bool JsonInput::Refill() {
    if (eof_) return false;
    before_ += end_ - begin_;
    std::string_view block;
    notes_ = nullptr;
    if (ahead_) {
        const BlocksAhead::Block next = ahead_->Next();
        block = next.Text;
        notes_ = next.Notes;
    } else {
        block = std::string_view(own_.data(), source_(own_.data(), own_.size()));
        // A text longer than a block is read ahead from here on, where that may be.
        if (reading_.Ahead && block.size() == own_.size())
            ahead_ = std::make_unique<BlocksAhead>(source_, reading_.Prepare, BlockSize);
    }
    begin_ = block.data();
    pos_ = begin_;
    end_ = begin_ + block.size();
    if (block.empty()) eof_ = true;
    return !block.empty();
}

} // namespace brenvik::json_form
