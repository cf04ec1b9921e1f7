// The courseware pane: the embedded browser that shows every course that is not a whiteboard or
// a recording, and the page synchronisation of the class.
//
// - One serialised navigation entry point (NavigateURL) that opens a local copy of a course
//   file from the received-files folder when there is one.
// - Its own count of navigations, which decides whether Back and Forward are possible.
// - On the member in charge, every completed navigation becomes a page change for the class
//   (peer command 6, WEB_PAGE_SYNC) and a "WEBR" record of an open course recording.
// - On the other members, received page changes are applied, including the two steps of a
//   presentation saved as a frameset (the page first, then its slide frame).
//
// Everything runs on the user-interface thread: browser events, the frame's commands, and peer
// command 6 (delivery class 2). The application's state comes through ExplorerSeams::state, sends
// go through ExplorerSeams::send, so the pane links neither the hub nor the data object and the
// course player can use it as it is.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "courseware/BrowserControl.h"

// What the pane reads of the application's state, taken fresh for every decision.
struct ExplorerState {
    BYTE role = 0;  // 1 teacher, 2 student, 3 assistant
    DWORD myId = 0;
    bool inCharge = false;   // the in-charge bit of my flags
    DWORD teacherId = 0;     // 0: no teacher present
    DWORD assistantId = 0;   // 0: no assistant present
    DWORD powers = 0;        // assistant powers; kCoursewarePower decides who sends
    std::string startPage;   // never sent as a page change
    std::string receiveDir;  // received-files folder: local copies of courses
    std::string courseUrl;   // the server's course folder address, for my own uploads
    std::string loginName;   // my login name (its safe form names my upload folder)
};

struct ExplorerSeams {
    std::function<ExplorerState()> state;
    // Sends one whole message (relay header and body) on the main link; the result is not used.
    std::function<int(const std::vector<BYTE>& message)> send;
    // The "WEBR" recording tap: called with every 769-byte page change sent or received; the
    // owner appends it to the course recording when one is open.
    std::function<void(std::span<const BYTE> body)> recordPage;
    // The top document's address after every completed navigation (the tool bar's address
    // field).
    std::function<void(const QString& url)> addressChanged;
};

inline constexpr DWORD kCoursewarePower = 8;
inline constexpr int kExplorerControlId = 1166;
inline constexpr char kExplorerWindowName[] = "KvExplorer";
// The pause before a student's pending frame is navigated once its frameset has begun loading.
inline constexpr int kPendingFrameDelayMs = 1000;

class CKvExplorer : public QWidget {
  public:
    // browser: the browser to drive; null makes the WebEngine browser as a child.
    explicit CKvExplorer(ExplorerSeams seams, std::unique_ptr<BrowserControl> browser = nullptr,
                         QWidget* parent = nullptr);
    ~CKvExplorer() override;

    // The serialised navigation entry point. An empty url does nothing; an address that the
    // browser may not be sent to (see CourseUrl.h) is refused and not counted.
    void NavigateURL(const QString& url, const QString& targetFrame = {});
    // An address that came from the network (a distributed course page): followed only when
    // it passes the checks of received page changes, its local copy used when there is one.
    void NavigateReceivedURL(const QString& url);
    // Empties the pane (a new classroom): the blank page, not counted, nothing sent.
    void ShowBlank();
    // Navigates the pending frame: no mapping, no counting.
    void NavigateFrame(const QString& url, const QString& targetFrame);
    void GoBack();
    void GoForward();
    void Stop();
    void Refresh();
    // The frame's Back command steps back only while this holds (more than one page), Forward
    // only while CanGoForward holds.
    bool CanGoBack() const { return m_nBackCount > 1; }
    bool CanGoForward() const { return m_nForwardCount > 0; }
    int BackCount() const { return m_nBackCount; }
    int ForwardCount() const { return m_nForwardCount; }
    QString LocationURL() const;

    // Peer command 6 as the frame's dispatch hands it over: the sender's id and the payload
    // after it. Who may change the class's page is the dispatch's gate: what reaches this is
    // followed (my own page changes excepted).
    void OnPageSyncCommand(DWORD sender, std::span<const BYTE> payload);
    // Applies a page change body (also the entry of a replayed "WEBR" record).
    void OnWebPageSync(std::span<const BYTE> body);
    void ReplayRecord(std::span<const BYTE> body) { OnWebPageSync(body); }
    // Sends the current page to a member who has just joined.
    void SendPageToUser(DWORD userId);
    // Sends a page change to the class; called by OnNavigateComplete2.
    void SendPageSync(const QString& page, const QString& framePage, const QString& targetFrame);

    // The browser's events.
    void OnBeforeNavigate2(const QString& url, const QString& targetFrame);
    void OnNavigateComplete2(const QString& url);

    BrowserControl& Browser() { return *browser_; }
    // The pause before a pending frame is navigated; 0 navigates at once.
    void SetPendingFrameDelay(int ms) { pendingDelayMs_ = ms; }
    bool HasPendingFrame() const { return m_bPendingFrame; }
    const QString& PendingURL() const { return m_strPendingURL; }
    const QString& PendingTarget() const { return m_strPendingTarget; }

  private:
    ExplorerState State() const;

    ExplorerSeams seams_;
    std::unique_ptr<BrowserControl> browser_;
    int pendingDelayMs_ = kPendingFrameDelayMs;
    // Navigation is not re-entrant: a call made while one runs is refused, not waited for.
    bool navigating_ = false;

    bool m_bPendingFrame = false;
    QString m_strPendingURL;
    QString m_strPendingTarget;
    QString m_strLastTarget;
    QString m_strSentFramePage;
    QString m_strStartLocation;
    QString m_strSentPage;
    QString m_strSentFrame;
    int m_nBackCount = 0;
    int m_nForwardCount = 0;
};
