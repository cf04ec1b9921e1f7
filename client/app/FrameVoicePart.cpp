#include "app/FrameVoicePart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/FramePrivateVoice.h"
#include "app/PeerCommandDispatcher.h"
#include "bars/CRVideoBar.h"
#include "bars/CZControlBarG.h"
#include "bars/FrameBars.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "media/CInputVolume.h"
#include "media/CVocWnd.h"
#include "media/CVoiceSender.h"
#include "media/CVoiceTalkWnd.h"
#include "media/CWaveBase.h"
#include "media/CWaveOutVolume.h"
#include "media/CWaveRecord.h"
#include "media/HubVoiceTalkHost.h"
#include "media/PeerVoice.h"
#include "media/VoiceFormat.h"
#include "media/VoiceNetSender.h"
#include "net/CNetHub.h"
#include "net/ClassEventSink.h"
#include "net/ServerMessageHandler.h"
#include "panes/CBottomView.h"
#include "platform/DialogService.h"
#include "protocol/ServerMessages.h"
#include "protocol/UserRecord.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"

namespace {

// The voice format the microphone records in (8 kHz, 16-bit, mono).
constexpr DWORD kVoiceWaveFormat = 0x10000000;
constexpr int kWaveBlockMs = 30;
constexpr int kWaveBuffers = 5;
constexpr int kWaveWaitMs = 3000;
constexpr int kPaneLevelMax = 65535;
// The class event of speaking allowed or revoked.
constexpr int kClassEventSpeaking = 7;
constexpr char kMicrophoneFailedText[] =
    "The microphone stopped working: your voice is not sent any more.";

// One mixer line as the panes' sliders see it: levels 0 .. 65535 over the line's own range.
class PaneLine : public PaneVolumeLine {
  public:
    explicit PaneLine(std::unique_ptr<CMixerLineControl> line) : line_(std::move(line)) {}
    bool IsLineReady() override { return line_->IsLineReady() != FALSE; }
    int GetLevel() override {
        const DWORD level = line_->GetLevel();
        if (level == CMixerLineControl::kNotPresent) return 0;
        return ToPane(level);
    }
    bool SetLevel(int level) override {
        if (!IsLineReady()) return false;
        const DWORD low = line_->GetLowestLevel();
        const DWORD high = line_->GetHighestLevel();
        if (low == CMixerLineControl::kNotPresent || high <= low) return false;
        const long long span = static_cast<long long>(high) - low;
        const long long pane = std::clamp(level, 0, kPaneLevelMax);
        line_->SetLevel(
            static_cast<DWORD>(low + (pane * span + kPaneLevelMax / 2) / kPaneLevelMax));
        return true;
    }
    void EnableLine() override { line_->EnableLine(); }
    void DisableLine() override { line_->DisableLine(); }
    void SetChangeCallback(std::function<void(int level)> callback) override {
        if (!callback) {
            line_->SetChangeCallback({}, 0);
            return;
        }
        line_->SetChangeCallback([this, callback = std::move(callback)](
                                     DWORD level, std::uintptr_t) { callback(ToPane(level)); },
                                 0);
    }

  private:
    int ToPane(DWORD level) {
        const DWORD low = line_->GetLowestLevel();
        const DWORD high = line_->GetHighestLevel();
        if (low == CMixerLineControl::kNotPresent || high <= low) return 0;
        const long long span = static_cast<long long>(high) - low;
        const long long v = std::clamp<long long>(static_cast<long long>(level) - low, 0, span);
        return static_cast<int>((v * kPaneLevelMax + span / 2) / span);
    }

    std::unique_ptr<CMixerLineControl> line_;
};

// The record type as stored: the first letter in the lowest byte.
DWORD TagValue(std::string_view tag) {
    DWORD value = 0;
    for (std::size_t i = 0; i < 4 && i < tag.size(); ++i)
        value |= static_cast<DWORD>(static_cast<BYTE>(tag[i])) << (8 * i);
    return value;
}

}  // namespace

VoiceDevices VoiceDevices::Real() {
    return {DefaultSpeechCodecs(), AlsaSoundBackend(), AlsaMixerFactory()};
}

// ---- the sliders' mixer ----

