#include "app/FrameReelcastPart.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/HubReelcastLink.h"
#include "app/PeerCommandDispatcher.h"
#include "config/CSysParam.h"
#include "config/SkinLayout.h"
#include "media/SoundDevice.h"
#include "net/CNetHub.h"
#include "protocol/UserRecord.h"
#include "reelcast/CMCIWnd.h"
#include "reelcast/CMpgStreamPlayer.h"
#include "reelcast/CReelcastDlg.h"
#include "reelcast/ReelcastMessages.h"
#include "shell/CAdjustButton_Camlink.h"

namespace {

constexpr DWORD kUserFlagMediaBroadcast = 0x100;
}  // namespace

FrameReelcastPart::FrameReelcastPart(CMainFrame& frame, SoundBackend sound)
    : frame_(frame), sound_(std::move(sound)) {}

FrameReelcastPart::~FrameReelcastPart() {
    frame_.Control().Seams().mediaBroadcastToMember = nullptr;
    DestroyDialog();
}

CReelcastDlg* FrameReelcastPart::Dialog() const {
    std::lock_guard g(lock_);
    return dlg_;
}

void FrameReelcastPart::OnCreate() {
    CSysParam& p = frame_.Context().param;
    link_ = std::make_unique<HubReelcastLink>(frame_.Context().hub);

    PeerCommandDispatcher& d = frame_.Dispatcher();
    // Both are the teacher side's: the dispatcher's gate lets no one else's through.
    d.SetHandler(reelcast::kPeerNotice, [this](const PeerCommand& c) { OnNotice(c); });
    d.SetHandler(reelcast::kPeerStream, [this](const PeerCommand& c) { OnStream(c); });

    // A member who comes in while a file plays gets the notice and starts at the next head.
    frame_.Control().Seams().mediaBroadcastToMember = [this](DWORD member) {
        CReelcastDlg* dlg = Dialog();
        if (!dlg || !dlg->IsSender() || !dlg->Running()) return;
        const std::vector<BYTE> body(4, 0);
        frame_.Context().hub.SendPeerToUser(member, reelcast::kWordOpened, body.data(),
                                            static_cast<int>(body.size()));
    };

    // The media window plays the event sounds (wave files among them).
    const std::string device = AlsaPlaybackDeviceName(p.m_nWavePlayDevice);
    media_ = new CMCIWnd(
        [device, make = sound_.makeOutput] {
            return std::make_unique<CMpgStreamPlayer>(
                [device, make] { return make ? make(device) : std::unique_ptr<ISoundOutput>(); });
        },
        &frame_);
    p.SetSoundPlayer([media = media_](const std::string& path, bool repeat) {
        if (media) media->PlayEventSound(path, repeat);
    });
}

bool FrameReelcastPart::OnCommand(int id) {
    if (id != kCmdMediaBroadcast) return false;
    OpenBroadcast();
    return true;
}

void FrameReelcastPart::OnClose() {
    frame_.Context().param.SetSoundPlayer(nullptr);
    if (media_) media_->Close();
    DestroyDialog();
}

CReelcastDlg* FrameReelcastPart::MakeDialog(bool sender) {
    CSysParam& p = frame_.Context().param;
    link_->SetBandwidthKbps(p.m_nServerBandwidth);
    ReelcastEnv env;
    env.sender = sender;
    env.link = link_.get();
    const std::string device = AlsaPlaybackDeviceName(p.m_nWavePlayDevice);
    env.makePlayer = [device, make = sound_.makeOutput] {
        return std::make_unique<CMpgStreamPlayer>(
            [device, make] { return make ? make(device) : std::unique_ptr<ISoundOutput>(); });
    };
    if (auto folder = SkinLayout::SkinFolder(p.m_szProgramDir, p.m_szCurSkin))
        env.skinFolder = *folder;
    env.sendSpeed = p.m_nReelcastSendSpeed;
    if (sender) {
        env.broadcastFlag = [this](bool on) {
            CSysParam& param = frame_.Context().param;
            frame_.Context().hub.SetUserFlag(param.m_Me.id, kUserFlagMediaBroadcast,
                                             on ? TRUE : FALSE);
        };
        env.closeRequested = [this] {
            // Not from inside the window's own handler: it goes after the handler returns.
            QTimer::singleShot(0, &frame_, [this] { DestroyDialog(); });
        };
    }
    auto* dlg = new CReelcastDlg(std::move(env), &frame_);
    std::lock_guard g(lock_);
    dlg_ = dlg;
    return dlg;
}

void FrameReelcastPart::DestroyDialog() {
    CReelcastDlg* dlg;
    {
        std::lock_guard g(lock_);
        dlg = dlg_;
        dlg_ = nullptr;
    }
    if (!dlg) return;
    // No stream packet reaches it from here on; its threads end in Close.
    dlg->Close();
    delete dlg;
}

CReelcastDlg* FrameReelcastPart::OpenBroadcast() {
    if (!frame_.Context().param.IsTeacherSide()) return nullptr;
    CReelcastDlg* dlg = Dialog();
    if (dlg && !dlg->IsSender()) {
        DestroyDialog();
        dlg = nullptr;
    }
    if (!dlg) dlg = MakeDialog(true);
    dlg->show();
    dlg->raise();
    return dlg;
}

void FrameReelcastPart::OnNotice(const PeerCommand& c) {
    CSysParam& p = frame_.Context().param;
    if (p.IsTeacherSide()) return;
    if (c.subCode == 1) {
        CReelcastDlg* dlg = Dialog();
        if (!dlg) dlg = MakeDialog(false);
        dlg->SetPacketSize(p.m_nReelcastPackSize > 0 ? p.m_nReelcastPackSize
                                                     : CReelcastFile::kDefaultReceiverPieceSize);
        dlg->show();
        dlg->raise();
    } else {
        reopenAfter_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReopenHoldMs);
        DestroyDialog();
    }
}

void FrameReelcastPart::OnStream(const PeerCommand& c) {
    {
        std::lock_guard g(lock_);
        if (dlg_) {
            if (!dlg_->IsSender()) dlg_->OnStreamPacket(c.body, c.length);
            return;
        }
    }
    // A student whose notice was lost (it came before he knew the teacher, or not at all)
    // opens the window at the teacher's head pieces and starts at the next head repeat; not
    // for a while after the teacher closed the broadcast, while its last pieces drain.
    if (c.length <= 0 || c.body[0] != reelcast::kTypeHead || !c.senderTeacherSide) return;
    if (std::chrono::steady_clock::now() < reopenAfter_.load()) return;
    if (openPending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        &frame_,
        [this] {
            openPending_ = false;
            if (Dialog() || frame_.Context().param.IsTeacherSide()) return;
            if (std::chrono::steady_clock::now() < reopenAfter_.load()) return;
            PeerCommand open;
            open.command = reelcast::kPeerNotice;
            open.subCode = 1;
            OnNotice(open);
        },
        Qt::QueuedConnection);
}
