// The main frame with every subsystem's part, as the program makes it, for one member of a
// classroom of a teacher, an assistant-less class of two students ("Stu", "Ann"): fake sound
// devices and a browser that counts what it is asked, the main link on a loopback "server",
// and the dialogs answered by a script.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_world_fixture.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"

class FrameCastingPart;
class FrameCoursePart;
class FrameDiscussionPart;
class FrameFilesPart;
class FramePrintPart;
class FrameQuizPart;
class FrameScreenPart;
class FrameReelcastPart;
class FrameSeatPart;
class FrameVideoPart;
class FrameVoicePart;
class FrameWhiteboardPart;
class CMemberListCtrl;

namespace fullframe {

using frametest::Bytes;

using frametest::kOtherStudentId;
using frametest::kStudentId;
using frametest::kTeacherId;

// The browser's calls, counted.
struct BrowserCalls {
    int stop = 0, back = 0, forward = 0, refresh = 0;
    std::vector<std::string> navigations;
    int Total() const {
        return stop + back + forward + refresh + static_cast<int>(navigations.size());
    }
};

struct FullFrame : frametest::World {
    FullFrame(DWORD myId, DWORD myRole);
    ~FullFrame();

    // The member list's selection: these members' rows only (none: nothing selected).
    void Select(const std::vector<DWORD>& ids);
    CMemberListCtrl* List() const;
    // The messages the "server" got within waitMs of each other, packet headers cut off; at most
    // maxMs in all, so a stream that never pauses still ends the wait.
    std::vector<Bytes> Drain(int waitMs, int maxMs = 10000);
    // Posts WM_COMMAND id to the frame and lets it be handled.
    void Post(int id);

    ScriptedDialogService dialogs;
    ScopedDialogService useDialogs{&dialogs};
    std::shared_ptr<BrowserCalls> browser = std::make_shared<BrowserCalls>();
    FrameWhiteboardPart* whiteboard = nullptr;
    FrameVoicePart* voice = nullptr;
    FrameVideoPart* video = nullptr;
    FrameDiscussionPart* discussion = nullptr;
    FrameFilesPart* files = nullptr;
    FrameCoursePart* course = nullptr;
    FrameSeatPart* seat = nullptr;
    FrameScreenPart* screenPart = nullptr;
    FrameCastingPart* casting = nullptr;
    FrameReelcastPart* reelcast = nullptr;
    FrameQuizPart* quiz = nullptr;
    FramePrintPart* print = nullptr;
    bool created = false;
    // The recording source line the sound card was last told to take (-1: none yet).
    std::shared_ptr<std::atomic<int>> micLine = std::make_shared<std::atomic<int>>(-1);
    // Whether the computer has a sound mixer (false: opening one gives nothing).
    std::shared_ptr<std::atomic<bool>> hasMixer = std::make_shared<std::atomic<bool>>(true);
    // Outside programs the frame started.
    std::vector<std::string> started;
    // Times the frame asked for a program window to share (the picker answers none).
    std::shared_ptr<std::atomic<int>> programPicks = std::make_shared<std::atomic<int>>(0);
};

// The inner command word of a relayed peer message (0 when it is none).
DWORD InnerWord(const Bytes& message);

}  // namespace fullframe
