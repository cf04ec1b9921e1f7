#include "full_frame_fixture.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

#include "app/CSelectClassDlg.h"
#include "app/FrameCastingPart.h"
#include "app/FrameControlPart.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameFilesPart.h"
#include "app/FramePrintPart.h"
#include "app/FrameQuizPart.h"
#include "app/FrameReelcastPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameSeatPart.h"
#include "app/FrameSettingsPart.h"
#include "app/FrameToolsPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameVoicePart.h"
#include "app/FrameWhiteboardPart.h"
#include "courseware/BrowserControl.h"
#include "media/MixerBackend.h"
#include "media/SpeechCodec.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "qt_spin.h"

namespace fullframe {

namespace {

class CountingBrowser : public BrowserControl {
  public:
    explicit CountingBrowser(std::shared_ptr<BrowserCalls> calls) : calls_(std::move(calls)) {}
    QWidget* Widget() override { return nullptr; }
    void SetEvents(Events events) override { events_ = std::move(events); }
    void Stop() override { ++calls_->stop; }
    // Every page loads at once, as a real browser reports it.
    void Navigate(const QString& url, const QString& target) override {
        calls_->navigations.push_back(url.toStdString());
        if (events_.beforeNavigate) events_.beforeNavigate(url, target);
        if (events_.navigateComplete) events_.navigateComplete(url);
    }
    void GoBack() override { ++calls_->back; }
    void GoForward() override { ++calls_->forward; }
    void Refresh() override { ++calls_->refresh; }
    QString LocationUrl() const override { return QString(); }

  private:
    std::shared_ptr<BrowserCalls> calls_;
    Events events_;
};

// An output that takes nothing: no sound card is needed.
class SilentOutput : public ISoundOutput {
  public:
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t*, int count) override { return count; }
    void Close() override { open_ = false; }

  private:
    bool open_ = false;
};

// A sound card with many recording lines, the last a microphone, and one playback line; it
// remembers the recording source chosen last.
class ManyLineMixer : public MixerBackend {
  public:
    explicit ManyLineMixer(std::shared_ptr<std::atomic<int>> selected)
        : selected_(std::move(selected)) {}
    int LineCount(Side side) const override { return side == Side::Capture ? kLines : 1; }
    MixerLineInfo Line(Side side, int index) const override {
        MixerLineInfo info;
        info.hasVolume = true;
        info.minimum = 0;
        info.maximum = 100;
        info.name = side == Side::Playback ? "PCM" : "Line " + std::to_string(index + 1);
        info.isMicrophone = side == Side::Capture && index == kLines - 1;
        return info;
    }
    bool GetVolume(Side, int, long* value) override {
        *value = 50;
        return true;
    }
    bool SetVolume(Side, int, long) override { return true; }
    bool SelectCaptureSource(int index) override {
        *selected_ = index;
        return true;
    }
    bool SetPlaybackSwitch(int, bool) override { return true; }
    int WaveOutLine() const override { return 0; }
    std::vector<int> PollDescriptors() override { return {}; }
    void HandleEvents() override {}

    static constexpr int kLines = 30;

  private:
    std::shared_ptr<std::atomic<int>> selected_;
};

VoiceDevices Devices(std::shared_ptr<std::atomic<int>> selected,
                     std::shared_ptr<std::atomic<bool>> hasMixer) {
    VoiceDevices d;
    d.codecs = DefaultSpeechCodecs();
    d.sound.makeOutput = [](const std::string&) { return std::make_unique<SilentOutput>(); };
    d.sound.makeCapture = [](const std::string&) -> std::unique_ptr<ISoundCapture> {
        return nullptr;
    };
    d.mixer = [selected, hasMixer]() -> std::unique_ptr<MixerBackend> {
        if (!hasMixer->load()) return nullptr;
        return std::make_unique<ManyLineMixer>(selected);
    };
    return d;
}

void Named(DWORD id, DWORD role, const char* name) {
    USER_RECORD r = frametest::Member(id, role, role == kRoleTeacher ? kUserFlagInCharge : 0);
    std::snprintf(r.loginName, sizeof r.loginName, "%s", name);
    std::snprintf(r.displayName, sizeof r.displayName, "%s", name);
    SysParam().m_UserList.Add(r);
}

}  // namespace

