// Waiting in the Qt tests: run the event loop until a condition holds or a time-out passes.
#pragma once

#include <QCoreApplication>

#include <chrono>

namespace qttest {

constexpr int kSpinWaitMs = 10000;

// True when done() held before timeoutMs passed; events are processed meanwhile.
template <typename Pred>
bool SpinUntil(Pred done, int timeoutMs = kSpinWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets what was posted so far be handled.
inline void Settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

}  // namespace qttest
