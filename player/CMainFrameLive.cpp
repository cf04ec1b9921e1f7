// The frame's entry points into the live-class parts: joining and leaving a class broadcast,
// the search, class list and login dialogs, the setting and language dialogs, the video bar
// dialogs with their video and sound level windows. Until those parts are wired in, each
// entry does nothing (the video bars show an empty dialog).
#include "player/CMainFrame.h"

void CMainFrame::JoinLiveClass(const QString& group, int port) {
    (void)group;  // the live receiver joins the group here
    (void)port;
}

void CMainFrame::LeaveLiveClass() {}  // the live receiver leaves its class here

void CMainFrame::OnSearchServer() {}  // the search dialog runs here

void CMainFrame::OnSelectClass() {}  // the class list dialog runs here

void CMainFrame::OnLoginClass() {}  // the login-class dialog runs here

void CMainFrame::OnSetting() {}  // the setting dialog runs here

void CMainFrame::OnSelectLanguage() {}  // the language dialog runs here (then ApplyLanguage)

QWidget* CMainFrame::CreateVideoBarDialog(int channel, QWidget* parent) {
    // The video bar dialog of the channel (video window and, for channel 0, the sound level
    // window) is made here.
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("VideoBarDlg%1").arg(channel));
    return placeholder;
}

void CMainFrame::ShowVideoFrame(int channel, std::span<const BYTE> frame, DWORD senderId) {
    (void)channel;  // the channel's video window decodes and shows the frame here
    (void)frame;
    (void)senderId;
}

bool CMainFrame::VideoFullScreen(int channel) const {
    (void)channel;
    return false;
}

bool CMainFrame::VideoShown(int channel) const {
    (void)channel;
    return false;
}

void CMainFrame::LeaveVideoFullScreen() {}

void CMainFrame::ResetVideoWindows() {}

void CMainFrame::ShowSoundLevel(int level) {
    (void)level;  // the sound level window shows it here
}

void CMainFrame::ClearSoundLevel() {}
