// The voice in the main frame: the own-video pane with its meters, voice packets given to the
// dispatcher reaching the voice window and the course recorder, hostile packet bodies, the
// voice-cast button and the allow-speaking command with what they send to a loopback peer
// standing for the server, the group-talk notices and the volume sliders' mixer. No sound
// card is needed: the devices are fakes.
#include <gtest/gtest.h>

#include <QDockWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameVoicePart.h"
#include "bars/CZControlBarG.h"
#include "bars/FrameBars.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "media/CVocWnd.h"
#include "media/CVoiceSender.h"
#include "media/CVoiceTalkWnd.h"
#include "media/VoiceFormat.h"
#include "net/ClassEventSink.h"
#include "platform/DialogService.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "shell/CommandStates.h"

namespace {

using namespace frametest;

// A mixer with two recording lines (line in, microphone) and one playback line.
class FakeMixer : public MixerBackend {
  public:
    struct State {
        std::mutex lock;
        long capture[2] = {10, 5};
        long playback = 20;
        int selected = -1;
    };
    explicit FakeMixer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    int LineCount(Side side) const override { return side == Side::Capture ? 2 : 1; }
    MixerLineInfo Line(Side side, int index) const override {
        MixerLineInfo info;
        info.hasVolume = true;
        info.minimum = 0;
        info.maximum = side == Side::Capture ? 31 : 100;
        info.name = side == Side::Playback ? "PCM" : index == 0 ? "Line" : "Mic";
        info.isMicrophone = side == Side::Capture && index == 1;
        return info;
    }
    bool GetVolume(Side side, int index, long* value) override {
        std::lock_guard g(state_->lock);
        *value = side == Side::Capture ? state_->capture[index] : state_->playback;
        return true;
    }
    bool SetVolume(Side side, int index, long value) override {
        std::lock_guard g(state_->lock);
        (side == Side::Capture ? state_->capture[index] : state_->playback) = value;
        return true;
    }
    bool SelectCaptureSource(int index) override {
        state_->selected = index;
        return true;
    }
    bool SetPlaybackSwitch(int, bool) override { return true; }
    int WaveOutLine() const override { return 0; }
    std::vector<int> PollDescriptors() override { return {}; }
    void HandleEvents() override {}

  private:
    std::shared_ptr<State> state_;
};

// The class event lines shown.
class EventLines : public ClassEventSink {
  public:
    struct Seen {
        int code;
        Bytes event;
    };
    void ShowClassEvent(int code, const BYTE* event, int len) override {
        seen.push_back({code, Bytes(event, event + len)});
    }
    std::vector<Seen> seen;
};

std::string TagText(DWORD tag) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((tag >> (8 * i)) & 0xFF));
    return s;
}

// A frame with the voice part, its main link connected to a loopback peer standing for the
// server, in a classroom with a teacher and two students.
struct VoiceWorld : frametest::World {
    explicit VoiceWorld(DWORD me = kTeacherId, MixerFactory mixer = {}, int maxChannels = 8,
                        std::function<std::unique_ptr<ISoundCapture>()> microphone = {}) {
        CSysParam& p = SysParam();
        p.m_Me.id = me;
        p.m_Me.role = me == kTeacherId ? kRoleTeacher : kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_Classroom.id = 1;
        p.m_Teacher.id = kTeacherId;
        p.m_nMaxVocChannel = maxChannels;
        p.m_nVoiceCompressStyle = 2;
        p.m_bShowVolumn = 1;
        AddMember(kTeacherId, kRoleTeacher, kUserFlagInClassroom);
        AddMember(kStudentId, kRoleStudent, kUserFlagInClassroom | kUserFlagSpeaking);
        AddMember(kOtherStudentId, kRoleStudent, kUserFlagInClassroom);
        EXPECT_TRUE(ConnectMainLink());
        VoiceDevices devices = FakeDevices(std::move(mixer));
        if (microphone)
            devices.sound.makeCapture = [microphone](const std::string&) { return microphone(); };
        part = MakeFrame<FrameVoicePart>(std::move(devices));
        HookRecorder();
        created = frame->Create();
    }
    // Members here have display names, for the notices that name them.
    static void AddMember(DWORD id, DWORD role, DWORD flags) {
        USER_RECORD r = frametest::Member(id, role, flags);
        std::snprintf(r.displayName, sizeof r.displayName, "member%u", id);
        SysParam().m_UserList.Add(r);
    }
    // The next message the "server" got, without the frame and packet headers.
    std::optional<Bytes> Next(int timeoutMs = 3000) { return mainServer->NextMessage(timeoutMs); }
    // Messages until one starts with word (bounded): the inner words of relays seen before.
    std::optional<Bytes> NextWithWord(DWORD word, std::vector<DWORD>* innerWords = nullptr) {
        for (int i = 0; i < 10; ++i) {
            auto m = Next();
            if (!m) return std::nullopt;
            if (m->size() < 4) continue;
            if (U32At(*m, 0) == word) return m;
            // A relay: relay word, target, sender, inner word.
            if (innerWords && m->size() >= 16) innerWords->push_back(U32At(*m, 12));
        }
        return std::nullopt;
    }

