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
// The end-to-end tests' teacher: "<file>:<n>" broadcasts the file once n other members are
// in; the steps file's lines ("pause", "play", "seek <slider position>", "stop", "close")
// are carried out as they appear; the shot folder gets the window's picture.
constexpr char kTestFileEnv[] = "QUORVEL_TEST_REELCAST_FILE";
constexpr char kTestStepsEnv[] = "QUORVEL_TEST_REELCAST_STEPS";
constexpr char kReelcastShotEnv[] = "QUORVEL_TEST_REELCAST_SHOT";
constexpr char kTestTimesEnv[] = "QUORVEL_TEST_REELCAST_TIMES";
constexpr int kReelcastTestTickMs = 500;
constexpr int kTestTimesMs = 5;

}  // namespace

FrameReelcastPart::FrameReelcastPart(CMainFrame& frame, SoundBackend sound)
    : frame_(frame), sound_(std::move(sound)) {}

FrameReelcastPart::~FrameReelcastPart() {
    frame_.Control().Seams().mediaBroadcastToMember = nullptr;
    testTimer_.reset();
    testTimes_.reset();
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
    StartTestDriver();
}

bool FrameReelcastPart::OnCommand(int id) {
    if (id != kCmdMediaBroadcast) return false;
    OpenBroadcast();
    return true;
}

void FrameReelcastPart::OnClose() {
    frame_.Context().param.SetSoundPlayer(nullptr);
    testTimer_.reset();
    testTimes_.reset();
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

// ---- the end-to-end tests' driver ----

void FrameReelcastPart::StartTestDriver() {
    const char* file = std::getenv(kTestFileEnv);
    const char* steps = std::getenv(kTestStepsEnv);
    const char* shot = std::getenv(kReelcastShotEnv);
    if (std::getenv(kTestTimesEnv)) {
        // Every picture shown: its stream time and when (for the delay benchmark).
        testTimes_ = std::make_unique<QTimer>();
        QObject::connect(testTimes_.get(), &QTimer::timeout, &frame_, [this] {
            CReelcastDlg* dlg = Dialog();
            auto* player = dlg ? dynamic_cast<CMpgStreamPlayer*>(dlg->Player()) : nullptr;
            if (!player || player->PictureShownAt() == lastShownAt_) return;
            lastShownAt_ = player->PictureShownAt();
            std::printf("reelcast: picture %.3f at %lld\n", player->PictureTime(), lastShownAt_);
            std::fflush(stdout);
        });
        testTimes_->start(kTestTimesMs);
    }
    if (!file && !steps && !shot) return;
    if (file) {
        const QString request = QString::fromUtf8(file);
        const int colon = request.lastIndexOf(':');
        testFile_ = colon > 0 ? request.left(colon) : request;
        testAfter_ = colon > 0 ? request.mid(colon + 1).toInt() : 0;
    }
    if (steps) testSteps_ = QString::fromUtf8(steps);
    if (shot) testShotDir_ = QString::fromUtf8(shot);
    testTimer_ = std::make_unique<QTimer>();
    QObject::connect(testTimer_.get(), &QTimer::timeout, &frame_, [this] { OnTestTick(); });
    testTimer_->start(kReelcastTestTickMs);
}

void FrameReelcastPart::OnTestTick() {
    CSysParam& p = frame_.Context().param;
    if (!testFile_.isEmpty() && !testStarted_ && p.IsTeacherSide()) {
        int others = 0;
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize(); ++i)
                if (const USER_RECORD* u = p.m_UserList.GetAt(i); u && u->id != p.m_Me.id) ++others;
        }
        if (others >= testAfter_) {
            testStarted_ = true;
            CReelcastDlg* dlg = OpenBroadcast();
            const bool ok = dlg && dlg->StartFile(testFile_.toStdString());
            std::printf("reelcast: started %d\n", ok ? 1 : 0);
            std::fflush(stdout);
        }
    }
    if (!testSteps_.isEmpty()) {
        QFile f(testSteps_);
        if (f.open(QIODevice::ReadOnly)) {
            const QStringList lines =
                QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            while (testStepsDone_ < lines.size()) {
                const QStringList words = lines[testStepsDone_++].split(' ', Qt::SkipEmptyParts);
                CReelcastDlg* dlg = Dialog();
                if (words.isEmpty() || !dlg) continue;
                if (words[0] == "pause") dlg->OnCommand(CReelcastDlg::kCmdPause);
                if (words[0] == "play") dlg->OnCommand(CReelcastDlg::kCmdPlay);
                if (words[0] == "stop") dlg->OnCommand(CReelcastDlg::kCmdStop);
                if (words[0] == "close") dlg->OnCommand(CReelcastDlg::kCmdClose);
                if (words[0] == "seek" && words.size() > 1)
                    PostMessage(dlg, WM_SLIDER_POSITION,
                                MakeWParam(SB_ENDSCROLL, static_cast<WORD>(words[1].toInt())),
                                HandleParam(dlg->Slider(CReelcastDlg::kSliderPosition)));
                std::printf("reelcast: step %s\n", qPrintable(words[0]));
                std::fflush(stdout);
            }
        }
    }
    CReelcastDlg* dlg = Dialog();
    int pictures = 0;
    long long sound = 0;
    int paused = 0;
    if (dlg) {
        if (auto* player = dynamic_cast<CMpgStreamPlayer*>(dlg->Player())) {
            pictures = player->PicturesShown();
            sound = player->SoundFramesWritten();
            paused = player->Paused() ? 1 : 0;
        }
        if (!testShotDir_.isEmpty() && dlg->isVisible()) {
            dlg->grab().save(testShotDir_ + QStringLiteral("/reelcast.png"));
            // On a real display also the whole screen: the window's shape and what is under it.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    screen->grabWindow(0).save(testShotDir_ + QStringLiteral("/screen.png"));
        }
    }
    if (!testShotDir_.isEmpty() || !testFile_.isEmpty()) {
        std::printf(
            "reelcast: open=%d sender=%d running=%d pictures=%d sound=%lld paused=%d "
            "head=%d data=%d flag=%d\n",
            dlg && dlg->isVisible() ? 1 : 0, dlg && dlg->IsSender() ? 1 : 0,
            dlg && dlg->Running() ? 1 : 0, pictures, sound, paused,
            dlg ? dlg->HeadPiecesTaken() : 0, dlg ? dlg->DataPiecesTaken() : 0,
            (p.m_Me.flags & kUserFlagMediaBroadcast) ? 1 : 0);
        std::fflush(stdout);
    }
}
