// Waiting in the Qt tests: run the event loop until a condition holds or a time-out passes.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace qttest {

constexpr int kSpinWaitMs = 10000;
// How often a waiting test looks again when no event comes: conditions set by other threads
// post nothing to this one.
constexpr int kSpinWakeMs = 2;

// True when done() held before timeoutMs passed; events are processed meanwhile. Between events
// the thread sleeps (a waiting test must not take the processor from the threads and programs it
// waits for).
template <typename Pred>
bool SpinUntil(Pred done, int timeoutMs = kSpinWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (done()) return true;
    QTimer wake;
    wake.start(kSpinWakeMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for ms milliseconds.
inline void RunFor(int ms) {
    SpinUntil([] { return false; }, ms);
}

// Lets what was posted so far be handled.
inline void Settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

}  // namespace qttest