    FrameVoicePart* part = nullptr;
    bool created = false;
};

TEST(FrameVoice, TheOwnVideoPaneHoldsTheSpeakingAndListeningMeters) {
    VoiceWorld w;
    ASSERT_TRUE(w.created);
    QWidget* pane = w.part->OwnVideoPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(w.frame->OwnVideoBar()->isAncestorOf(pane));
    auto* speaking = pane->findChild<CVoiceTalkWnd*>("SpeakingMeter");
    auto* listening = pane->findChild<CVoiceTalkWnd*>("ListeningMeter");
    ASSERT_NE(speaking, nullptr);
    ASSERT_NE(listening, nullptr);
    EXPECT_EQ(speaking->MeterColour(), SysParam().m_crMeterColor1);
    EXPECT_EQ(listening->MeterColour(), SysParam().m_crMeterColor2);
    EXPECT_TRUE(w.part->Voice().IsCreated());
    // No mixer on this machine: the sliders stay absent.
    EXPECT_EQ(w.part->Mixer(), nullptr);
    // A recorded block shows on the speaking meter (the capture thread's call).
    const Bytes body = VoiceBody(1);  // one object: begin and end of the same bytes
    const Bytes block(body.begin() + 4, body.end());
    ASSERT_NE(w.frame->Bars(), nullptr);
    CZControlBarG* ownBar = w.frame->Bars()->OwnVideo();
    const int captionCalls = ownBar->LevelCallCount();
    w.part->OnWaveIn(0, static_cast<UINT>(block.size()), block.data());
    EXPECT_GT(speaking->Level(), 0);
    // ... and on the own-video bar's caption meter.
    EXPECT_EQ(ownBar->LevelCallCount(), captionCalls + 1);
    // Other kinds and short blocks are not voice.
    speaking->SetLevel(0);
    w.part->OnWaveIn(1, static_cast<UINT>(block.size()), block.data());
    w.part->OnWaveIn(0, 10, block.data());
    EXPECT_EQ(speaking->Level(), 0);
}

TEST(FrameVoice, AVoicePacketIsPlayedAndRecordedUnderItsChannelsTag) {
    struct Case {
        int maxChannels;
        const char* tag;
    };
    // A speaker with a playback channel is recorded under that channel's number; one heard
    // through the software mix (no channel) under the plain tag.
    for (const Case c : {Case{8, "VOI1"}, Case{0, "VOIC"}}) {
        VoiceWorld w(kTeacherId, {}, c.maxChannels);
        ASSERT_TRUE(w.created);
        const Bytes body = VoiceBody(2);
        // Not recording: played, nothing written.
        EXPECT_TRUE(w.Dispatch(3, 0, kStudentId, body));
        EXPECT_EQ(w.part->Voice().DecoderCount(), 1) << c.tag;
        if (c.maxChannels > 0) {
            EXPECT_GT(w.part->Voice().GetMaxQueuedBytes(), 0u);
        }
        EXPECT_TRUE(w.Records().empty());
        EXPECT_GT(w.part->ListeningMeter()->Level(), 0);
        // Recording: the body goes to the recorder under the tag, once.
        w.recording = true;
        EXPECT_TRUE(w.Dispatch(3, 0, kStudentId, body));
        const auto records = w.Records();
        ASSERT_EQ(records.size(), 1u) << c.tag;
        EXPECT_EQ(TagText(records[0].tag), c.tag);
        EXPECT_EQ(records[0].body, body);
    }
}