VoicePaneMixer::VoicePaneMixer(MixerFactory factory) : factory_(std::move(factory)) {}

int VoicePaneMixer::FindMicrophoneLine() {
    if (!factory_) return -1;
    std::unique_ptr<MixerBackend> mixer = factory_();
    if (!mixer) return -1;
    int found = -1;
    const int count = mixer->LineCount(MixerBackend::Side::Capture);
    for (int i = 0; i < count; ++i)
        if (mixer->Line(MixerBackend::Side::Capture, i).isMicrophone) found = i;
    return found;
}

std::vector<std::string> VoicePaneMixer::InputLineNames() {
    std::vector<std::string> names;
    std::unique_ptr<MixerBackend> mixer = factory_ ? factory_() : nullptr;
    if (!mixer) return names;
    const int count = mixer->LineCount(MixerBackend::Side::Capture);
    for (int i = 0; i < count; ++i)
        names.push_back(mixer->Line(MixerBackend::Side::Capture, i).name);
    return names;
}

std::unique_ptr<PaneVolumeLine> VoicePaneMixer::OpenInputLine(int index) {
    // A negative index names no line: the control stays inert (not ready).
    const DWORD source = index < 0 ? CInputVolume::kNoMicrophone : static_cast<DWORD>(index);
    return std::make_unique<PaneLine>(std::make_unique<CInputVolume>(source, factory_));
}

std::unique_ptr<PaneVolumeLine> VoicePaneMixer::OpenWaveOut() {
    return std::make_unique<PaneLine>(std::make_unique<CWaveOutVolume>(factory_));
}

int VoicePaneMixer::WaveOutLevel() {
    PaneLine line(std::make_unique<CWaveOutVolume>(factory_));
    return line.IsLineReady() ? line.GetLevel() : 0;
}

// ---- the part ----

FrameVoicePart::FrameVoicePart(CMainFrame& frame, VoiceDevices devices)
    : frame_(frame), devices_(std::move(devices)) {
    CSysParam& p = frame_.Context().param;
    CNetHub& hub = frame_.Context().hub;
    voc_ = std::make_unique<CVocWnd>(devices_.codecs, devices_.sound);
    CVocWnd* voc = voc_.get();
    sender_ = std::make_unique<CVoiceSender>([voc](int codec, const BYTE* pcm, int len, BYTE* out) {
        return voc->Encode(codec, pcm, len, out);
    });
    sender_->SetRecordTap([this](std::string_view tag, std::span<const BYTE> body) {
        Record(std::span<const char>(tag.data(), tag.size()), body);
    });
    net_ = std::make_unique<VoiceNetSender>(hub);
    wave_ = std::make_unique<CWaveRecord>(devices_.sound);
    HubVoiceTalkHost::Services services;
    services.voiceCodec = [&p] { return p.m_nVoiceCompressStyle; };
    services.openMicrophone = [this, &p] {
        const DWORD device = p.m_nWaveRecordDevice > 0
                                 ? static_cast<DWORD>(p.m_nWaveRecordDevice - 1)
                                 : CWaveRecord::kWaveMapper;
        wave_->WaveInBegin(
            [this](UINT kind, UINT len, const BYTE* data) { OnWaveIn(kind, len, data); },
            kVoiceWaveFormat, device, p.m_bDSV, kWaveBlockMs, kWaveBuffers, kWaveWaitMs);
    };
    services.closeMicrophone = [this] { wave_->WaveInStop(); };
    talkHost_ =
        std::make_unique<HubVoiceTalkHost>(hub, p.m_UserList, *sender_, *net_, std::move(services));

    // The voice half of the private talks, for the forum view (made after this part).
    FramePrivateVoice::Services privateServices;
    privateServices.voiceCodec = [&p] { return p.m_nVoiceCompressStyle; };
    privateServices.openMicrophone = [this] { talkHost_->OpenMicrophone(); };
    privateServices.closeMicrophone = [this] { wave_->WaveInStop(); };
    privateServices.classTalkTarget = [this]() -> std::optional<DWORD> {
        const CVoiceTalkWnd* m = speaking_.load();
        if (!m || !m->OwnsTalk() || m->Mode() != CVoiceTalkWnd::kModeGroup) return std::nullopt;
        return m->Target();
    };
    private_ =
        std::make_shared<FramePrivateVoice>(hub, *sender_, *net_, std::move(privateServices));
    meterHost_ = std::make_unique<PrivateAwareTalkHost>(*talkHost_, *private_);
    frame_.SetPrivateVoice(private_);

    // The pacing of a course playback by the voice still queued (asked on the playback
    // thread): only while the voice window exists.
    frame_.SetVoiceQueueHooks(
        [this]() -> int {
            std::shared_lock played(playLock_);
            if (!playing_) return 0;
            return static_cast<int>(std::min<DWORD>(voc_->GetMaxPlaybackFill(), INT_MAX));
        },
        [this] {
            std::shared_lock played(playLock_);
            if (playing_) voc_->ResetChannels();
        });

    // Registered before the frame is made, so that no command finds its handler changing.
    PeerCommandDispatcher& d = frame_.Dispatcher();
    d.SetHandler(kPeerVoice, [this](const PeerCommand& c) { OnPeerVoice(c); });
    d.SetHandler(kPeerGroupTalk, [this](const PeerCommand& c) { OnGroupTalk(c.subCode); });
    d.SetHandler(kPeerAllowSpeaking, [this](const PeerCommand& c) { OnAllowSpeaking(c.subCode); });
}

