// The program driven by a script, for the tests that run real programs against the loopback
// server (QUORVEL_TEST_SCRIPT names the file). One step a line, run in order on the interface
// thread, each step waiting (up to a time-out) until it can be done:
//     wait <text>                the frame's state line holds the text
//     select <name>              the member list's row of that display name is the selection
//     command <id>               WM_COMMAND id posted to the frame
//     type <class> <text>        the text put into the text field of the shown window of class
//     click <class> <button>     the button of that text pressed on the shown window of class
//     tab <text>                 the frame's tab of that text brought to the front
//     shot <path>                the screen's picture (the frame and its windows) saved as PNG
//     answer-file <path>         the next file dialog is answered with the path
//     draw <x0> <y0> <x1> <y1>   a rectangle drawn on the whiteboard's current page
//     chat <text>                the text said to the whole class in the discussion
//     sleep <ms>                 that long
// A step that cannot be done in time ends the script with "script failed: <line>"; the end
// prints "script done". Both as state lines, so that the test that reads them sees them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class CMainFrame;

inline constexpr char kTestScriptEnv[] = "QUORVEL_TEST_SCRIPT";

class TestDriver : public QObject {
  public:
    static constexpr int kStepMs = 100;
    static constexpr int kStepTimeoutMs = 20000;

    TestDriver(CMainFrame& frame, const QString& scriptPath);

  private:
    void Tick();
    bool Try(const QString& line);

    QPointer<CMainFrame> frame_;
    QStringList steps_;
    int next_ = 0;
    int waitedMs_ = 0;
    QTimer timer_;
};
