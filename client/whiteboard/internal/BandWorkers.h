// Shares out numbered pieces of one job (the page drawn in bands) among threads of the
// application's thread pool. Qt's raster engine splits a large fill into parts it hands to that
// same pool, unless the painting thread is one of the pool's own: pieces drawn on our own
// threads had every band's fills split again and queued behind the other bands, so that the
// threads mostly waited for each other. A job returns only when every piece is done and no
// pool thread is still inside it, so nothing a piece uses is touched after Run returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class QThreadPool;

class BandWorkers {
  public:
    // threads: at most this many pool threads draw at once (1 or less: the caller alone).
    explicit BandWorkers(int threads);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls piece(0) .. piece(count - 1), each once, and returns when all have returned. The
    // pieces run on the pool's threads where it has room; when it has none, on the calling
    // thread. One job at a time: the owner serialises calls.
    void Run(int count, const std::function<void(int)>& piece);
    int Threads() const { return threads_; }
    // The pool the pieces run on.
    static QThreadPool* Pool();

  private:
    // A pool thread's part of the job: takes pieces until none is left.
    void Serve();
    // Takes the next piece of the job under way and does it; false when none is left.
    bool DoOne(std::unique_lock<std::mutex>& guard);

    const int threads_;
    std::mutex lock_;
    std::condition_variable done_;
    const std::function<void(int)>* piece_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int finished_ = 0;
    int inside_ = 0;  // pool threads that took part in the job and have not left it
};
