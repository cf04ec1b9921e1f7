// The run of a line script that drives a real program for the tests that start it: one step a
// line (blank lines and lines opening with # are passed over), run in order on the interface
// thread, each tried every kStepMs until it can be done or its time is up. The programs' test
// drivers derive from it and say what their own steps do; these steps are common:
//     sleep <ms>       that long (counted from the step's first try; the step time-out does
//                      not apply to it)
//     file <path>      that file exists (the test's go-ahead)
//     shot <path>      the window and the windows over it, where they stand on the screen,
//                      saved as PNG (tried again until it is saved)
// A step that cannot be done in time prints "script failed: <line>" and the run stops; the end
// of a script with steps prints "script done". Lines are printed to standard output, behind the
// driver's prefix.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class ScriptRun : public QObject {
  public:
    static constexpr int kStepMs = 100;

    // The script's steps, read from the file (none when it cannot be read).
    static QStringList ReadSteps(const QString& path);
    // The window and the top-level windows shown over it, saved as a PNG picture of the
    // primary screen.
    static bool SaveScreen(QWidget& window, const QString& path);

    // A line of the driver's output ("<prefix><text>"), written at once.
    void Print(const QString& text) const;
    bool Done() const { return next_ >= steps_.size(); }

  protected:
    ScriptRun(QStringList steps, QString prefix, int stepTimeoutMs);
    ~ScriptRun() override = default;

    // The window the steps act on; the run starts ticking.
    void Start(QWidget& window);
    // Ends the run with "script failed: <line>".
    void Fail(const QString& line);
    int WaitedMs() const { return waitedMs_; }
    QWidget* Window() const { return window_.data(); }

    // Whether the step is done (false: tried again at the next tick).
    virtual bool Try(const QString& verb, const QString& rest) = 0;
    // How long a step may wait.
    virtual int TimeoutMs(const QString& verb) const;
    // Each tick, before the steps; the ticks go on after the last step while it says so.
    virtual void Watch() {}
    virtual bool Watching() const { return false; }
    // After "script failed".
    virtual void Failed() {}

  private:
    void Tick();
    bool TryCommon(const QString& verb, const QString& rest, bool* known);

    QStringList steps_;
    QString prefix_;
    int stepTimeoutMs_;
    QPointer<QWidget> window_;
    int next_ = 0;
    int waitedMs_ = 0;
    bool failed_ = false;
    bool ticking_ = false;
    bool doneTold_ = false;
    QTimer timer_;
};