FrameVoicePart::~FrameVoicePart() {
    OnClose();
    // Waits for a playback thread inside the hook.
    frame_.SetVoiceQueueHooks({}, {});
    if (frame_.PrivateVoice() == private_) frame_.SetPrivateVoice(nullptr);
    // The meters outlive this part (the frame owns them): they must not reach the talk host.
    if (CVoiceTalkWnd* m = speaking_.load()) m->SetHost(nullptr);
    if (CVoiceTalkWnd* m = listening_.load()) m->SetHost(nullptr);
}

void FrameVoicePart::OnCreate() {
    CSysParam& p = frame_.Context().param;
    reportHeard_ = frame_.Watched();
    VocWndSettings settings;
    settings.maxChannels = p.m_nMaxVocChannel;
    settings.playDevice = p.m_nWavePlayDevice;
    settings.jitterDepth = p.m_nVocPlayTempPack;
    if (p.m_nVocPlayBuf > 0) settings.bufferBlocks = p.m_nVocPlayBuf;
    {
        std::unique_lock whole(playLock_);
        voc_->Create(settings);
        voc_->SetHardwareMix(TRUE);
        playing_ = true;
    }
    sender_->SetBlocksPerPacket(p.m_nVocPack);
    net_->SetMediaByUdp(p.m_Me.sendProtocol != 0);
    showVolume_.store(p.m_bShowVolumn != 0);

    // The own-video pane: the camera's place, and the speaking and listening meters beside it.
    pane_ = new QWidget();
    pane_->setObjectName("AVView");
    auto* row = new QHBoxLayout(pane_);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    auto* camera = new QLabel(LangQString("My Video"), pane_);
    camera->setObjectName("CameraView");
    camera->setAlignment(Qt::AlignCenter);
    camera->setAutoFillBackground(true);
    QPalette palette = camera->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    camera->setPalette(palette);
    row->addWidget(camera, 1);
    auto* speaking = new CVoiceTalkWnd(meterHost_.get(), pane_);
    speaking->setObjectName("SpeakingMeter");
    speaking->SetMeterColour(p.m_crMeterColor1);
    speaking->setToolTip(LangQString("Speaking"));
    speaking->setFixedWidth(10);
    auto* listening = new CVoiceTalkWnd(nullptr, pane_);
    listening->setObjectName("ListeningMeter");
    listening->SetMeterColour(p.m_crMeterColor2);
    listening->setToolTip(LangQString("Listening"));
    listening->setFixedWidth(10);
    row->addWidget(speaking);
    row->addWidget(listening);
    speaking_ = speaking;
    listening_ = listening;
    frame_.SetOwnVideoPane(pane_);
    if (FrameBars* bars = frame_.Bars()) {
        bars_ = bars;
        ownBar_ = bars->OwnVideo();
    }

    // The volume sliders drive the sound card's mixer; without one they stay absent.
    if (devices_.mixer) {
        if (std::unique_ptr<MixerBackend> probe = devices_.mixer()) {
            probe.reset();
            mixer_ = std::make_unique<VoicePaneMixer>(devices_.mixer);
            if (frame_.BottomView()) frame_.BottomView()->SetMixer(mixer_.get());
        }
    }

    // The event sounds get their own output on the configured play device.
    if (devices_.sound.makeOutput) {
        sounds_ = std::make_unique<EventSoundPlayer>(
            [make = devices_.sound.makeOutput,
             device = AlsaPlaybackDeviceName(p.m_nWavePlayDevice)] { return make(device); });
        p.SetSoundPlayer([player = sounds_.get()](const std::string& path, bool repeat) {
            if (path.empty())
                player->Stop();
            else
                player->Play(path, repeat);
        });
    }

    ClassSeams& seams = frame_.Control().Seams();
    seams.voiceCastCommand = [this] { OnVoiceCast(); };
    seams.stopVoiceTalk = [this] { StopVoiceTalk(); };
    seams.voiceTalkRunning = [this] { return Speaking(); };
    seams.voiceTalkHost = [this]() -> VoiceTalkHost* { return meterHost_.get(); };
    seams.auditionMeters = [this](CVoiceTalkWnd* own, CVoiceTalkWnd* other, DWORD partner) {
        std::lock_guard<std::mutex> guard(auditionLock_);
        auditionOwn_ = own;
        auditionOther_ = other;
        auditionPartner_ = partner;
    };
}

