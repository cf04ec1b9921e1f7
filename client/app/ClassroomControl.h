// How the class is steered and how the local member follows: the teacher's admin mode and
// speak mode, the start and end of a class, the hand-up, the class information, the revoking
// of others' speaking, video and screen casting, the assistant's powers; the peer commands
// that carry modes and powers (20, 31, 32, 37, 38, 39) and the server events that change the
// classroom (members joining and leaving, entry, flags, scores, bandwidth). The main frame owns
// one and routes commands and events to it; the buttons follow through CommandStates.
//
// Everything here runs on the interface thread. What belongs to subsystems built elsewhere
// (camera and voice casting, the hand-up bar, the whiteboard's drawing right, class event
// lines) is reached through the seams below; an empty seam does nothing.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ClientContext.h"
#include "base/BaseTypes.h"
#include "panes/PaneCommands.h"

class ClassEventSink;
class CommandStates;
class CVoiceTalkWnd;
class VoiceTalkHost;
class QWidget;
struct USER_RECORD;

// Frame commands (button ids) this works with: the panes' ids, and those only the frame takes.
namespace frame_cmd {
inline constexpr int kCastVideo = panecmd::kCastVideo;
inline constexpr int kCastVoice = panecmd::kSpeak;
inline constexpr int kWhiteboardPage = panecmd::kWhiteboardPage;
inline constexpr int kCoursewarePage = panecmd::kCoursewarePage;
inline constexpr int kBrowserForward = panecmd::kBrowserForward;
inline constexpr int kBrowserBack = panecmd::kBrowserBack;
inline constexpr int kBrowserRefresh = panecmd::kBrowserRefresh;
inline constexpr int kBrowserHome = panecmd::kBrowserHome;
inline constexpr int kScreenFit = panecmd::kScreenFit;
inline constexpr int kBrowserStop = panecmd::kBrowserStop;
inline constexpr int kBrowserGo = panecmd::kBrowserGo;
inline constexpr int kPreviewVideo = panecmd::kPreviewVideo;
inline constexpr int kRecordCourse = panecmd::kRecordCourse;
inline constexpr int kDiscussion = panecmd::kDiscussion;
inline constexpr int kScreenPage = panecmd::kScreenPage;
inline constexpr int kHandUp = panecmd::kHandUp;
inline constexpr int kSpeakMode = panecmd::kSpeakMode;
inline constexpr int kAdminMode = panecmd::kAdminMode;
inline constexpr int kSendFile = panecmd::kSendFile;
inline constexpr int kCastProgram = panecmd::kCastProgram;
inline constexpr int kStartClass = panecmd::kStartClass;
inline constexpr int kStopClass = 32845;
inline constexpr int kCastScreen = panecmd::kCastScreen;
inline constexpr int kClassInformation = 32860;
inline constexpr int kGrantVideoPower = 32867;    // .. 32871, one per power bit
inline constexpr int kRequestVideoPower = 32872;  // .. 32876
inline constexpr int kAudition = 32877;
// The address box of the tool bar pane, enabled with the browser buttons.
inline constexpr int kAddressBox = panecmd::kAddressBox;
}  // namespace frame_cmd

// Class event codes shown in the discussion pane.
namespace class_event {
inline constexpr int kJoined = 0;
inline constexpr int kLeft = 1;
inline constexpr int kHandUp = 2;
inline constexpr int kWhiteboardRight = 3;
inline constexpr int kRecordRight = 4;
inline constexpr int kVideoCast = 8;
inline constexpr int kBandwidth = 9;
inline constexpr int kComputerUnlocked = 10;
inline constexpr int kPowers = 12;
inline constexpr int kVideoView = 13;
inline constexpr int kSpeaker = 14;
}  // namespace class_event

// The assistant's powers.
namespace power {
inline constexpr DWORD kCastVideo = 0x1;
inline constexpr DWORD kCastVoice = 0x2;
inline constexpr DWORD kCastScreen = 0x4;
inline constexpr DWORD kRunCourse = 0x8;
inline constexpr DWORD kControlStudents = 0x10;
}  // namespace power

