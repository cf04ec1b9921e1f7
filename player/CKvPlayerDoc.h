// The player's document: the course engine and the commands that drive it (Open, Open URL,
// Play, Pause, Stop), and whether a live class is being received.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>

#include "base/BaseTypes.h"
#include "player/CCourseEngine.h"
#include "player/parts/PlayerSeams.h"

class CKvPlayerView;
class QWidget;

class CKvPlayerDoc : public QObject {
    Q_OBJECT

  public:
    static constexpr char kUntitled[] = "untile-1";
    static constexpr char kOpenFailed[] =
        "Failed to open the file,maybe unknow file formate or file error!";
    static constexpr char kStopReceiveQuestion[] =
        "Receiviong the casting,you must stop and then can paly local file!\\nWould you like to "
        "stop receive?";

    explicit CKvPlayerDoc(MsClock clock = RealClock(), QObject* parent = nullptr);
    ~CKvPlayerDoc() override;

    void SetView(CKvPlayerView* view) { view_ = view; }
    // Where message boxes appear.
    void SetWindow(QWidget* window) { window_ = window; }
    // What leaves the live class being received (the live receiver's part).
    void SetLeaveClass(std::function<void()> leave) { leaveClass_ = std::move(leave); }
    // The open-URL dialog: the address chosen, empty when cancelled.
    void SetUrlAsker(std::function<QString()> ask) { askUrl_ = std::move(ask); }
    // The seams above and whether they are filled.
    void ListSeams(PlayerSeams& out) const;

    // Opens a recording file (the path keeps its case). With ignoreFirst set (a live class
    // came from the command line) the start-up's own open does nothing.
    BOOL OnOpenDocument(const QString& path);
    // Open URL: asks for the address and opens it.
    void OnOpenUrl();
    // Opens text as an address (the command line's, the dialog's). A live class being
    // received is left first: one source plays at a time.
    BOOL OpenUrl(const QString& text);
    // Stops the open source, if any, with the end notice's display (whiteboard, black screen
    // picture, slider and clock at 0, no video in full screen): opening another source, Stop,
    // and joining a live class go through here.
    void StopSource();
    void OnCloseDocument();
    void OnPlay();
    void OnPause();
    void OnStop();

    bool CanPlay() const;
    bool CanPause() const;
    bool CanStop() const;

    bool Receiving() const { return receiving_.load(); }
    void SetReceiving(bool receiving) { receiving_.store(receiving); }
    void IgnoreFirstOpen() { ignoreFirstOpen_ = true; }

    CCourseEngine& Engine() { return engine_; }
    const QString& Title() const { return title_; }

  signals:
    // The title or the command states changed.
    void StateChanged();

  private:
    BOOL OpenSource(const std::string& text, bool isUrl);
    void ShowOpenFailed();

    CCourseEngine engine_;
    CKvPlayerView* view_ = nullptr;
    QWidget* window_ = nullptr;
    std::function<void()> leaveClass_;
    std::function<QString()> askUrl_;
    std::atomic<bool> receiving_{false};
    bool ignoreFirstOpen_ = false;
    QString title_ = QString::fromLatin1(kUntitled);
};
