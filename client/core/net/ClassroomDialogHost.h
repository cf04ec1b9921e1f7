// The main frame's side of the classroom selection dialog: the frame holds a modal state
// while the dialog is up, and leaving the dialog without a classroom ends the program. The
// main frame implements it; until it exists the start-up gives its own.
#pragma once

class ClassroomDialogHost {
  public:
    virtual ~ClassroomDialogHost() = default;
    // The dialog is done with: the frame leaves its modal state.
    virtual void EndModalState() = 0;
    // The member chose to leave without a classroom: log out, stop the voice recorder,
    // remove the tray icon and quit.
    virtual void ExitSystem() = 0;
};
