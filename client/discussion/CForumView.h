// The forum view: the lower pane of the main window with, one at a time, the mailbox
// ("Message"), the class chat ("Full discussion") and one private-talk pane per private talk,
// chosen by the tabs along its bottom. It is the discussion tools' face to the frame: the peer
// commands of the chat, the mail and the private talk come in here, and the server handler
// shows class events through it (ClassEventSink).
//
// Threads. The entry points marked "any thread" copy what they need and carry it to the
// user-interface thread, so the frame may call them straight from a network receive thread
// (chat and private text lines travel with delivery class 1). The queries HasPrivateTab and
// GetCurrentPrivateUser answer from a locked copy of the private tabs, also on any thread.
// Everything else runs on the user-interface thread.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"
#include "discussion/CChatDlg.h"
#include "discussion/DiscussionEnvironment.h"
#include "net/ClassEventSink.h"

class CMessageDlg;
class CPrivateTalkDlg;
class DiscussionSender;
class MailSender;
class PrivateVoiceControl;
class QStackedWidget;
class QTabBar;
class QTimer;

class CForumView : public QWidget, public ClassEventSink {
  public:
    static constexpr int kMessagePane = 0;
    static constexpr int kChatPane = 1;
    static constexpr int kFirstPrivatePane = 2;
    static constexpr DWORD kNoPrivateUser = 0xFFFFFFFF;
    static constexpr int kBlinkMs = 1000;
    // AddText kinds.
    static constexpr int kTextClass = 0;
    static constexpr int kTextPrivate = 2;
    // Tab images: 0 "Message", 1 "Full discussion", 2 private talk, 3 "Message" with unread
    // mail, 4 private talk with unread text.
    static constexpr int kImageMessage = 0;
    static constexpr int kImageChat = 1;
    static constexpr int kImagePrivate = 2;
    static constexpr int kImageMessageUnread = 3;
    static constexpr int kImagePrivateUnread = 4;

    // sender and voice may be null (nothing is sent, no voice); both must outlive the view.
    CForumView(DiscussionEnvironment env, DiscussionSender* sender, PrivateVoiceControl* voice,
               QWidget* parent = nullptr);
    ~CForumView() override;

    CChatDlg* Chat() const { return chat_; }
    CMessageDlg* Mailbox() const { return mailbox_; }
    MailSender& Mail() const { return *mail_; }
    const DiscussionEnvironment& Environment() const { return env_; }

    // ---- peer commands from the frame (body: the payload after the sender id) ----
    // Command 0: sub-code 0 class chat line, 2 private text line. Any thread.
    void OnChatCommand(BYTE subCode, DWORD senderId, const BYTE* body, int len);
    // Command 4: a mail into the mailbox. Any thread.
    void OnMailCommand(DWORD senderId, const BYTE* body, int len);
    // Command 11 sub-codes 0 and 1: the peer ended or started the private voice. Any thread.
    void OnPrivateVoiceNotice(BYTE subCode, DWORD senderId);
    // A "TEXT" record of a played-back recording: shown as a class line from no one. Any
    // thread.
    void ReplayChatLine(const BYTE* data, int len);
    // Keeps the mailbox in the member's mailbox file under base (normally
    // AppPaths::DataDir()); false when the login name gives no file or the file was damaged
    // (the mailbox then starts empty).
    bool KeepMailboxIn(const std::filesystem::path& base, std::string_view loginName);
    // The frame's member-left event: his "To:" entry and private tab go.
    void OnMemberLeft(DWORD memberId);

    // ---- the view's operations ----
    // open: creates the member's private pane (notify: send him the start notice) and shows
    // it; !open: closes it. True when a pane was created or closed.
    bool ShowPrivateTab(DWORD memberId, bool open, bool notify = true);
    void CloseAllPrivateTabs();
    bool HasPrivateTab(DWORD memberId) const;  // any thread
    DWORD GetCurrentPrivateUser() const;       // any thread
    // Kind 0 a class line, kind 2 a private line from the member. Any thread.
    void AddText(int kind, DWORD senderId, const std::string& text);
    // The member's private tab blinks (his voice arrived, or he ended the talk). Any thread.
    void MarkPrivateUnread(DWORD memberId);
    void EndPrivateTalk(DWORD memberId) { MarkPrivateUnread(memberId); }
    // A class event line in the chat's system pane. Any thread.
    void ShowClassEvent(int code, const BYTE* event, int len) override;
    void ClearDiscussion();
    void ClearInput();

    // Hook that brings back the discussion row when it is hidden (the frame's command 32791).
    void SetShowDiscussionRow(std::function<void()> show) { showRow_ = std::move(show); }
    void SetRecordingTap(ChatRecordingTap tap);

    // Tabs.
    void SelectPane(int index);
    int CurrentPane() const;
    int PaneCount() const;
    int PrivatePaneCount() const { return static_cast<int>(privatePanes_.size()); }
    CPrivateTalkDlg* PrivatePane(int i) const;
    CPrivateTalkDlg* PrivatePaneOf(DWORD memberId) const;
    int TabImage(int index) const;
    QString TabText(int index) const;
    QTabBar* Tabs() const { return tabs_; }
    // The tabs and the tallest pane's own minimum: the row that shows the view is never
    // made lower than this.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // One tick of the blink timer.
    void OnBlinkTick();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowClassEventNow(int code, const std::vector<BYTE>& event);
    void AddTextNow(int kind, DWORD senderId, const std::string& text);
    void OnTabChanged(int index);
    void SetTabImage(int index, int image);
    int IndexOfPrivate(DWORD memberId) const;
    void RemovePrivateAt(int i);
    void PublishPrivateState();
    template <typename F>
    void OnInterfaceThread(F&& f);

    DiscussionEnvironment env_;
    DiscussionSender* sender_;
    PrivateVoiceControl* voice_;
    std::function<void()> showRow_;
    ChatRecordingTap tap_;
    std::unique_ptr<MailSender> mail_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    CMessageDlg* mailbox_;
    CChatDlg* chat_;
    std::vector<CPrivateTalkDlg*> privatePanes_;  // owned through the stack
    std::vector<int> tabImages_;
    bool messageBlink_ = false;
    bool privateBlink_ = false;
    bool closing_ = false;
    QTimer* blinkTimer_;

    // What other threads may ask: the partners with a tab and the one in front.
    mutable std::mutex stateLock_;
    std::set<DWORD> partners_;
    DWORD currentPartner_ = kNoPrivateUser;
};