TEST(FrameVoice, HostileVoicePacketsAreNeitherPlayedNorRecorded) {
    VoiceWorld w;
    ASSERT_TRUE(w.created);
    w.recording = true;
    Bytes elevenBlocks = VoiceBody(11);
    Bytes truncated = VoiceBody(3);
    truncated.resize(truncated.size() - 1);
    Bytes wrongSize = VoiceBody(1);
    wrongSize[2] = 0x10;
    Bytes badCodec = VoiceBody(1);
    badCodec[0] = 9;
    Bytes hugeCount = VoiceBody(1);
    hugeCount[1] = 0xFF;
    const std::vector<Bytes> bodies = {{},        {4},       {4, 1, 0xE0}, elevenBlocks,
                                       truncated, wrongSize, badCodec,     hugeCount};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        w.Dispatch(3, 0, kStudentId, bodies[i]);
        EXPECT_EQ(w.part->Voice().DecoderCount(), 0) << "body " << i;
    }
    EXPECT_EQ(w.part->Voice().GetMaxQueuedBytes(), 0u);
    EXPECT_TRUE(w.Records().empty());
    // A good packet after them all is still played.
    w.Dispatch(3, 0, kStudentId, VoiceBody(1));
    EXPECT_EQ(w.part->Voice().DecoderCount(), 1);
}

TEST(FrameVoice, TheVoiceCastButtonStartsAndStopsTheTalkAndTheSpeakingFlag) {
    VoiceWorld w;
    ASSERT_TRUE(w.created);
    SysParam().m_nVocPack = 3;
    w.frame->OnCommand(frame_cmd::kCastVoice);
    EXPECT_TRUE(w.part->Speaking());
    EXPECT_TRUE(w.part->SpeakingMeter()->OwnsTalk());
    EXPECT_EQ(w.part->SpeakingMeter()->Target(), CVoiceTalkWnd::kTargetWholeClass);
    EXPECT_TRUE(w.frame->Commands().IsPressed(frame_cmd::kCastVoice));
    EXPECT_TRUE(SysParam().m_Me.flags & kUserFlagSpeaking);
    EXPECT_TRUE(w.part->Sender().IsRunning());
    EXPECT_EQ(w.part->Sender().BlocksPerPacket(), 3);
    // The class hears that the talk starts (command 9 sub 1 with the codec), then the server
    // gets the speaking flag.
    std::vector<DWORD> inner;
    auto flag = w.NextWithWord(0x01211400, &inner);
    ASSERT_TRUE(flag);
    EXPECT_EQ(*flag, FlagRequest(kUserFlagSpeaking, 1, kTeacherId));
    EXPECT_NE(std::find(inner.begin(), inner.end(), CVoiceTalkWnd::kTalkStartWord), inner.end());

    // A member who joins now is told of the talk.
    USER_RECORD joined{};
    joined.id = kOtherStudentId;
    w.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage,
                             ServerMessageHandler::kEventMemberJoined,
                             reinterpret_cast<LPARAM>(&joined));
    inner.clear();

    w.frame->OnCommand(frame_cmd::kCastVoice);
    EXPECT_FALSE(w.part->Speaking());
    EXPECT_FALSE(w.frame->Commands().IsPressed(frame_cmd::kCastVoice));
    EXPECT_FALSE(SysParam().m_Me.flags & kUserFlagSpeaking);
    EXPECT_FALSE(w.part->Sender().IsRunning());
    flag = w.NextWithWord(0x01211400, &inner);
    ASSERT_TRUE(flag);
    EXPECT_EQ(*flag, FlagRequest(kUserFlagSpeaking, 0, kTeacherId));
    EXPECT_NE(std::find(inner.begin(), inner.end(), CVoiceTalkWnd::kTalkStartWord), inner.end())
        << "the joined member was told";
    EXPECT_NE(std::find(inner.begin(), inner.end(), CVoiceTalkWnd::kTalkStopWord), inner.end());
}

