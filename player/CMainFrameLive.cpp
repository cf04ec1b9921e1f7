// The frame's entry points into the live-class parts: the live receiver with its search, class
// list and login commands, the setting and language dialogs, and the nine video bar dialogs
// with their video and sound level windows.
#include <QCoreApplication>

#include <array>

#include "hostid/GetMACAddress.h"
#include "player/CKvPlayerDoc.h"
#include "player/CKvPlayerView.h"
#include "player/CMainFrame.h"
#include "player/CPlayerConfig.h"
#include "player/parts/CLevelWnd.h"
#include "player/parts/CLiveClassController.h"
#include "player/parts/CLiveClassReceiver.h"
#include "player/parts/CPlayerSettingDlg.h"
#include "player/parts/CPlayerVideoWnd.h"
#include "player/parts/CSelectLanguageDlg.h"
#include "player/parts/CVideoBarDlg.h"
#include "whiteboard/CWhiteBoardWnd.h"

namespace {

constexpr int kLiveVideoChannels = player::kChannelBars + 1;
constexpr UINT kWhiteboardRefresh = 3103;

// The low 32 bits of this computer's host identifier: the user id closed classes admit.
DWORD HostId() {
    return static_cast<DWORD>(GetMACAddress(nullptr) & 0xFFFFFFFFu);
}

}  // namespace

struct CMainFrame::LiveParts {
    // Children of their bars; set once while the frame is built, read from any thread after.
    std::array<CVideoBarDlg*, kLiveVideoChannels> bars{};
    std::unique_ptr<CLiveClassReceiver> receiver;
    std::unique_ptr<CLiveClassController> controller;
};

CMainFrame::LiveParts& CMainFrame::Live() {
    if (live_) return *live_;
    live_ = new LiveParts;
    live_->receiver = std::make_unique<CLiveClassReceiver>();
    CLiveClassReceiver& receiver = *live_->receiver;
    receiver.SetSettingsSource([this] {
        LiveSettings s;
        s.bindIp = config_.bindIp;
        s.searchGroup = config_.mtpIp;
        s.searchPort = static_cast<UINT>(config_.mtpPort);
        s.userName = config_.userName;
        s.hostId = HostId();
        return s;
    });
    // Live records go where played records go.
    receiver.SetRecordHandler([this](DWORD wParam, DWORD source, std::span<const BYTE> data) {
        if (view_) view_->PlayRecord(wParam, data, 0, source);
    });
    LiveClassHooks hooks;
    hooks.isPlayingFile = [this] { return doc_->Engine().IsOpen() != FALSE; };
    hooks.stopPlaying = [this] {
        doc_->StopSource();
        ResetVideoWindows();
        emit doc_->StateChanged();
    };
    hooks.resetVideos = [this] { ResetVideoWindows(); };
    hooks.clearWhiteboard = [this] {
        if (view_ && view_->Whiteboard()) view_->Whiteboard()->OnCommand(kWhiteboardRefresh);
    };
    hooks.loginDefaults = [this] {
        return std::pair<std::string, int>{config_.mtpIpLogin, config_.mtpPortLogin};
    };
    hooks.storeLogin = [this](const std::string& group, int port) {
        config_.mtpIpLogin = group;
        config_.mtpPortLogin = port;
    };
    live_->controller = std::make_unique<CLiveClassController>(receiver, this, std::move(hooks));
    // The document's receiving flag follows the receiver's.
    connect(&receiver, &CLiveClassReceiver::receivingChanged, this, [this](bool receiving) {
        doc_->SetReceiving(receiving);
        emit doc_->StateChanged();
    });
    receiver.SetReady(true);
    return *live_;
}

void CMainFrame::DestroyLiveParts() {
    if (!live_) return;
    // The receiver first: its threads end before the view and the video windows go.
    live_->controller.reset();
    live_->receiver.reset();
    delete live_;
    live_ = nullptr;
}

void CMainFrame::ListLiveSeams(PlayerSeams& out) const {
    if (!live_) return;
    live_->receiver->ListSeams(out);
    live_->controller->ListSeams(out);
    for (std::size_t channel = 0; channel < live_->bars.size(); ++channel) {
        if (const CVideoBarDlg* bar = live_->bars[channel])
            bar->VideoWnd()->ListSeams(out, "CPlayerVideoWnd" + std::to_string(channel));
    }
}

void CMainFrame::JoinLiveClass(const QString& group, int port) {
    LiveParts& live = Live();
    live.controller->JoinFromCommandLine(group.toStdString(), static_cast<UINT>(port));
}

void CMainFrame::LeaveLiveClass() {
    if (!live_) return;
    if (live_->receiver && live_->receiver->IsReceiving()) live_->controller->LeaveClass();
}

void CMainFrame::OnSearchServer() {
    Live().controller->OnSearchServer();
}

void CMainFrame::OnSelectClass() {
    Live().controller->OnSelectClass();
}

