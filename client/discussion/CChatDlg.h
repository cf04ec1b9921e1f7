// The class chat pane ("Full discussion") of the forum view: the discussion display, the
// system pane for class events, the "To:" list of members and the "Say:" line with its history
// of the last 10 lines sent. Enter sends the line to everybody or to the chosen member.
//
// User-interface thread only; the forum view brings received lines here.
#pragma once

#include <QWidget>

#include <functional>
#include <span>
#include <string_view>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"
#include "protocol/UserRecord.h"

class DiscussionSender;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimer;

// Gets every class chat line the course recording keeps: the line with its terminating NUL
// (the message less its header). The tap decides whether a recording is open.
using ChatRecordingTap = std::function<void(std::span<const BYTE> lineWithNul)>;

class CChatDlg : public QWidget {
  public:
    static constexpr int kMaxDisplayLines = 100;
    static constexpr int kHistorySize = 10;
    static constexpr int kSystemPaneMs = 5000;
    static constexpr int kBottomRowHeight = 20;
    // Lines of the discussion the pane shows when it opens.
    static constexpr int kShownLines = 6;

    CChatDlg(const DiscussionEnvironment& env, DiscussionSender* sender, QWidget* parent = nullptr);
    ~CChatDlg() override;

    // The "To:" list: "All member" first, then every member of the classroom but me.
    void FillMembers();
    void ClearMembers();
    void AddMember(const USER_RECORD& member);
    void RemoveMember(DWORD memberId);

    // Appends a finished text to the discussion display (the oldest of more than 100 lines
    // goes).
    void AddLine(DWORD senderId, const QString& text);
    // A received chat line: shown with the time, and with the sender's listed name in front
    // when the line does not start with it. Nothing for a sender who is not listed, except
    // replayed lines (sender 0), which are shown as recorded.
    bool AddPeerLine(DWORD senderId, std::string_view line);
    // A class event line: into the system pane, which opens for five seconds.
    void AddSysLine(const QString& text);
    void ClearDiscussion();
    void ClearInput();

    // Enter on the "Say:" line: sends it; false when nothing was sent.
    bool SendInput();

    void SetRecordingTap(ChatRecordingTap tap) { tap_ = std::move(tap); }
    void SetSystemPaneInterval(int ms);

    // For the frame and tests.
    QString DiscussionText() const;
    QString SystemText() const;
    bool IsSystemPaneShown() const { return systemShown_; }
    QStringList History() const;
    QComboBox* ToList() const { return to_; }
    QComboBox* SayLine() const { return say_; }
    QCheckBox* SysMessageCheck() const { return sysCheck_; }
    QPlainTextEdit* Display() const { return display_; }
    QPlainTextEdit* SystemPane() const { return system_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  public:
    // The bottom row whole and two lines of the display.
    QSize minimumSizeHint() const override;
    // The row and several lines of the display: the height the pane opens with.
    QSize sizeHint() const override;

  private:
    void OnSystemTimer();
    void ShowSystemPane(bool show);
    void LayoutControls();
    int BottomRowHeight() const;
    int ToListWidth() const;
    void AddToHistory(const QString& text);

    const DiscussionEnvironment& env_;
    DiscussionSender* sender_;
    ChatRecordingTap tap_;
    QPlainTextEdit* display_;
    QPlainTextEdit* system_;
    QLabel* toLabel_;
    QComboBox* to_;
    QLabel* sayLabel_;
    QComboBox* say_;
    QCheckBox* sysCheck_;
    QTimer* systemTimer_;
    bool systemShown_ = false;
};