TEST(FrameVoice, TheVoiceCastButtonIsRefusedByTheClassRules) {
    struct Case {
        const char* name;
        DWORD me;
        BOOL speakMode;
        int maxChannels;
        const char* message;
    };
    for (const Case c : {Case{"speak mode off", kOtherStudentId, 0, 8,
                              "Current setting is not free speaking mode!"},
                         Case{"channels full", kOtherStudentId, 1, 1,
                              "There are 1 people in speaking,Please cancel one!"}}) {
        VoiceWorld w(c.me, {}, c.maxChannels);
        ASSERT_TRUE(w.created);
        SysParam().m_bSpeakMode = c.speakMode;
        w.world.dialogs.QueueAnswer(IDOK);
        w.frame->OnCommand(frame_cmd::kCastVoice);
        EXPECT_FALSE(w.part->Speaking()) << c.name;
        EXPECT_FALSE(w.frame->Commands().IsPressed(frame_cmd::kCastVoice)) << c.name;
        const auto boxes = w.world.dialogs.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text.toStdString(), c.message);
        EXPECT_FALSE(w.Next(300)) << c.name << ": nothing sent";
    }
    // Outside a classroom the button is only released.
    VoiceWorld w;
    ASSERT_TRUE(w.created);
    SysParam().m_Me.flags = kUserFlagLoggedIn;
    w.frame->Commands().SetPressed(frame_cmd::kCastVoice, true);
    w.frame->OnCommand(frame_cmd::kCastVoice);
    EXPECT_FALSE(w.part->Speaking());
    EXPECT_FALSE(w.frame->Commands().IsPressed(frame_cmd::kCastVoice));
}

// An assistant without the voice power asks the teacher for it and is told the request went.
TEST(FrameVoice, AnAssistantWithoutTheVoicePowerAsksForItAndIsToldSo) {
    VoiceWorld w(kOtherStudentId);
    ASSERT_TRUE(w.created);
    CSysParam& p = SysParam();
    p.m_Me.role = kRoleAssistant;
    p.m_dwPowers = 0;
    w.world.dialogs.QueueAnswer(IDYES);
    w.world.dialogs.QueueAnswer(IDOK);
    w.frame->OnCommand(frame_cmd::kCastVoice);
    EXPECT_FALSE(w.part->Speaking());
    const auto boxes = w.world.dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "You have no audio cast control power, would you like ask for it?");
    EXPECT_EQ(boxes[1].text,
              "Your request has been sended to the teacher!please wait for the teacher "
              "authonize!");
}

// A microphone that opens and then fails for good.
class DeadMicrophone : public ISoundCapture {
  public:
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Read(std::int16_t*, int) override { return -1; }
    void Close() override { open_ = false; }

  private:
    bool open_ = false;
};

TEST(FrameVoice, AMicrophoneThatFailsIsToldOnceInTheClassEvents) {
    VoiceWorld w(kTeacherId, {}, 8, [] { return std::make_unique<DeadMicrophone>(); });
    ASSERT_TRUE(w.created);
    EventLines lines;
    w.frame->Control().SetEventSink(&lines);
    auto notices = [&] {
        return std::count_if(lines.seen.begin(), lines.seen.end(), [](const auto& e) {
            return e.code == ClassEventSink::kEventClassNotice;
        });
    };
    for (int talk = 0; talk < 2; ++talk) {
        w.frame->OnCommand(frame_cmd::kCastVoice);  // the talk opens the microphone
        ASSERT_TRUE(w.part->Speaking());
        ASSERT_TRUE(qttest::SpinUntil([&] { return notices() >= 1; }, 5000));
        w.frame->OnCommand(frame_cmd::kCastVoice);
        qttest::Settle();
    }
    EXPECT_EQ(notices(), 1);
    const auto it = std::find_if(lines.seen.begin(), lines.seen.end(), [](const auto& e) {
        return e.code == ClassEventSink::kEventClassNotice;
    });
    const std::string text(reinterpret_cast<const char*>(it->event.data()) + 4);
    EXPECT_EQ(text, "The microphone stopped working: your voice is not sent any more.");
    w.frame->Control().SetEventSink(nullptr);
}

