#include "whiteboard/internal/BandWorkers.h"

#include <QRunnable>
#include <QThreadPool>
#include <algorithm>

BandWorkers::BandWorkers(int threads) : threads_(std::max(threads, 1)) {}

BandWorkers::~BandWorkers() = default;

QThreadPool* BandWorkers::Pool() {
    return QThreadPool::globalInstance();
}

bool BandWorkers::DoOne(std::unique_lock<std::mutex>& guard) {
    if (!piece_ || next_ >= count_) return false;
    const int index = next_++;
    const std::function<void(int)>& piece = *piece_;
    guard.unlock();
    piece(index);
    guard.lock();
    ++finished_;
    return true;
}

void BandWorkers::Serve(std::size_t helper) {
    (void)handedOver_.load(std::memory_order_acquire);
    std::unique_lock guard(lock_);
    helpers_[helper].started = true;
    while (DoOne(guard)) {
    }
    // The last one out tells the caller; nothing of this object is touched after that.
    if (--inside_ == 0 && finished_ == count_) done_.notify_all();
}

void BandWorkers::Run(int count, const std::function<void(int)>& piece) {
    if (count <= 0) return;
    std::unique_lock guard(lock_);
    piece_ = &piece;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    helpers_.assign(static_cast<std::size_t>(std::min(threads_, count) - 1), Helper{});
    inside_ = static_cast<int>(helpers_.size());
    QThreadPool* pool = Pool();
    if (!helpers_.empty()) {
        handedOver_.fetch_add(1, std::memory_order_release);
        for (std::size_t i = 0; i < helpers_.size(); ++i)
            helpers_[i].runnable = QRunnable::create([this, i] { Serve(i); });
        // Each starts at once on a free thread, or waits in the pool's queue.
        for (const Helper& h : helpers_)
            pool->start(h.runnable);
    }
    while (DoOne(guard)) {
    }
    // No piece left: a helper still queued has nothing to do. Taken back under the lock, so
    // that one that has just left the queue stays inside Serve (waiting for the lock) and its
    // runnable is not yet deleted by the pool.
    for (Helper& h : helpers_)
        if (!h.started && pool->tryTake(h.runnable)) {
            delete h.runnable;
            h.runnable = nullptr;
            --inside_;
        }
    done_.wait(guard, [this] { return finished_ == count_ && inside_ == 0; });
    piece_ = nullptr;
    helpers_.clear();
}
