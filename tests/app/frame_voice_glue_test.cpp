// The voice part's glue to the other parts of the frame: a private talk opened in the forum
// sends my voice to that member alone (datagrams on loopback UDP sockets standing for the
// members and the server), the tab in front chooses whom the voice goes to and whose voice is
// heard, and the course player's voice pacing reaches the voice window. No sound card: the
// devices are fakes.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FramePrivateVoice.h"
#include "app/FrameVoicePart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteOrder.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "courseware/BrowserControl.h"
#include "discussion/CForumView.h"
#include "discussion/CPrivateTalkDlg.h"
#include "frame_world_fixture.h"
#include "media/CVocWnd.h"
#include "media/CVoiceSender.h"
#include "media/PeerVoice.h"
#include "media/VoiceFormat.h"
#include "platform/AppPaths.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "recording/CourseReplaySink.h"
#include "server_messages_fixture.h"
#include "shell/CommandStates.h"
#include "tcp_peer_fixture.h"
#include "temp_dir_fixture.h"
#include "udp_ear_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

using frametest::FakeDevices;
using frametest::kCopyCodec;
using frametest::kOtherStudentId;
using frametest::kStudentId;
using frametest::kTeacherId;
using frametest::VoiceBody;
constexpr DWORD kNone = FramePrivateVoice::kNoPartner;

// A member's or the server's UDP endpoint, listening for voice.
class UdpEar : public frametest::UdpEar {
  public:
    // Whether a voice message arrives in time; its relay target (kDirectTarget: straight).
    bool Hears(DWORD* target = nullptr, int timeoutMs = 3000) {
        return frametest::UdpEar::Hears(
            [target](const Bytes& b) {
                // The transport's own header, then the voice message: straight (the voice word
                // and my id) or relayed by the server (relay word, target, my id, voice word).
                // The keep-alives and probes of the socket are not voice.
                for (std::size_t at = 0; at + 8 <= b.size(); ++at) {
                    if (GetU32(b.data() + at) != 0x01140300u) continue;
                    const bool relayed = at >= 12 && GetU32(b.data() + at - 12) == 0x01230000u;
                    if (target)
                        *target = relayed ? GetU32(b.data() + at - 8) : voice::kDirectTarget;
                    return true;
                }
                return false;
            },
            timeoutMs);
    }
    void Drain() {
        // What is under way, within a bound: a voice that never stops still ends the wait.
        for (int i = 0; i < 100 && Hears(nullptr, 200); ++i) {
        }
    }
};