// A seam called on another thread than the one that sets it: a call and a change never
// overlap, so once the setter has cleared it (a part going away) no call is still running in
// that part. The callee must not wait for the setter's thread.
template <class... Args>
class CrossThreadSeam {
  public:
    CrossThreadSeam& operator=(std::function<void(Args...)> fn) {
        std::lock_guard g(lock_);
        fn_ = std::move(fn);
        return *this;
    }
    // Calls the seam when it is set; true when it was.
    bool operator()(Args... args) const {
        std::lock_guard g(lock_);
        if (!fn_) return false;
        fn_(args...);
        return true;
    }
    explicit operator bool() const {
        std::lock_guard g(lock_);
        return static_cast<bool>(fn_);
    }

  private:
    mutable std::mutex lock_;
    std::function<void(Args...)> fn_;
};

// What the class control asks of subsystems it does not own.
struct ClassSeams {
    // Camera and voice of the local member.
    std::function<bool()> cameraCasting;
    std::function<void()> stopCameraCast;
    std::function<void()> videoCastCommand;  // starts or stops the own camera cast
    // The camera device: opened on entering a classroom (true when its preview shows), closed
    // with its preview when every activity stops (a running cast is stopped separately).
    std::function<bool()> openCamera;
    std::function<void()> closeCamera;
    std::function<void()> voiceCastCommand;  // starts or stops the own voice
    std::function<void()> stopVoiceTalk;
    std::function<void()> stopAutoMonitor;
    std::function<void()> clearMonitoredUsers;
    // Closes every remote video bar, or the bar showing one member (true when one showed it).
    std::function<void()> closeAllRemoteVideos;
    std::function<bool(DWORD member)> closeRemoteVideoOf;
    std::function<void(DWORD member, bool add)> monitoredVideo;
    // A remote video bar given to a member and viewing him (with a view request when asked;
    // marked as the rotation's when rotation): false when all bars are busy. Whether a bar
    // shows a member.
    std::function<bool(DWORD member, bool sendRequest, bool rotation)> viewRemoteVideo;
    std::function<bool(DWORD member)> remoteVideoShown;
    // The screen-cast control panel: open, and destroyed without telling anybody.
    std::function<bool()> castPanelOpen;
    std::function<void()> destroyCastPanel;
    // A member joined the classroom while the panel casts (it serves him).
    std::function<void(DWORD member)> castPanelAddViewer;
    // The member the open panel casts to when it is a tutoring panel (single viewer),
    // 0xFFFFFFFF otherwise, also for a broadcast that reaches one member only.
    std::function<DWORD()> castPanelSoleViewer;
    // The screen window stops controlling a member and shows black until the next broadcast.
    std::function<void()> resetScreenWindow;
    // The screen sender's next capture but `captures - 1` is a whole picture.
    std::function<void(int captures)> requestFullScreenFrame;
    // Teacher side: the hand-up bar counts raised hands; the hand-up list dialog.
    std::function<void(bool raised)> handUpBar;
    std::function<void()> showHandUpList;
    // The whiteboard: drawing allowed; all pages cleared; visible.
    std::function<void(bool allowed)> enableDrawing;
    std::function<void()> clearWhiteboard;
    std::function<bool()> whiteboardVisible;
    // The courseware pane: visible; navigate (empty address clears it); an address that came
    // from another member (refused when it names a local file outside the received files).
    std::function<bool()> coursewareVisible;
    std::function<void(const std::string& address)> navigateCourseware;
    std::function<void(const std::string& address)> navigateReceivedPage;
    // The member list and the chat's member list changed (rebuild or refresh rows).
    std::function<void()> membersChanged;
    // Some members' flags or scores changed: their rows are refreshed, the list kept as it is
    // (selection, order). Without it the whole list is made again.
    std::function<void(const std::vector<DWORD>& ids)> membersUpdated;
    std::function<void()> clearChatInput;
    // A recording is open; the record-course command (which stops it).
    std::function<bool()> recording;
    std::function<void()> recordCourseCommand;
    // A course recording plays; stop it.
    std::function<bool()> playingBack;
    std::function<void()> stopPlayback;
    // The remote tutoring run from here ends (the student is told).
    std::function<void()> stopRemoteTutor;
    // The local computer's lock (unlocks) and the input lock.
    std::function<void()> unlockComputer;
    std::function<void(bool lock)> lockInput;
    // The audition dialog for a member; the member an open audition dialog listens to (0:
    // none).
    std::function<void(DWORD member)> openAudition;
    std::function<DWORD()> auditionPartner;
    // The voice: the talk host the audition's own meter talks through, and the audition's
    // meters (null: none) that show the microphone's and the partner's levels.
    std::function<VoiceTalkHost*()> voiceTalkHost;
    std::function<void(CVoiceTalkWnd* own, CVoiceTalkWnd* other, DWORD partner)> auditionMeters;
    // File distribution: receivers dropped, the upload stopped, downloads abandoned.
    std::function<void()> stopFileTransfers;
    // Whether the send dialog shows (an upload runs); a hidden one is closed on the way.
    std::function<bool()> sendDialogBusy;
    // The discussion pane's private talks: all closed (a class talk or a playback begins);
    // a partner's tab marked as speaking (called on the voice's receiving thread).
    std::function<void()> closePrivateTabs;
    CrossThreadSeam<DWORD> markPrivateUnread;
    // The floating status bar shown (slid into view) or hidden, when ShowInfo allows.
    std::function<void(bool show)> showStatusBar;
    // The own talk to the class runs (the flags may already be cleared after a lost link).
    std::function<bool()> voiceTalkRunning;
    // Test papers: a received paper opens the answer sheet; the editor distributes a saved
    // paper to the class (modal upload).
    std::function<void(const std::string& path)> openTestPaper;
    std::function<void(const std::string& path)> distributeTestPaper;
    // A member joined while a media file is broadcast: he gets the broadcast notice.
    std::function<void(DWORD member)> mediaBroadcastToMember;
    // File distribution for other parts: a modal upload of path with a mode (true when the
    // server holds it; *uploadName its name below the course address).
    std::function<bool(BYTE mode, const std::string& path, std::string* uploadName)> distributeFile;
    // A printed-pages package that arrived (pushed or downloaded): unpacked and shown.
    std::function<void(const std::string& path)> openPrintedPages;
};

