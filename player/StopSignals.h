// Ends the player on SIGTERM, SIGINT or SIGHUP (the session ending, a kill from the shell) the
// way closing its window does: the window closes (full view left, the source stopped) and the
// program returns from its event loop, so that the bar layout and Player.ini are saved as on
// "Exit". The signal handler only writes a byte to a pipe; the rest runs on the interface
// thread. One instance at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

class StopSignals : public QObject {
  public:
    explicit StopSignals(QWidget* window, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void OnSignal();

    QPointer<QWidget> window_;
    QSocketNotifier* notifier_ = nullptr;
};
