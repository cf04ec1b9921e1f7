#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Every live target by its QObject. Held while a message is queued, so that a target being
// destroyed on its own thread cannot free its QObject under a poster on another thread.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<const QObject*, MessageTarget*>& Registry() {
    static std::unordered_map<const QObject*, MessageTarget*> r;
    return r;
}

MessageTarget* FindTarget(const QObject* object) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(object);
    return it == Registry().end() ? nullptr : it->second;
}

// Result of one cross-thread send, shared by the waiting sender and the queued call.
struct SendState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool handled = false;
    LRESULT result = 0;

    void Finish(bool wasHandled, LRESULT value) {
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            finished = true;
            handled = wasHandled;
            result = value;
        }
        done.notify_all();
    }
};

// Releases the sender when the queued call is destroyed without having run (the target was
// destroyed first, or its thread's queue was discarded).
struct SendRelease {
    explicit SendRelease(std::shared_ptr<SendState> s) : state(std::move(s)) {}
    ~SendRelease() { state->Finish(false, 0); }
    SendRelease(const SendRelease&) = delete;
    SendRelease& operator=(const SendRelease&) = delete;
    std::shared_ptr<SendState> state;
};

// Queues a call of the target's handler on the target's thread; the call finds the target
// again when it runs, so a target gone by then is skipped. onResult gets the handler's result.
template <typename OnResult>
bool QueueCall(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, OnResult onResult) {
    std::lock_guard lock(RegistryMutex());
    if (Registry().find(target) == Registry().end()) return false;
    return QMetaObject::invokeMethod(
        target,
        [target, message, wParam, lParam, onResult]() {
            if (MessageTarget* t = FindTarget(target)) {
                onResult(t->OnWindowMessage(message, wParam, lParam));
            }
        },
        Qt::QueuedConnection);
}

bool SendAndWait(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs,
                 LRESULT* result) {
    if (!target) return false;
    if (target->thread() == QThread::currentThread()) {
        MessageTarget* t = FindTarget(target);
        if (!t) return false;
        LRESULT r = t->OnWindowMessage(message, wParam, lParam);
        if (result) *result = r;
        return true;
    }
    auto state = std::make_shared<SendState>();
    auto release = std::make_shared<SendRelease>(state);
    {
        auto onResult = [release](LRESULT r) { release->state->Finish(true, r); };
        if (!QueueCall(target, message, wParam, lParam, onResult)) return false;
        release.reset();
    }
    std::unique_lock lock(state->mutex);
    if (timeoutMs < 0) {
        state->done.wait(lock, [&] { return state->finished; });
    } else if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return state->finished; })) {
        // A late answer finds the send already over.
        state->finished = true;
        return false;
    }
    if (state->handled && result) *result = state->result;
    return state->handled;
}

}  // namespace

MessageTarget::MessageTarget(QObject* self) : self_(self) {
    std::lock_guard lock(RegistryMutex());
    Registry()[self_] = this;
}

MessageTarget::~MessageTarget() {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(self_);
    if (it != Registry().end() && it->second == this) Registry().erase(it);
}

bool IsMessageTarget(const QObject* target) {
    return target && FindTarget(target) != nullptr;
}

bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!target) return false;
    return QueueCall(target, message, wParam, lParam, [](LRESULT) {});
}

LRESULT SendMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!SendAndWait(target, message, wParam, lParam, -1, &result)) return 0;
    return result;
}

bool SendMessageTimeout(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs,
                        LRESULT* result) {
    return SendAndWait(target, message, wParam, lParam, timeoutMs < 0 ? 0 : timeoutMs, result);
}