// A frame with the voice and discussion parts (and the course part when asked), its main
// link and UDP socket on loopback, in a classroom of a teacher (me) and two students whose
// UDP addresses are loopback sockets.
struct GlueWorld {
    explicit GlueWorld(bool withCourse = false) {
        CSysParam& p = SysParam();
        p.m_szProgramDir = AppPaths::ProgramDataDir().string() + "/";
        p.m_szCurSkin = "Normal";
        p.m_Me.id = kTeacherId;
        p.m_Me.role = kRoleTeacher;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        std::snprintf(p.m_Me.displayName, sizeof p.m_Me.displayName, "teacher");
        p.m_Classroom.id = 1;
        p.m_Teacher.id = kTeacherId;
        p.m_nMaxVocChannel = 8;
        p.m_nVoiceCompressStyle = kCopyCodec;
        p.m_nVocPack = 1;
        AddMember(kTeacherId, kRoleTeacher, 0);
        AddMember(kStudentId, kRoleStudent, studentEar.NetPort());
        AddMember(kOtherStudentId, kRoleStudent, otherEar.NetPort());
        HubSession s;
        s.myId = kTeacherId;
        s.loggedIn = true;
        s.serverIp = htonl(0x7F000001);
        s.serverTcpPort = server.netPort();
        s.serverUdpPort = serverEar.NetPort();
        world.hub.SetSession(s);
        world.hub.Udp().SetBindIP("127.0.0.1");
        udpCreated = world.hub.Udp().Create(&CNetHub::OnUdpReceive, &CNetHub::OnUdpTest, 0, nullptr,
                                            0, "", 0, "", "", 1);
        EXPECT_TRUE(world.hub.MainLink().Create(&CNetHub::OnSocketReceive, s.serverIp,
                                                s.serverTcpPort, 0, 0, 0, "", "", 1));
        peer = server.Accept();
        screen.geometry = QRect(0, 0, 1024, 768);
        screen.workArea = QRect(0, 0, 1024, 738);
        frame = std::make_unique<CMainFrame>(context, screen);
        auto v = std::make_unique<FrameVoicePart>(*frame, FakeDevices());
        voice = v.get();
        frame->AddPart(std::move(v));
        auto d = std::make_unique<FrameDiscussionPart>(*frame);
        discussion = d.get();
        frame->AddPart(std::move(d));
        if (withCourse) {
            auto c = std::make_unique<FrameCoursePart>(*frame,
                                                       std::make_unique<frametest::NullBrowser>());
            course = c.get();
            frame->AddPart(std::move(c));
        }
        created = frame->Create();
    }
    ~GlueWorld() {
        frame.reset();
        world.hub.Udp().Close();
        world.hub.MainLink().Close();
        g_bNetStopped = false;
    }
    static void AddMember(DWORD id, DWORD role, UINT netPort) {
        USER_RECORD r{};
        r.id = id;
        r.role = role;
        r.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        r.publicAddress = htonl(0x7F000001);
        r.publicPort = netPort;
        std::snprintf(r.displayName, sizeof r.displayName, "member%u", id);
        SysParam().m_UserList.Add(r);
    }
    // One recorded block from the microphone.
    void Speak() {
        const Bytes body = VoiceBody(1);
        voice->OnWaveIn(0, static_cast<UINT>(body.size() - 4), body.data() + 4);
    }
    bool Dispatch(BYTE command, BYTE subCode, DWORD sender, const Bytes& body) {
        PeerCommand c;
        c.command = command;
        c.subCode = subCode;
        c.sender = sender;
        c.body = body.data();
        c.length = static_cast<int>(body.size());
        return frame->Dispatcher().Dispatch(c, PeerPath::ServerRelay());
    }
    CForumView& Forum() { return *discussion->Forum(); }
    FramePrivateVoice& Private() { return voice->PrivateVoice(); }
    void ShowTabOf(DWORD member) {
        for (int i = 0; i < Forum().PrivatePaneCount(); ++i)
            if (Forum().PrivatePane(i)->PeerId() == member)
                Forum().SelectPane(CForumView::kFirstPrivatePane + i);
    }

    testfs::TempDir home;
    testfs::ScopedEnv config{"XDG_CONFIG_HOME", home.Path().string()};
    testfs::ScopedEnv data{"XDG_DATA_HOME", (home.Path() / "data").string()};
    srvmsgtest::ClientWorld world;
    ClientContext context{SysParam(), world.hub, world.handler};
    testpeer::LoopbackListener server;
    testpeer::RawConnection peer;
    UdpEar studentEar;
    UdpEar otherEar;
    UdpEar serverEar;
    FrameScreen screen;
    std::unique_ptr<CMainFrame> frame;
    FrameVoicePart* voice = nullptr;
    FrameDiscussionPart* discussion = nullptr;
    FrameCoursePart* course = nullptr;
    bool udpCreated = false;
    bool created = false;
};

TEST(FrameVoiceGlue, APrivateTalkOpenedInTheForumSendsMyVoiceToThatMemberAlone) {
    GlueWorld w;
    ASSERT_TRUE(w.created);
    ASSERT_TRUE(w.udpCreated);
    ASSERT_NE(w.frame->PrivateVoice(), nullptr);
    EXPECT_EQ(w.frame->PrivateVoice().get(), &w.Private());
    EXPECT_FALSE(w.voice->Sender().IsRunning());

    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, true, false));
    EXPECT_TRUE(w.Private().HasTalk(kStudentId));
    EXPECT_EQ(w.Private().Receiver(), kStudentId);
    EXPECT_EQ(w.Private().FrontPartner(), kStudentId);
    EXPECT_TRUE(w.voice->Sender().IsRunning());
    w.Speak();
    DWORD target = 0;
    ASSERT_TRUE(w.studentEar.Hears(&target));
    EXPECT_EQ(target, voice::kDirectTarget);
    EXPECT_FALSE(w.otherEar.Hears(nullptr, 300));
    EXPECT_FALSE(w.serverEar.Hears(nullptr, 300));

    // Closing the tab ends the talk: the sender stops and nothing more reaches him.
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, false));
    EXPECT_FALSE(w.Private().HasTalk(kStudentId));
    EXPECT_FALSE(w.voice->Sender().IsRunning());
    EXPECT_EQ(w.Private().FrontPartner(), kNone);
    w.studentEar.Drain();
    w.Speak();
    EXPECT_FALSE(w.studentEar.Hears(nullptr, 300));
}

