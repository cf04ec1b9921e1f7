// The discussion tools' share of the main frame: the forum view as the splitter's lower pane
// and the class event sink, the chat, mail and private-talk peer commands (0, 4, 11), the
// chat's member list following the classroom, the teacher's hand-up bar and list, the send
// message, private talk and score commands, and the chat lines of a course recording.
//
// The forum records chat lines itself (the lines this member sends and the class lines it
// accepts), so the dispatcher leaves command 0 out of the recording: a private line or a line
// from an unknown sender never reaches the recording.
#pragma once

#include <QPointer>

#include <memory>
#include <vector>

#include "app/FramePart.h"
#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"

class CForumView;
class CHandUpDlg;
class CMainFrame;
class CStudentBarDlg;
class DiscussionSender;
class PrivateTalkRequests;
struct PeerCommand;

class FrameDiscussionPart : public FramePart {
  public:
    // Commands the part takes.
    static constexpr int kCmdPrivateTalk = 32800;
    static constexpr int kCmdSendMessage = 32801;
    static constexpr int kCmdAddScore = 32827;
    static constexpr int kCmdDecreaseScore = 32829;
    static constexpr int kCmdHandUpDetails = 1246;
    // The score change: server command 21, operation 8.
    static constexpr BYTE kServerScore = 21;
    static constexpr BYTE kScoreOperation = 8;

    explicit FrameDiscussionPart(CMainFrame& frame);
    ~FrameDiscussionPart() override;
    FrameDiscussionPart(const FrameDiscussionPart&) = delete;
    FrameDiscussionPart& operator=(const FrameDiscussionPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    void OnLinkLostByWatch() override;

    CForumView* Forum() const;
    PrivateTalkRequests* Talks() const { return talks_.get(); }
    CStudentBarDlg* StudentBar() const;
    CHandUpDlg* HandUpList() const;

    // The score change for the members (server command 21, operation 8).
    void SendScore(const std::vector<DWORD>& ids, int delta);

  private:
    void OnPeerCommand(const PeerCommand& command);
    // Brings back the discussion row when it is hidden; interface thread.
    void ShowDiscussionRow();
    void OnHandUpChanged(bool raised);
    void ShowHandUpCount();
    void ClearHandUps();
    void ShowHandUpList();
    void OnSendMessage();
    void OnPrivateTalk();
    void OnScore(bool add);
    // The enabled and ticked states of the private-talk and score commands.
    void UpdateCommandStates();
    void Detach();

    CMainFrame& frame_;
    DiscussionEnvironment env_;
    DiscussionSender* sender_ = nullptr;  // owned by the forum view, which outlives its uses
    QPointer<CForumView> forum_;
    CForumView* forumRaw_ = nullptr;  // for the receive threads: set once, lives with the frame
    std::unique_ptr<PrivateTalkRequests> talks_;
    QPointer<CStudentBarDlg> studentBar_;
    QPointer<CHandUpDlg> handUp_;
    QMetaObject::Connection partnerLink_;
};
