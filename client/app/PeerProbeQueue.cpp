#include "app/PeerProbeQueue.h"

#include "transport/CUDPCastSocket.h"

void PeerProbeQueue::Add(DWORD member) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stop_) return;
    members_.push_back(member);
    if (!thread_.joinable()) thread_ = std::thread(&PeerProbeQueue::Loop, this);
    wake_.notify_one();
}

void PeerProbeQueue::Loop() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !members_.empty(); });
        if (stop_) return;
        const DWORD member = members_.front();
        members_.pop_front();
        lock.unlock();
        udp_.CallUser(member);  // the answer is not needed here: the socket keeps the way
        lock.lock();
    }
}

void PeerProbeQueue::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        members_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}