bool FrameVoicePart::OnCommand(int id) {
    if (id != frame_cmd::kCastVoice) return false;
    OnVoiceCast();
    return true;
}

void FrameVoicePart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    const WORD code = static_cast<WORD>(wParam & 0xFFFF);
    if (code != ServerMessageHandler::kEventMemberJoined || !lParam) return;
    // A member who comes in while I talk to the class hears me too.
    if (CVoiceTalkWnd* m = speaking_.load())
        m->AddTalkMember(reinterpret_cast<const USER_RECORD*>(lParam)->id);
}

void FrameVoicePart::OnClose() {
    if (sounds_) {
        frame_.Context().param.SetSoundPlayer(nullptr);
        sounds_.reset();
    }
    // The private talks end first, so that the class talk's end closes the microphone.
    if (private_) private_->Detach();
    if (CVoiceTalkWnd* m = speaking_.load()) m->StopTalk();
    // The capture thread ends here, before the bars it draws on go.
    if (wave_) wave_->WaveInStop();
    // Every start reference goes, so the send thread ends.
    if (sender_) {
        for (int i = sender_->StartReferences(); i > 0 && sender_->IsRunning(); --i)
            sender_->Stop();
    }
    std::unique_lock whole(playLock_);
    playing_ = false;
    if (voc_) voc_->Destroy();
}

bool FrameVoicePart::Speaking() const {
    const CVoiceTalkWnd* m = speaking_.load();
    return m && m->OwnsTalk();
}

int FrameVoicePart::OtherSpeakers() const {
    const CSysParam& p = frame_.Context().param;
    int speaking = 0;
    auto lock = p.m_UserList.Lock();
    for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
        const USER_RECORD* u = p.m_UserList.GetAt(i);
        if (u && u->id != p.m_Me.id && (u->flags & kUserFlagSpeaking)) ++speaking;
    }
    return speaking;
}

void FrameVoicePart::SetSpeaking(bool speaking) {
    CSysParam& p = frame_.Context().param;
    if (speaking)
        p.m_Me.flags |= kUserFlagSpeaking;
    else
        p.m_Me.flags &= ~kUserFlagSpeaking;
    frame_.Commands().SetPressed(frame_cmd::kCastVoice, speaking);
}