FullFrame::FullFrame(DWORD myId, DWORD myRole) {
    CSysParam& p = SysParam();
    p.m_szReceiveDir = (home.Path() / "received").string();
    p.m_Me.id = myId;
    p.m_Me.role = myRole;
    p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom | kUserFlagRecordAllowed |
                   (myRole == kRoleTeacher ? kUserFlagInCharge : 0);
    const char* me = myId == kTeacherId ? "Teacher" : myId == kStudentId ? "Stu" : "Ann";
    std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", me);
    std::snprintf(p.m_Me.displayName, sizeof p.m_Me.displayName, "%s", me);
    p.m_Classroom.id = 1;
    p.m_Teacher.id = kTeacherId;
    Named(kTeacherId, kRoleTeacher, "Teacher");
    Named(kStudentId, kRoleStudent, "Stu");
    Named(kOtherStudentId, kRoleStudent, "Ann");
    if (!ConnectMainLink()) return;
    NewFrame();
    whiteboard = AddPart<FrameWhiteboardPart>();
    voice = AddPart<FrameVoicePart>(Devices(micLine, hasMixer));
    video = AddPart<FrameVideoPart>();
    discussion = AddPart<FrameDiscussionPart>();
    files = AddPart<FrameFilesPart>();
    course = AddPart<FrameCoursePart>(std::make_unique<CountingBrowser>(browser));
    seat = AddPart<FrameSeatPart>();
    {
        ScreenDevices screen;
        screen.selectProgram = [picks = programPicks](QWidget*, X11Desktop*) -> DesktopWindow {
            ++*picks;
            return 0;
        };
        screenPart = AddPart<FrameScreenPart>(std::move(screen));
    }
    AddPart<FrameToolsPart>();
    quiz = AddPart<FrameQuizPart>();
    casting = AddPart<FrameCastingPart>();
    {
        SoundBackend silent;
        silent.makeOutput = [](const std::string&) { return std::make_unique<SilentOutput>(); };
        reelcast = AddPart<FrameReelcastPart>(std::move(silent));
    }
    print = AddPart<FramePrintPart>();
    AddPart<FrameSettingsPart>();
    AddPart<FrameControlPart>();
    frame->SetProgramStarter([this](const QString& program, const QStringList& args) {
        started.push_back((program + ' ' + args.join(' ')).toStdString());
        return true;
    });
    created = frame->Create();
    if (!created) return;
    PutAwayClassroomSelection();
}

FullFrame::~FullFrame() {
    // Windows the commands opened go before the frame.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != frame.get() && w->isVisible()) w->hide();
}

CMemberListCtrl* FullFrame::List() const {
    return frame->SeatView()->MemberList();
}

void FullFrame::Select(const std::vector<DWORD>& ids) {
    CMemberListCtrl* list = List();
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row) {
        const USER_RECORD* r = list->RecordAt(row);
        for (DWORD id : ids)
            if (r && r->id == id) list->item(row)->setSelected(true);
    }
}

std::vector<Bytes> FullFrame::Drain(int waitMs, int maxMs) {
    std::vector<Bytes> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (std::chrono::steady_clock::now() < end) {
        qttest::Settle(5);
        std::optional<Bytes> m = mainServer->NextMessage(waitMs);
        if (!m) return got;
        got.push_back(std::move(*m));
    }
    return got;
}

void FullFrame::Post(int id) {
    PostMessage(frame.get(), WM_COMMAND, static_cast<WPARAM>(id), 0);
    qttest::Settle();
}

DWORD InnerWord(const Bytes& message) {
    // Relay word, target, sender, then the inner word.
    return message.size() >= 16 ? frametest::U32At(message, 12) : 0;
}

}  // namespace fullframe