class ByteReader;

class ClassroomControl : public QObject {
  public:
    // Peer commands.
    static constexpr BYTE kPeerAllowSpeaking = 13;
    static constexpr BYTE kPeerAllowVideo = 15;
    static constexpr BYTE kPeerShowWhiteboard = 17;
    static constexpr BYTE kPeerAdminMode = 20;
    static constexpr BYTE kPeerPowers = 31;
    static constexpr BYTE kPeerPowerRequest = 32;
    static constexpr BYTE kPeerScreenPermission = 34;
    static constexpr BYTE kPeerStartClassSound = 37;
    static constexpr BYTE kPeerSpeaker = 38;
    static constexpr BYTE kPeerSpeakMode = 39;
    // Server commands.
    static constexpr BYTE kServerClassStarted = 28;
    static constexpr BYTE kServerClassInformation = 33;
    static constexpr BYTE kServerCastComputerHello = 35;
    static constexpr BYTE kServerCastComputerBye = 36;
    static constexpr BYTE kServerScore = 21;
    static constexpr BYTE kScoreOperation = 8;
    static constexpr BYTE kServerKickOut = 24;
    static constexpr BYTE kPeerKicked = 23;
    // The group the kicked members are told in.
    static constexpr DWORD kKickGroup = 5;
    static constexpr int kKickStepMs = 300;
    static constexpr int kStartClassSound = 4;

    ClassroomControl(ClientContext& context, CommandStates& states, QWidget* owner,
                     QObject* parent = nullptr);

    ClassSeams& Seams() { return seams_; }
    void SetEventSink(ClassEventSink* sink) { eventSink_ = sink; }
    // Where class event lines go (the discussion pane), null until it exists.
    ClassEventSink* EventSink() const { return eventSink_; }
    // One class event line about a member: its code, then the member id and the data.
    void ShowClassEvent(int code, DWORD memberId, const std::vector<BYTE>& data = {});