TEST(FrameVoice, AllowSpeakingFromTheTeacherStartsTheTalkAndGroupTalkMarksTheListeningMeter) {
    VoiceWorld w(kOtherStudentId);
    ASSERT_TRUE(w.created);
    EventLines lines;
    w.frame->Control().SetEventSink(&lines);
    // Only the teacher's side may allow speaking.
    EXPECT_FALSE(w.Dispatch(13, 1, kStudentId));
    EXPECT_FALSE(w.part->Speaking());
    EXPECT_TRUE(w.Dispatch(13, 1, kTeacherId));
    EXPECT_TRUE(w.part->Speaking());
    EXPECT_TRUE(w.frame->Commands().IsPressed(frame_cmd::kCastVoice));
    EXPECT_TRUE(w.Dispatch(13, 0, kTeacherId));
    EXPECT_FALSE(w.part->Speaking());
    EXPECT_FALSE(w.frame->Commands().IsPressed(frame_cmd::kCastVoice));
    // Each shows its class event for me with the sub-code as flag.
    ASSERT_EQ(lines.seen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines.seen[i].code, 7);
        ASSERT_EQ(lines.seen[i].event.size(), 8u);
        EXPECT_EQ(U32At(lines.seen[i].event, 0), kOtherStudentId);
        EXPECT_EQ(U32At(lines.seen[i].event, 4), i == 0 ? 1u : 0u);
    }
    w.frame->Control().SetEventSink(nullptr);

    CVoiceTalkWnd* listening = w.part->ListeningMeter();
    EXPECT_TRUE(w.Dispatch(9, 1, kStudentId));
    EXPECT_TRUE(listening->IsTalking());
    EXPECT_FALSE(listening->OwnsTalk());
    EXPECT_TRUE(w.Dispatch(9, 0, kStudentId));
    EXPECT_FALSE(listening->IsTalking());
}

TEST(FrameVoice, TheCloseStopsTheTalkTheSenderAndTheVoiceWindow) {
    VoiceWorld w;
    ASSERT_TRUE(w.created);
    w.frame->OnCommand(frame_cmd::kCastVoice);
    ASSERT_TRUE(w.part->Sender().IsRunning());
    // A second start reference (as a second talk would hold) goes too.
    w.part->Sender().Start(nullptr, 0, 0, voice::kDirectTarget, 2);
    w.part->OnClose();
    EXPECT_FALSE(w.part->Speaking());
    EXPECT_FALSE(w.part->Sender().IsRunning());
    EXPECT_FALSE(w.part->Voice().IsCreated());
    // Voice arriving after the close is dropped.
    w.Dispatch(3, 0, kStudentId, VoiceBody(1));
    EXPECT_EQ(w.part->Voice().DecoderCount(), 0);
}

TEST(FrameVoice, TheSlidersDriveTheMixerScaledToTheirRange) {
    auto state = std::make_shared<FakeMixer::State>();
    MixerFactory factory = [state] { return std::make_unique<FakeMixer>(state); };
    VoiceWorld w(kTeacherId, factory);
    ASSERT_TRUE(w.created);
    ASSERT_NE(w.part->Mixer(), nullptr);
    VoicePaneMixer mixer(factory);
    EXPECT_EQ(mixer.FindMicrophoneLine(), 1);
    auto mic = mixer.OpenInputLine(1);
    ASSERT_TRUE(mic->IsLineReady());
    struct Case {
        int pane;
        long hardware;
    };
    for (const Case c : {Case{0, 0}, Case{65535, 31}, Case{32768, 16}, Case{70000, 31}}) {
        EXPECT_TRUE(mic->SetLevel(c.pane));
        EXPECT_EQ(state->capture[1], c.hardware) << c.pane;
    }
    state->capture[1] = 31;
    EXPECT_EQ(mic->GetLevel(), 65535);
    mic->EnableLine();
    EXPECT_EQ(state->selected, 1);
    EXPECT_FALSE(mixer.OpenInputLine(-1)->IsLineReady());
    EXPECT_EQ(mixer.WaveOutLevel(), (20 * 65535 + 50) / 100);
    // No mixer at all: nothing is found and nothing is ready.
    VoicePaneMixer none([] { return nullptr; });
    EXPECT_EQ(none.FindMicrophoneLine(), -1);
    EXPECT_FALSE(none.OpenWaveOut()->IsLineReady());
    EXPECT_EQ(none.WaveOutLevel(), 0);
}

}  // namespace
