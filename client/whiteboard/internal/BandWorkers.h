// A few threads that share out numbered pieces of one job with the thread that hands it in:
// the page drawn in bands. The threads start with the object and are joined when it goes, so
// none outlives its owner; a job returns only when every piece is done, so nothing a piece
// uses is touched after Run returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BandWorkers {
  public:
    // helpers: threads besides the caller's (0: the caller does every piece).
    explicit BandWorkers(int helpers);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls piece(0) .. piece(count - 1), each once, on the helpers and the calling thread;
    // returns when all have returned. One job at a time: the owner serialises calls.
    void Run(int count, const std::function<void(int)>& piece);
    int Helpers() const { return static_cast<int>(threads_.size()); }
    // The name each helper thread carries (at most 15 characters).
    static constexpr const char* kThreadName = "wb-bands";

  private:
    void Serve();
    // Takes the next piece of the job under way and does it; false when none is left.
    bool DoOne(std::unique_lock<std::mutex>& guard);

    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable done_;
    const std::function<void(int)>* piece_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int finished_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
