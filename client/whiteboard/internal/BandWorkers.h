// Shares out numbered pieces of one job (the page drawn in bands) between the calling thread
// and threads of the application's thread pool. Qt's raster engine splits a large fill into
// parts it hands to that same pool, unless the painting thread is one of the pool's own: bands
// drawn on threads of our own had every fill split again and queued behind the other bands, so
// that the threads mostly waited for each other. The caller's own fills go to the pool's
// threads left over. A job returns only when every piece is done and no pool thread is still
// inside it, so nothing a piece uses is touched after Run returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QRunnable;
class QThreadPool;

class BandWorkers {
  public:
    // threads: at most this many threads draw at once, the caller's among them (1 or less:
    // the caller alone).
    explicit BandWorkers(int threads);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls piece(0) .. piece(count - 1), each once, and returns when all have returned. The
    // calling thread (never a pool thread itself) takes pieces too; pool threads that have not
    // come by the time no piece is left are taken back, so a busy pool never holds the job up.
    // One job at a time: the owner serialises calls.
    void Run(int count, const std::function<void(int)>& piece);
    int Threads() const { return threads_; }
    // The pool the helpers run on.
    static QThreadPool* Pool();

  private:
    struct Helper {
        QRunnable* runnable = nullptr;  // the pool's once started, ours while queued
        bool started = false;
    };
    // A pool thread's part of the job: takes pieces until none is left.
    void Serve(std::size_t helper);
    // Takes the next piece of the job under way and does it; false when none is left.
    bool DoOne(std::unique_lock<std::mutex>& guard);

    const int threads_;
    std::mutex lock_;
    std::condition_variable done_;
    const std::function<void(int)>* piece_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int finished_ = 0;
    int inside_ = 0;  // helpers handed to the pool that have not left the job
    std::vector<Helper> helpers_;
    // Written before a job is handed to the pool and read first by each helper: the handover
    // through Qt's pool is made visible to a race checker, which does not see inside Qt.
    std::atomic<int> handedOver_{0};
};