    // ---- the teacher's commands ----
    void OnSpeakMode();
    void OnAdminMode();
    void OnStartClass();
    void OnHandUp();
    void OnClassInformation();
    void OnAudition(const std::vector<DWORD>& selected);
    // Allows one member to speak to the class, or takes the word back when he speaks.
    void OnAllowSpeaking(DWORD memberId);
    // Inverts the recording right (0x400) or the whiteboard ban (0x800) of the selected
    // students.
    void OnToggleStudentRight(DWORD flag, const std::vector<DWORD>& selected);
    // Sets or clears the flag for the selected students; with the whole class selected it
    // also becomes the default for newcomers.
    void OnClassRight(DWORD flag, bool set, const std::vector<DWORD>& selected, bool all);
    // Sends the selected students out of the classroom, with the kick-out score taken off.
    void OnKickOut(const std::vector<DWORD>& selected);
    // "Stop class": ends a started class (the start command otherwise toggles).
    void OnStopClass();
    void RevokeSpeaking(BOOL all);
    void RevokeVideoCast(BOOL all);
    void RevokeScreenCast(BOOL notify);
    // Grant (teacher) or request (assistant) one power bit.
    void OnGrantPower(DWORD bit);
    void OnRequestPower(DWORD bit);
    // The power items of the member menus read the powers mask however it changed (a grant,
    // an answered request, the teacher's automatic grants): a grant ticked while its power
    // is given, a request ticked and greyed while its power is held. Other ids: nullopt.
    std::optional<bool> PowerItemTicked(int id) const;
    std::optional<bool> PowerItemEnabled(int id) const;
    bool ClassStarted() const { return classStarted_; }
    // A kick-out's timed steps are still to come (a second one waits for them).
    bool KickOutRunning() const { return kickRunning_; }

    // ---- applying what arrives ----
    void ApplySpeakMode();
    void ApplyAdminMode();
    // The main view shows another page: the browser's back, forward, stop, refresh and home
    // buttons are usable only on the courseware page (unless admin mode holds them off), the
    // screen window's fit and full-view buttons only on the screen page.
    void OnMainPageShown(bool courseware, bool screen);
    void OnPeerAdminMode(BYTE mode);
    void OnPeerSpeakMode(BYTE mode);
    void OnPeerSpeaker(BYTE subCode);
    void OnPeerPowers(const BYTE* body, int length);
    void OnPeerPowerRequest(const BYTE* body, int length);
    void OnPeerStartClassSound();

    // ---- server events (the server handler has updated the lists already) ----
    void OnMemberJoined(const USER_RECORD& member);
    void OnEntered(DWORD classroomId);
    void OnMemberLeaving(const USER_RECORD& member);
    void OnMemberFlags(const BYTE* body, int length);
    void OnScores(const BYTE* body, int length);
    void OnBandwidth(BYTE subCode, const BYTE* body, int length);
    // The server found a computer that searches for the assistant (u32 address, u16 port,
    // u16 name length, the name; the server handler has checked the name lies inside), and
    // the link to that cast computer closed.
    void OnCastComputerFound(const BYTE* body);
    void OnCastComputerClosed();
    void StopAllActivities(BOOL full);
    void SendStateToNewMember(DWORD memberId);
    // Sends the powers mask to a member (peer command 31).
    BOOL ReturnPower(DWORD memberId);
    void RequestPower(DWORD bit);

    // Whether a member may use a teacher's command; refuses with the message otherwise.
    bool TeacherOnly();

    // Defaults for newcomers (the class-wide record and whiteboard rights).
    bool defaultRecordRight = true;
    bool defaultWhiteboardRight = true;

  private:
    bool IsTeacher() const;
    bool InCharge() const;
    void PressModeButtons();
    void SendToClassPeer(BYTE command, BYTE subCode, BYTE deliveryClass);
    // The first listed member other than me who holds the flag, 0 when there is none.
    DWORD FirstOtherMemberWith(DWORD flag) const;
    void SendToMember(DWORD memberId, BYTE command, BYTE subCode, BYTE deliveryClass,
                      const std::vector<BYTE>& body = {});
    void SendClassStarted(bool started);
    void RemoveCastComputer();
    void MembersUpdated(const std::vector<DWORD>& ids);
    // The members of an id list in a message (count ids follow, no more than it holds): f for
    // each listed one, then the list is told they changed.
    void UpdateListedMembers(ByteReader& in, DWORD count,
                             const std::function<void(DWORD id, USER_RECORD& record)>& f);
    DWORD AutoAuthorisedPowers() const;

    ClientContext& context_;
    CommandStates& states_;
    QWidget* owner_;
    ClassSeams seams_;
    ClassEventSink* eventSink_ = nullptr;
    bool classStarted_ = false;
    bool kickRunning_ = false;
};
