#include "player/StopSignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace {

constexpr int kStopSignalList[] = {SIGTERM, SIGINT, SIGHUP};
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

}  // namespace

StopSignals::StopSignals(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_stopPipe[0] = g_stopPipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::OnSignal);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignalList)
        ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
    if (g_stopPipe[0] < 0) return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignalList)
        ::sigaction(signal, &action, nullptr);
    delete notifier_;
    ::close(g_stopPipe[0]);
    ::close(g_stopPipe[1]);
    g_stopPipe[0] = g_stopPipe[1] = -1;
}

void StopSignals::OnSignal() {
    char bytes[16];
    while (::read(g_stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    // As "Exit": the window's close path, then every event loop (a modal dialog's too) ends.
    if (window_) window_->close();
    QApplication::exit(0);
}
