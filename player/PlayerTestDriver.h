// The player driven by a script, for the tests that run the real program (QVPLAYER_TEST_SCRIPT
// names the file). One step a line, run in order on the interface thread, each waiting (up to
// a time-out) until it can be done:
//     text <text>        the text bar holds the text
//     pane <name>        whiteboard, screen or web is the pane shown
//     playing            a source is open and playing
//     ended              a source is open and paused at its end
//     command <id>       the frame's command id (posted)
//     escape             the modal dialog shown is cancelled
//     quit               the program ends
//     pick <classroom>   the open class selection's row of that classroom is chosen (OK)
//     receiving          a live class is being received
//     board <n>          the whiteboard holds at least n objects
//     video <channel>    the channel's video window shows a picture
//     annotation <n>     the screen window shows the annotations, at least n commands drawn
// and the common steps of ScriptRun (sleep, file, shot). A step that cannot be done in time
// prints "script failed: <line>" and ends the program with exit code 3; the end prints
// "script done".
#pragma once

#include "platform/ScriptRun.h"

class CMainFrame;

inline constexpr char kPlayerTestScriptEnv[] = "QVPLAYER_TEST_SCRIPT";

class PlayerTestDriver : public ScriptRun {
  public:
    static constexpr int kStepTimeoutMs = 30000;

    PlayerTestDriver(CMainFrame& frame, const QString& scriptPath);

  private:
    bool Try(const QString& verb, const QString& arg) override;
    void Failed() override;

    QPointer<CMainFrame> frame_;
};