TEST(FrameVoiceGlue, TheTabInFrontChoosesWhomMyVoiceGoesToAndTheLastTalkKeepsIt) {
    GlueWorld w;
    ASSERT_TRUE(w.created);
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, true, false));
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kOtherStudentId, true, false));
    // The newest tab is in front.
    EXPECT_EQ(w.Private().Receiver(), kOtherStudentId);
    EXPECT_EQ(w.Private().FrontPartner(), kOtherStudentId);
    w.ShowTabOf(kStudentId);
    EXPECT_EQ(w.Private().Receiver(), kStudentId);
    EXPECT_EQ(w.Private().FrontPartner(), kStudentId);
    w.Speak();
    EXPECT_TRUE(w.studentEar.Hears());
    EXPECT_FALSE(w.otherEar.Hears(nullptr, 300));

    // A class tab in front: everyone is heard; the voice stays with the last peer.
    w.Forum().SelectPane(CForumView::kChatPane);
    EXPECT_EQ(w.Private().FrontPartner(), kNone);
    EXPECT_EQ(w.Private().Receiver(), kStudentId);

    // The receiver's talk ends: the voice goes to the talk that remains, not to him.
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, false));
    EXPECT_EQ(w.Private().Receiver(), kOtherStudentId);
    EXPECT_TRUE(w.voice->Sender().IsRunning());
    w.studentEar.Drain();
    w.otherEar.Drain();
    w.Speak();
    EXPECT_TRUE(w.otherEar.Hears());
    EXPECT_FALSE(w.studentEar.Hears(nullptr, 300));
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kOtherStudentId, false));
    EXPECT_FALSE(w.voice->Sender().IsRunning());
}

TEST(FrameVoiceGlue, APrivateTalkAndTheClassTalkHandTheVoiceBackToEachOther) {
    GlueWorld w;
    ASSERT_TRUE(w.created);
    // Speaking to the class, then a private talk: the private peer alone hears me.
    w.frame->OnCommand(frame_cmd::kCastVoice);
    ASSERT_TRUE(w.voice->Speaking());
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, true, false));
    w.serverEar.Drain();
    w.Speak();
    EXPECT_TRUE(w.studentEar.Hears());
    EXPECT_FALSE(w.serverEar.Hears(nullptr, 300));
    // Its end while I speak to the class: the class talk goes on, to the class again.
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, false));
    EXPECT_TRUE(w.voice->Sender().IsRunning());
    w.studentEar.Drain();
    w.Speak();
    DWORD target = 0;
    ASSERT_TRUE(w.serverEar.Hears(&target));
    EXPECT_EQ(target, CVoiceTalkWnd::kTargetWholeClass);
    EXPECT_FALSE(w.studentEar.Hears(nullptr, 300));

    // The other way round: the class talk ends during a private talk, which goes on to its
    // peer (not to the class).
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kOtherStudentId, true, false));
    w.frame->OnCommand(frame_cmd::kCastVoice);
    ASSERT_FALSE(w.voice->Speaking());
    EXPECT_TRUE(w.voice->Sender().IsRunning());
    w.serverEar.Drain();
    w.otherEar.Drain();
    w.Speak();
    EXPECT_TRUE(w.otherEar.Hears());
    EXPECT_FALSE(w.serverEar.Hears(nullptr, 300));
}

