// The program driven by a script, for the tests that run real programs against the loopback
// server (QUORVEL_TEST_SCRIPT names the file). One step a line, run in order on the interface
// thread, each step waiting (up to a time-out) until it can be done:
//     wait <text>                the frame's state line holds the text
//     waitnot <text>             the frame's state line no longer holds the text
//     select <name>              the member list's row of that display name is the selection
//     command <id>               WM_COMMAND id posted to the frame
//     type <class> <text>        the text put into the text field of the shown window of class
//     click <class> <button>     the button of that text pressed on the shown window of class
//     gone <class>               no window of that class is shown
//     shown <class>              a window of that class is shown
//     tab <text>                 the tab of that text (of the frame or a shown window) brought
//                                to the front
//     field <class> <name> <text>  the text put into the text field of that object name in the
//                                shown window of class
//     shot <path>                the screen's picture (the frame and its windows) saved as PNG
//     box <text>                 a message box showing the text is up (printed as a state line)
//     enter <class>              Enter pressed in the editable line of the shown window of class
//     choose <class> <row>       the row chosen in the first shown combo box of that window
//     select *                   the whole class ("All member") is the selection
//     file <path>                that file exists (the test's go-ahead)
//     mouse <how> <x> <y>        on the screen page while it controls a member: a move to the
//                                point, then (how) press, release or click of the left button
//     key <letters>              those keys pressed and let go there; keydown: pressed only
//     answer-file <path>         the next file dialog is answered with the path
//     draw <x0> <y0> <x1> <y1>   a rectangle drawn on the whiteboard's current page
//     chat <text>                the text said to the whole class in the discussion
//     sleep <ms>                 that long
//     drag <x1> <y1> <x2> <y2>   a pencil stroke on the shown whiteboard, in page coordinates,
//                                made of mouse events as a member's hand makes it
// The quiz steps (paper, sheet, late-sheet, row, not-taken) are listed in TestDriverQuiz.h.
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
    static constexpr int kGoAheadTimeoutMs = 180000;  // "file" steps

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
