// The live-class commands of the player's main view: Search server, Select class, Login class
// and Leave class, with their dialogs, on a CLiveClassReceiver. What they need of the rest of
// the player (the playing recording, the video windows, the whiteboard, the settings) comes
// through hooks. Interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>

#include "base/BaseTypes.h"
#include "player/parts/CClassListDlg.h"
#include "player/parts/CSearchServerDlg.h"
#include "player/parts/PlayerSeams.h"

class CLiveClassReceiver;
class QWidget;

struct LiveClassHooks {
    // A recording is open in the player.
    std::function<bool()> isPlayingFile;
    // Stops the playing recording and resets the nine video windows.
    std::function<void()> stopPlaying;
    // Resets the nine video windows.
    std::function<void()> resetVideos;
    // Clears the whiteboard window (its "Refresh" command).
    std::function<void()> clearWhiteboard;
    // [NetWork] MTPIPLogin and MTPPortLogin: read, and stored back after Login class.
    std::function<std::pair<std::string, int>()> loginDefaults;
    std::function<void(const std::string& group, int port)> storeLogin;
};

class CLiveClassController : public QObject {
    Q_OBJECT
  public:
    CLiveClassController(CLiveClassReceiver& receiver, QWidget* owner, LiveClassHooks hooks,
                         QObject* parent = nullptr);
    ~CLiveClassController() override;

    void OnSearchServer();  // command 32794
    void OnSelectClass();   // command 32796
    void OnLoginClass();    // command 32802
    void LeaveClass();
    // The command line "xxxxx;GROUP;PORT": joins at once.
    bool JoinFromCommandLine(const std::string& group, UINT hostPort);

    CSearchServerDlg* SearchDialog() const { return search_; }
    CClassListDlg* ClassListDialog() const { return classList_; }
    // The hooks and whether they are filled.
    void ListSeams(PlayerSeams& out) const;
    // The search dialog's time-out (tests shorten it).
    void SetSearchTimeoutMs(int ms) { searchTimeoutMs_ = ms; }

  private:
    bool AskToStopPlaying();
    void OnClassAdded();

    CLiveClassReceiver& receiver_;
    QPointer<QWidget> owner_;
    LiveClassHooks hooks_;
    QPointer<CSearchServerDlg> search_;
    QPointer<CClassListDlg> classList_;
    bool selecting_ = false;
    bool selectionPending_ = false;
    int searchTimeoutMs_;
};
