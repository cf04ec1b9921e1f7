#include "whiteboard/internal/BandWorkers.h"

#include <pthread.h>

BandWorkers::BandWorkers(int helpers) {
    threads_.reserve(static_cast<std::size_t>(helpers > 0 ? helpers : 0));
    for (int i = 0; i < helpers; ++i) {
        threads_.emplace_back([this] { Serve(); });
        // Named, so that a thread list (top, a debugger) tells them from the program's others.
        pthread_setname_np(threads_.back().native_handle(), kThreadName);
    }
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

bool BandWorkers::DoOne(std::unique_lock<std::mutex>& guard) {
    if (!piece_ || next_ >= count_) return false;
    const int index = next_++;
    const std::function<void(int)>& piece = *piece_;
    guard.unlock();
    piece(index);
    guard.lock();
    if (++finished_ == count_) done_.notify_all();
    return true;
}

void BandWorkers::Run(int count, const std::function<void(int)>& piece) {
    if (count <= 0) return;
    std::unique_lock guard(lock_);
    piece_ = &piece;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    if (!threads_.empty() && count > 1) work_.notify_all();
    while (DoOne(guard)) {
    }
    // Pieces a helper took may still be under way.
    done_.wait(guard, [this] { return finished_ == count_; });
    piece_ = nullptr;
}

void BandWorkers::Serve() {
    std::unique_lock guard(lock_);
    for (;;) {
        work_.wait(guard, [this] { return stop_ || (piece_ && next_ < count_); });
        if (stop_) return;
        while (DoOne(guard)) {
        }
    }
}
