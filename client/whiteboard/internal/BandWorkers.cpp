#include "whiteboard/internal/BandWorkers.h"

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

void BandWorkers::Serve() {
    std::unique_lock guard(lock_);
    while (DoOne(guard)) {
    }
    // The last thread out tells the caller; nothing of this object is touched after that.
    if (--inside_ == 0) done_.notify_all();
}

void BandWorkers::Run(int count, const std::function<void(int)>& piece) {
    if (count <= 0) return;
    std::unique_lock guard(lock_);
    piece_ = &piece;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    inside_ = 0;
    const int wanted = threads_ > 1 ? std::min(threads_, count) : 0;
    if (wanted > 0) {
        QThreadPool* pool = Pool();
        for (int i = 0; i < wanted; ++i) {
            ++inside_;
            // tryStart runs it at once or not at all: nothing is left queued behind other work.
            if (!pool->tryStart([this] { Serve(); })) {
                --inside_;
                break;
            }
        }
    }
    if (inside_ == 0) {
        // No room in the pool (or one thread asked for): the caller draws every piece.
        while (DoOne(guard)) {
        }
    }
    done_.wait(guard, [this] { return finished_ == count_ && inside_ == 0; });
    piece_ = nullptr;
}