void CMainFrame::OnLoginClass() {
    Live().controller->OnLoginClass();
}

void CMainFrame::OnSetting() {
    PlayerSettingValues v;
    v.bindIp = config_.bindIp;
    v.searchGroup = config_.mtpIp;
    v.searchPort = config_.mtpPort;
    v.monitorIndex = config_.monitorIndex;
    v.seekTemp = config_.seekTemp;
    v.serverIp = config_.serverIp;
    v.userName = config_.userName;
    v.registerAsp = config_.registerAsp;
    CPlayerSettingDlg dialog(v, HostId(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const PlayerSettingValues& out = dialog.Values();
    config_.monitorIndex = out.monitorIndex;
    config_.serverIp = out.serverIp;
    config_.userName = out.userName;
    config_.bindIp = out.bindIp;
    config_.mtpIp = out.searchGroup;
    config_.mtpPort = out.searchPort;
    config_.seekTemp = CPlayerConfig::ClampSeekTemp(out.seekTemp);
}

void CMainFrame::OnSelectLanguage() {
    CSelectLanguageDlg dialog(config_.programFolder, this);
    if (dialog.exec() == QDialog::Accepted && !dialog.Chosen().empty())
        ApplyLanguage(dialog.Chosen());
}

QWidget* CMainFrame::CreateVideoBarDialog(int channel, QWidget* parent) {
    VideoCodecSettings codec;
    codec.sendMpg4Head = config_.sendMpg4Head != 0;
    codec.headerFile = (QCoreApplication::applicationDirPath() + "/mpg4head.dat").toStdString();
    auto* bar = new CVideoBarDlg(parent, codec);
    bar->setObjectName(QStringLiteral("VideoBarDlg%1").arg(channel));
    // The main video bar shows the sound level beside the picture.
    bar->SetLevelStrip(channel == 0);
    CPlayerVideoWnd* video = bar->VideoWnd();
    const std::filesystem::path idle = config_.VideoPicturePath();
    if (!idle.empty()) video->SetIdlePicture(QString::fromStdString(idle.string()));
    video->SetMonitorIndexSource([this] { return config_.monitorIndex; });
    // Full screen on the first monitor floats the bars out of its way, and back.
    video->SetFullScreenHook([this](bool entered) { OnVideoFullScreen(entered); });
    if (channel >= 0 && channel < kLiveVideoChannels)
        Live().bars[static_cast<std::size_t>(channel)] = bar;
    return bar;
}

void CMainFrame::ShowVideoFrame(int channel, std::span<const BYTE> frame, DWORD senderId) {
    if (!live_ || channel < 0 || channel >= kLiveVideoChannels) return;
    if (CVideoBarDlg* bar = live_->bars[static_cast<std::size_t>(channel)])
        bar->VideoWnd()->PutFrame(frame.data(), static_cast<int>(frame.size()), senderId);
}

bool CMainFrame::VideoFullScreen(int channel) const {
    if (!live_ || channel < 0 || channel >= kLiveVideoChannels) return false;
    const CVideoBarDlg* bar = live_->bars[static_cast<std::size_t>(channel)];
    return bar && bar->VideoWnd()->IsFullScreen();
}

bool CMainFrame::VideoShown(int channel) const {
    if (!live_ || channel < 0 || channel >= kLiveVideoChannels) return false;
    const CVideoBarDlg* bar = live_->bars[static_cast<std::size_t>(channel)];
    return bar && bar->VideoWnd()->IsActive();
}

CPlayerVideoWnd* CMainFrame::VideoWindow(int channel) const {
    if (!live_ || channel < 0 || channel >= kLiveVideoChannels) return nullptr;
    const CVideoBarDlg* bar = live_->bars[static_cast<std::size_t>(channel)];
    return bar ? bar->VideoWnd() : nullptr;
}

QSize CMainFrame::VideoPictureSize(int channel) const {
    const CPlayerVideoWnd* video = VideoWindow(channel);
    return video ? QSize(video->PictureWidth(), video->PictureHeight()) : QSize();
}

void CMainFrame::LeaveVideoFullScreen() {
    if (!live_) return;
    for (CVideoBarDlg* bar : live_->bars)
        if (bar && bar->VideoWnd()->IsFullScreen()) bar->VideoWnd()->ToggleFullScreen();
}

void CMainFrame::ResetVideoWindows() {
    if (!live_) return;
    for (CVideoBarDlg* bar : live_->bars)
        if (bar) bar->VideoWnd()->Reset();
}

void CMainFrame::ShowSoundLevel(int level) {
    if (!live_) return;
    if (CVideoBarDlg* bar = live_->bars[0]) bar->LevelWnd()->SetLevel(level);
}

void CMainFrame::ClearSoundLevel() {
    if (!live_) return;
    if (CVideoBarDlg* bar = live_->bars[0]) bar->LevelWnd()->SetLevel(0);
}