void FrameVoicePart::OnVoiceCast() {
    CSysParam& p = frame_.Context().param;
    CommandStates& states = frame_.Commands();
    CVoiceTalkWnd* meter = speaking_.load();
    if (!meter || !(p.m_Me.flags & kUserFlagInClassroom)) {
        states.SetPressed(frame_cmd::kCastVoice, false);
        return;
    }
    const bool teacherPresent = p.m_Teacher.id != 0;
    const bool inCharge = (p.m_Me.flags & kUserFlagInCharge) != 0;
    auto tell = [this](const std::string& text) {
        DialogService::Current().MessageBox(&frame_, QString::fromStdString(text),
                                            LangQString("Information"), MB_OK | MB_ICONINFORMATION);
    };
    if ((teacherPresent || p.m_Assistant.id != 0) && !p.m_bSpeakMode && !p.IsTeacherSide() &&
        !inCharge) {
        tell(LangString("Current setting is not free speaking mode!"));
        states.SetPressed(frame_cmd::kCastVoice, Speaking());
        return;
    }
    if (!Speaking()) {
        if (p.m_Me.role == kRoleAssistant && teacherPresent && !(p.m_dwPowers & kPowerVoice)) {
            if (LangMessageBox(&frame_,
                               "You have no audio cast control power, would you like ask for it?",
                               "Information", MB_YESNO | MB_ICONQUESTION) == IDYES) {
                frame_.Control().RequestPower(kPowerVoice);
                LangMessageBox(&frame_,
                               "Your request has been sended to the teacher!please wait for the "
                               "teacher authonize!",
                               "Information", MB_OK | MB_ICONINFORMATION);
            }
            states.SetPressed(frame_cmd::kCastVoice, false);
            return;
        }
        if (const auto& partner = frame_.Control().Seams().auditionPartner;
            partner && partner() != 0) {
            tell(LangString("You are audition a student, can not broadcast your voice now!"));
            states.SetPressed(frame_cmd::kCastVoice, false);
            return;
        }
        if (OtherSpeakers() >= p.m_nMaxVocChannel) {
            // The limit is what the user can act on, not how many happen to speak.
            tell(LangSprintf("There are %d people in speaking,Please cancel one!",
                             p.m_nMaxVocChannel));
            states.SetPressed(frame_cmd::kCastVoice, false);
            return;
        }
        // My talk to the class ends my private talks.
        if (const auto& close = frame_.Control().Seams().closePrivateTabs) close();
        sender_->SetBlocksPerPacket(p.m_nVocPack);
        meter->StartGroupTalk({}, TRUE);
    } else {
        meter->StopTalk();
    }
    const bool speaking = meter->OwnsTalk();
    SetSpeaking(speaking);
    frame_.Context().hub.SetUserFlag(p.m_Me.id, kUserFlagSpeaking, speaking ? TRUE : FALSE);
}

void FrameVoicePart::StopVoiceTalk() {
    if (CVoiceTalkWnd* m = speaking_.load()) m->StopTalk();
    SetSpeaking(false);
}

// Command 9 (interface thread): another member starts or ends his talk to the class.
void FrameVoicePart::OnGroupTalk(BYTE subCode) {
    CVoiceTalkWnd* m = listening_.load();
    if (!m) return;
    if (subCode == 1) {
        // A class talk begins: the private talks end.
        if (const auto& close = frame_.Control().Seams().closePrivateTabs) close();
        m->SetActive();
    } else {
        m->ResetLevel();
    }
}

// Command 13 (interface thread, from the teacher's side only): speaking allowed or revoked.
void FrameVoicePart::OnAllowSpeaking(BYTE subCode) {
    CSysParam& p = frame_.Context().param;
    CVoiceTalkWnd* meter = speaking_.load();
    if (!meter) return;
    if (subCode == 1) {
        sender_->SetBlocksPerPacket(p.m_nVocPack);
        meter->StartGroupTalk({}, TRUE);
        SetSpeaking(meter->OwnsTalk());
        // The hand that asked for the word goes down.
        if (p.m_Me.flags & kUserFlagHandUp) frame_.Control().OnHandUp();
        if (p.m_Sounds[kSoundStartVoiceCast].play) p.PlayEventSound(kSoundStartVoiceCast, FALSE);
    } else {
        meter->StopTalk();
        SetSpeaking(false);
    }
    // The status bar tells the student that he speaks (when he keeps the bar).
    if (const auto& bar = frame_.Control().Seams().showStatusBar) bar(subCode == 1);
    // The class event line: speaking allowed (flag 1) or revoked (0) for me.
    if (ClassEventSink* sink = frame_.Control().EventSink()) {
        ByteWriter out;
        out.WriteU32(p.m_Me.id);
        out.WriteU32(subCode);
        sink->ShowClassEvent(kClassEventSpeaking, out.Bytes().data(),
                             static_cast<int>(out.Bytes().size()));
    }
}

