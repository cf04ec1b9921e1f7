// The program driven by a script, for the tests that run real programs against the loopback
// server (QUORVEL_TEST_SCRIPT names the file). One step a line, run in order on the interface
// thread, each step waiting (up to a time-out) until it can be done:
//     wait <text>                the frame's state line holds the text
//     waitnot <text>             the frame's state line no longer holds the text
//     select <name>              the member list's row of that display name is the selection
//     select *                   the whole class ("All member") is the selection
//     command <id>               WM_COMMAND id posted to the frame
//     type <class> <text>        the text put into the text field of the shown window of class
//     click <class> <button>     the button of that text pressed on the shown window of class
//                                ("step click <class> <button>" printed as it is pressed)
//     gone <class>               no window of that class is shown
//     shown <class>              a window of that class is shown
//     tab <text>                 the tab of that text (of the frame or a shown window) brought
//                                to the front
//     field <class> <name> <text>  the text put into the text field of that object name in the
//                                shown window of class
//     box <text>                 a message box showing the text is up (printed as a state line)
//     enter <class>              Enter pressed in the editable line of the shown window of class
//     choose <class> <row>       the row chosen in the first shown combo box of that window
//     mouse <how> <x> <y>        on the screen page while it controls a member: a move to the
//                                point, then (how) press, release or click of the left button
//     key <letters>              those keys pressed and let go there; keydown: pressed only
//     answer-file <path>         the next file dialog is answered with the path
//     draw <x0> <y0> <x1> <y1>   a rectangle drawn on the whiteboard's current page
//     chat <text>                the text said to the whole class in the discussion
//     drag <x1> <y1> <x2> <y2>   a pencil stroke on the shown whiteboard, in page coordinates,
//                                made of mouse events as a member's hand makes it
// and the quiz steps of TestDriverQuiz.h (paper, sheet, late-sheet, row, not-taken)
// and the common steps of ScriptRun (sleep, file, shot). A step that cannot be done in time
// ends the script with "script failed: <line>"; the end prints "script done". Both as state
// lines, so that the test that reads them sees them.
//
// The driver prints what the frame and its parts report (the state line as "state: ...",
// "tools: locked 1 cover 1", ...).
// The settings of the script are lines "set <name> [<value>]", read before anything runs;
// each asks for what a test plays or looks at while the program runs:
//     exit-after-login         each connect result printed ("login result N: text"); the
//                              program ends after the first (status 0 on success, the result
//                              code otherwise)
//     timer-lateness           how late each tick of a timer of the frame's watch period comes
//                              on the interface thread ("timer: watch late N ms")
//     remote-command <program>|<parameters>[|<folder>]   run on every other member, then
//                              ended once the file of remote-kill-when exists; the computers
//                              are then locked with black and unlocked once the file of
//                              remote-unlock-when exists
//     screen-cast screen:<n> | program:<n>:<window title>   the broadcast (the sharing of that
//                              window, chosen in the program list) starts once n other members
//                              are in
//     screen-stop-file <file>  the broadcast stops once the file exists
//     screen-annotate-file <file>   the caster annotates after the lines of the file (rect,
//                              stroke, fill, text, black, refresh, close, wait <file>)
//     screen-shot <folder>     the screen page's pictures (picture.png, page.png, board.png)
//                              and "screen: ..." lines whenever they change
//     cast-video <n>           the own video is cast once n other members are in
//     video-shot <folder>      a picture of each video bar once it showed 20 pictures
//     quiz teacher:<n> | answer:<letters> | paper:<n> | sheet:<answers>   the quiz's teacher
//                              or student as the test plays it
//     quiz-shot <path>         pictures of the quiz's windows
//     print <file>|<n>         the file printed to the class once n other members are in
//     print-shot <path>        the frame on each page of printed pages loaded
//     course-upload <source>   the course dialog's upload of the source once in charge
//     course-shot <path>       the frame showing each page the courseware pane shows
//     reelcast-file <file>:<n> the file broadcast once n other members are in
//     reelcast-steps <file>    its lines (pause, play, seek <pos>, stop, close) carried out
//     reelcast-shot <folder>   the window's picture, and its state printed
//     reelcast-times           every picture's stream time and when it was shown
//     board-digest             the whiteboard's object count and id sum, printed when they
//                              change ("whiteboard: N objects, ids X")
#pragma once

#include <QMap>
#include <QPointer>

#include <memory>

#include "platform/ScriptRun.h"

class CLoginDlg;
class CMainFrame;

inline constexpr char kTestScriptEnv[] = "QUORVEL_TEST_SCRIPT";

class TestDriver : public ScriptRun {
  public:
    static constexpr int kStepTimeoutMs = 20000;
    static constexpr int kGoAheadTimeoutMs = 180000;  // "file" steps

    // The script of the file; nothing runs before Start.
    explicit TestDriver(const QString& scriptPath);
    ~TestDriver() override;

    bool ExitAfterLogin() const { return Has("exit-after-login"); }
    // Before the login dialog runs: "state: login dialog", and the connect results.
    void WatchLogin(CLoginDlg& login);
    // Before the frame is created: its reports are printed from now on.
    void Attach(CMainFrame& frame);
    // Once the frame is created: the steps and the settings run.
    void Start();

  private:
    struct Watches;

    bool Try(const QString& verb, const QString& rest) override;
    int TimeoutMs(const QString& verb) const override;
    void Watch() override;
    bool Watching() const override;
    void OnReport(const QString& line);
    // The program list is answered as it opens (screen-cast program:...).
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString Setting(const char* name) const { return settings_.value(QString::fromLatin1(name)); }
    bool Has(const char* name) const { return settings_.contains(QString::fromLatin1(name)); }

    // What the settings ask for (TestDriverWatches.cpp), each tick.
    void StartWatches();
    void WatchTools();
    void WatchScreen();
    void WatchScreenAnnotation();
    void WatchVideo();
    void WatchVoice();
    void WatchBoard();
    void WatchQuiz();
    void WatchPaperTeacher(int wanted);
    void WatchPaperStudent(const QString& answers);
    void WatchQuizRows();
    void WatchPrint();
    void WatchCourseUpload();
    void WatchReelcast();
    // Reports the settings act on at once (a page the courseware shows, printed pages loaded).
    void OnWatchedReport(const QString& line);

    QPointer<CMainFrame> frame_;
    QMap<QString, QString> settings_;
    std::unique_ptr<Watches> w_;
};
