// What the whiteboard window needs to know of the member and the configuration: the owner
// fills these from its settings and member records. The rights change during a class and are
// asked for at every use, on the user-interface thread and on receive threads alike.
#pragma once

#include <QSize>

#include "base/BaseTypes.h"
#include "whiteboard/GraphSettings.h"

// Member flag: the teacher has forbidden this member the whiteboard.
inline constexpr DWORD kMemberFlagWhiteboardForbidden = 0x800;
struct WhiteboardRights {
    // Member roles, as the server numbers them.
    static constexpr int kRoleTeacher = 1;
    static constexpr int kRoleStudent = 2;
    static constexpr int kRoleAssistant = 3;

    // In a classroom at all.
    bool inClassroom = false;
    // Holds the in-charge token (teacher side in charge, or the member handed the token).
    bool inCharge = false;
    // This member's own flags (kMemberFlagWhiteboardForbidden).
    DWORD memberFlags = 0;
    // The class's admin mode: students may not draw.
    bool adminMode = false;
    int role = kRoleStudent;
};

// Whether this member may draw: never outside a classroom; always when in charge; not when
// forbidden the whiteboard; not as a student in admin mode.
bool CanDrawOnWhiteboard(const WhiteboardRights& rights);

struct WhiteboardSettings {
    GraphSettings graph;
    // Own member id: the first half of the id of every object this member makes.
    DWORD ownUserId = 0;
    // Pasted bitmaps: held to pasteBmpSize (cut, or scaled with pasteBmpScale).
    bool pasteBmpLimit = true;
    bool pasteBmpScale = false;
    QSize pasteBmpSize{320, 240};
    // Print rate sent with the printed-page package name.
    DWORD printRate = 0;
    // The tool bar shrinks to a strip when the mouse leaves it.
    bool autoHideTools = false;
};