// Socket thread: the sender's voice is played unless a private talk with another member is in
// front (the forum's front partner, kept atomic for this thread); what was played goes to an open
// course recording.
void FrameVoicePart::OnPeerVoice(const PeerCommand& c) {
    const CSysParam& p = frame_.Context().param;
    DWORD flags = 0;
    {
        auto lock = p.m_UserList.Lock();
        if (const USER_RECORD* u = p.m_UserList.FindUser(c.sender)) flags = u->flags;
    }
    // A partner's private tab shows that he speaks, whether or not he is heard now.
    frame_.Control().Seams().markPrivateUnread(c.sender);
    if (!PeerVoiceAllowed(private_->FrontPartner(), c.sender, flags)) return;
    if (!c.body || c.length <= 0) return;
    std::shared_lock played(playLock_);
    if (!playing_) return;
    const VoiceRecordTap tap = [this](std::string_view tag, std::span<const BYTE> body) {
        Record(std::span<const char>(tag.data(), tag.size()), body);
    };
    const PeerVoiceResult result =
        PlayPeerVoice(*voc_, c.sender, c.subCode,
                      std::span<const BYTE>(c.body, static_cast<std::size_t>(c.length)), tap);
    if (result.blocksDecoded <= 0) return;
    if (reportHeard_) {
        // For whoever follows the program: the first voice heard from each member.
        std::lock_guard<std::mutex> guard(auditionLock_);
        if (heard_.insert(c.sender).second)
            frame_.Report(QStringLiteral("voice: heard %1").arg(c.sender));
    }
    // The remote videos keep pace with the voice still queued (bytes × 30 / 480 ms).
    frame_.VideoPlayTime(
        static_cast<int>(std::min<DWORD>(voc_->GetMaxPlaybackFill(), INT_MAX / 30) * 30 / 480));
    {
        std::lock_guard<std::mutex> guard(auditionLock_);
        if (auditionOther_ && c.sender == auditionPartner_) auditionOther_->SetLevel(result.level);
    }
    if (!showVolume_.load()) return;
    if (CVoiceTalkWnd* m = listening_.load()) m->SetLevel(result.level);
    if (FrameBars* bars = bars_.load())
        if (CRVideoBar* bar = bars->BarOfUser(c.sender)) bar->DrawLevel(result.level);
}

// Capture thread: the block goes to the sender and its level to the speaking meter.
void FrameVoicePart::OnWaveIn(UINT kind, UINT length, const BYTE* data) {
    if (kind == CWaveRecord::kDeviceFailed) {
        // The capture thread's last call: told in the class events, once for the run.
        if (microphoneFailureTold_.exchange(true)) return;
        QMetaObject::invokeMethod(
            &frame_,
            [this] {
                ClassEventSink* sink = frame_.Control().EventSink();
                if (!sink) return;
                const std::vector<BYTE> event = server_msg::MakeNoticeEvent(
                    frame_.Context().param.m_Me.id, LangString(kMicrophoneFailedText));
                sink->ShowClassEvent(ClassEventSink::kEventClassNotice, event.data(),
                                     static_cast<int>(event.size()));
            },
            Qt::QueuedConnection);
        return;
    }
    if (kind != 0 || !data || length < static_cast<UINT>(voice::kBlockBytes)) return;
    sender_->PutPCM(data);
    const short level = CWaveBase::CalcVolume(data, static_cast<int>(length), 16);
    {
        // While the audition dialog shows, its meter takes the microphone's level.
        std::lock_guard<std::mutex> guard(auditionLock_);
        if (auditionOwn_) {
            auditionOwn_->SetLevel(level);
            return;
        }
    }
    if (CVoiceTalkWnd* m = speaking_.load()) m->SetLevel(level);
    if (CZControlBarG* bar = ownBar_.load()) bar->DrawLevel(level);
}

void FrameVoicePart::Record(std::span<const char> tag, std::span<const BYTE> body) {
    if (!frame_.Recording()) return;
    frame_.WriteRecord(TagValue(std::string_view(tag.data(), tag.size())), body.data(),
                       static_cast<int>(body.size()));
}