TEST(FrameVoiceGlue, APeerWithoutAnAddressOrTwiceStartedHoldsNoExtraTalk) {
    GlueWorld w;
    ASSERT_TRUE(w.created);
    // No address: nobody to send to, nothing starts (the text half of the talk still works).
    USER_RECORD nowhere{};
    nowhere.id = 40;
    EXPECT_FALSE(w.Private().StartPrivateVoice(nowhere));
    EXPECT_FALSE(w.voice->Sender().IsRunning());
    EXPECT_FALSE(w.Private().Active());
    // Started twice for one member: one talk, one start reference, ended by one stop.
    const auto peer = SysParam().m_UserList.CopyUser(kStudentId);
    ASSERT_TRUE(peer);
    EXPECT_TRUE(w.Private().StartPrivateVoice(*peer));
    EXPECT_TRUE(w.Private().StartPrivateVoice(*peer));
    EXPECT_EQ(w.voice->Sender().StartReferences(), 1);
    w.Private().StopPrivateVoice(kStudentId, false);
    EXPECT_FALSE(w.voice->Sender().IsRunning());
    EXPECT_FALSE(w.Private().Active());
}

TEST(FrameVoiceGlue, WithAPrivateTabInFrontOnlyThePartnersVoiceIsPlayed) {
    GlueWorld w;
    ASSERT_TRUE(w.created);
    const Bytes body = VoiceBody(1);
    ASSERT_TRUE(w.Forum().ShowPrivateTab(kStudentId, true, false));
    ASSERT_EQ(w.Private().FrontPartner(), kStudentId);
    w.Dispatch(3, 0, kOtherStudentId, body);
    EXPECT_EQ(w.voice->Voice().DecoderCount(), 0) << "another member is not heard";
    w.Dispatch(3, 0, kStudentId, body);
    EXPECT_EQ(w.voice->Voice().DecoderCount(), 1) << "the partner is heard";
    // Back on the class tab: the other member is heard again.
    w.Forum().SelectPane(CForumView::kChatPane);
    w.Dispatch(3, 0, kOtherStudentId, body);
    EXPECT_EQ(w.voice->Voice().DecoderCount(), 2);
}

TEST(FrameVoiceGlue, TheClosedFrameLeavesTheForumsTalksHarmless) {
    // The forum view outlives the voice part when the frame is destroyed: its panes still end
    // their talks through the control, which must be detached by then.
    auto w = std::make_unique<GlueWorld>();
    ASSERT_TRUE(w->created);
    ASSERT_TRUE(w->Forum().ShowPrivateTab(kStudentId, true, false));
    std::shared_ptr<FramePrivateVoice> control = w->frame->PrivateVoice();
    w.reset();
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->Active());
    EXPECT_FALSE(control->StartPrivateVoice(SysParam().m_Me));
}

TEST(FrameVoiceGlue, TheCoursePlayersVoicePacingReachesTheVoiceWindow) {
    GlueWorld w(true);
    ASSERT_TRUE(w.created);
    ASSERT_NE(w.course, nullptr);
    CourseReplaySink& sink = *w.course;
    EXPECT_EQ(sink.VoiceQueuedBytes(), 0);
    // Recorded voice (sender 0) queued on a channel that does not drain.
    const Bytes body = VoiceBody(3);
    PlayPeerVoice(w.voice->Voice(), 0, 0, body, {}, [](int) {});
    const DWORD fill = w.voice->Voice().GetMaxPlaybackFill();
    ASSERT_GT(fill, 0u);
    EXPECT_EQ(sink.VoiceQueuedBytes(), static_cast<int>(fill));
    sink.ResetVoiceChannels();
    EXPECT_LT(w.voice->Voice().GetMaxPlaybackFill(), fill);
    EXPECT_EQ(sink.VoiceQueuedBytes(), static_cast<int>(w.voice->Voice().GetMaxPlaybackFill()));
    // After the close the window is gone: nothing is queued and a reset does nothing.
    w.voice->OnClose();
    EXPECT_EQ(sink.VoiceQueuedBytes(), 0);
    sink.ResetVoiceChannels();
}

TEST(FrameVoiceGlue, WithoutTheVoiceHooksThePacingIsEmpty) {
    GlueWorld w;
    ASSERT_TRUE(w.created);
    w.frame->SetVoiceQueueHooks({}, {});
    EXPECT_EQ(w.frame->VoiceQueuedBytes(), 0);
    w.frame->ResetVoiceChannels();
}

}  // namespace
