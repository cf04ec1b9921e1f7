// A socket's receive thread that closes its own socket from inside a callback cannot be
// joined by itself, so it is detached. The socket then keeps the thread's exit token, and a
// Close or destructor on any other thread waits on it: no callback, and nothing the thread
// still releases, outlives the socket's owner.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bmnet {

class ThreadExit {
  public:
    // Called last by the thread, after it has let go of everything it shared.
    void Signal() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(lock_);
        cv_.wait(lock, [this] { return done_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool done_ = false;
};

// The detached threads of one socket. Not locked: the owner guards it with its link lock.
class DetachedThreads {
  public:
    void Add(std::shared_ptr<ThreadExit> exit) {
        threads_.push_back({std::move(exit), std::this_thread::get_id()});
    }
    // Takes the tokens of every thread but the calling one, for the caller to wait on after
    // it has released its lock.
    std::vector<std::shared_ptr<ThreadExit>> TakeOthers() {
        std::vector<std::shared_ptr<ThreadExit>> taken;
        const std::thread::id me = std::this_thread::get_id();
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->id != me) {
                taken.push_back(std::move(it->exit));
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }
    static void WaitAll(const std::vector<std::shared_ptr<ThreadExit>>& exits) {
        for (const auto& exit : exits)
            exit->Wait();
    }

  private:
    struct Entry {
        std::shared_ptr<ThreadExit> exit;
        std::thread::id id;
    };
    std::vector<Entry> threads_;
};

}  // namespace bmnet
