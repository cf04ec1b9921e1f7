// Camera video in the main frame: frames of monitored members reach a video bar, the cast
// notices, view requests (short ones dropped, a ban answered), the teacher's allow-video
// command starting and stopping the own cast, and what goes to a loopback peer standing for
// the server.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameVideoPart.h"
#include "bars/CRVideoBar.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "net/CNetPacket.h"
#include "net/ClassEventSink.h"
#include "panes/PaneCommands.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "video/CVideoCaptureWnd.h"
#include "video/CVideoPlayWnd.h"

namespace {

using namespace frametest;

struct VideoWorld : frametest::World {
    explicit VideoWorld(DWORD me = kStudentId) {
        ::setenv("QV_CAMERA", "pattern", 1);
        CSysParam& p = SysParam();
        p.m_Me.id = me;
        p.m_Me.role = me == kTeacherId ? kRoleTeacher : kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_Me.sendProtocol = 1;
        p.m_Classroom.id = 1;
        p.m_Teacher.id = kTeacherId;
        p.m_nVideoCompressionStyle = video::kCodecJpeg;
        p.m_szVideo = {176, 144};
        p.m_nVideoFPS = 10;
        p.m_nVideoQuality = 60;
        for (DWORD id : {kTeacherId, kStudentId, kOtherStudentId})
            frametest::AddNamedMember(id, kUserFlagInClassroom);
        HubSession session = world.hub.Session();
        session.myId = me;
        world.hub.SetSession(session);
        EXPECT_TRUE(ConnectMainLink());
        part = MakeFrame<FrameVideoPart>();
        created = frame->Create();
    }
    ~VideoWorld() { ::unsetenv("QV_CAMERA"); }
    // Whether a relay of the inner word to the target comes (bounded).
    bool RelayedTo(DWORD inner, DWORD target) {
        for (int i = 0; i < 20; ++i) {
            auto m = mainServer->NextMessage(3000);
            if (!m) return false;
            if (m->size() >= 16 && U32At(*m, 12) == inner && U32At(*m, 4) == target) return true;
        }
        return false;
    }
    // Messages until a server request with this word (bounded).
    std::optional<Bytes> Request(DWORD word) {
        for (int i = 0; i < 20; ++i) {
            auto m = mainServer->NextMessage(3000);
            if (!m) return std::nullopt;
            if (m->size() >= 4 && U32At(*m, 0) == word) return m;
        }
        return std::nullopt;
    }
    FrameVideoPart* part = nullptr;
    bool created = false;
};

Bytes JpegBody(unsigned n) {
    const Bytes i420 = video::PatternI420(176, 144, n);
    Bytes rgb(176 * 144 * 3);
    video::I420ToRGB24(i420, rgb, 176, 144);
    VideoStreamEncoder enc;
    enc.Open(video::kCodecJpeg, 176, 144, 10, 80);
    Bytes out(enc.Bound());
    const int len = enc.Encode(rgb, out);
    Bytes body;
    video::AppendFrameHead(body, video::kCodecJpeg, 176, 144);
    body.insert(body.end(), out.begin(), out.begin() + len);
    return body;
}

TEST(FrameVideo, OnlyMonitoredMembersAreShownAndTheNoticeEndsIt) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    const Bytes frame = JpegBody(0);
    w.Dispatch(FrameVideoPart::kPeerVideoFrame, 0, kTeacherId, frame);
    EXPECT_EQ(w.part->FindVideoBarByUser(kTeacherId), nullptr);  // not monitored: no bar
    w.Dispatch(FrameVideoPart::kPeerCastNotice, 1, kTeacherId);
    for (unsigned n = 0; n < 3; ++n)
        w.Dispatch(FrameVideoPart::kPeerVideoFrame, 0, kTeacherId, JpegBody(n));
    CRVideoBar* bar = w.part->FindVideoBarByUser(kTeacherId);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !bar->PictureSize().isEmpty(); }, kWaitMs));
    // Captioned on the interface thread.
    EXPECT_TRUE(qttest::SpinUntil([&] { return bar->GetUserId() == kTeacherId; }, kWaitMs));
    // The cast ended: the bar is closed and the member no longer monitored.
    w.Dispatch(FrameVideoPart::kPeerCastNotice, 0, kTeacherId);
    EXPECT_EQ(w.part->FindVideoBarByUser(kTeacherId), nullptr);
    EXPECT_FALSE(w.part->IsMonitored(kTeacherId));
}

TEST(FrameVideo, NinthSenderFindsNoBar) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    for (DWORD id = 100; id < 108; ++id)
        EXPECT_NE(w.part->GetVideoWindowForUser(id, 0), nullptr);
    EXPECT_EQ(w.part->GetVideoWindowForUser(200, 0), nullptr);
    // The same member and stream keeps its window; another stream of him takes none left.
    EXPECT_EQ(w.part->GetVideoWindowForUser(103, 0), w.part->GetVideoWindowForUser(103, 0));
    w.part->CloseAllRemoteVideos();
    EXPECT_NE(w.part->GetVideoWindowForUser(200, 0), nullptr);
}

TEST(FrameVideo, ViewRequestsShortOnesDroppedBannedOnesAnswered) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    video::ViewRequest r;
    r.width = 176;
    r.height = 144;
    Bytes body = video::BuildViewRequestBody(r);
    // 12 bytes: dropped, nothing cast.
    w.Dispatch(FrameVideoPart::kPeerView, 1, kOtherStudentId, Bytes(body.begin(), body.end() - 1));
    EXPECT_FALSE(w.part->Camera()->IsCasting());
    // A whole request: cast through the server, the requester in my group.
    w.Dispatch(FrameVideoPart::kPeerView, 1, kOtherStudentId, body);
    EXPECT_TRUE(w.part->Camera()->IsCasting());
    auto open = w.Request(0x01210600);
    ASSERT_TRUE(open);
    EXPECT_EQ(U32At(*open, 4), video::CastGroupId(kStudentId));
    // The viewer stops: nobody left.
    w.Dispatch(FrameVideoPart::kPeerView, 0, kOtherStudentId);
    EXPECT_FALSE(w.part->Camera()->IsCasting());
    // Banned: the request is answered with sub-code 3.
    w.frame->OnCommand(FrameVideoPart::kCmdBanView);
    w.Dispatch(FrameVideoPart::kPeerView, 1, kOtherStudentId, body);
    EXPECT_TRUE(w.RelayedTo(video::kViewBannedWord, kOtherStudentId));
}

TEST(FrameVideo, AllowVideoStartsAndStopsTheCastToEveryMember) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    w.Dispatch(FrameVideoPart::kPeerAllowVideo, 1, kTeacherId);
    EXPECT_TRUE(w.part->Camera()->IsCastOpen());
    EXPECT_EQ(w.part->Camera()->Receivers(), (std::vector<DWORD>{kTeacherId, kOtherStudentId}));
    w.Dispatch(FrameVideoPart::kPeerAllowVideo, 0, kTeacherId);
    EXPECT_FALSE(w.part->Camera()->IsCastOpen());
    EXPECT_TRUE(w.RelayedTo(video::kCastEndedWord, video::CastGroupId(kStudentId)));
    // A student's failure answer (sub-code 2) ends what the teacher's bar shows of him.
    w.part->AddMonitoredUser(kOtherStudentId);
    w.Dispatch(FrameVideoPart::kPeerAllowVideo, 2, kOtherStudentId);
    EXPECT_FALSE(w.part->IsMonitored(kOtherStudentId));
}

// The class event lines the video commands show: (code, member, flag).
struct VideoEventLines : ClassEventSink {
    void ShowClassEvent(int code, const BYTE* event, int len) override {
        if (len >= 5) seen.push_back({code, U32At(Bytes(event, event + 4), 0), event[4]});
    }
    struct Line {
        int code;
        DWORD member;
        int flag;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> seen;
};

TEST(FrameVideo, ViewAndAllowVideoShowTheirClassEvents) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    VideoEventLines lines;
    w.frame->Control().SetEventSink(&lines);
    video::ViewRequest r;
    r.width = 176;
    r.height = 144;
    const Bytes request = video::BuildViewRequestBody(r);
    using Line = VideoEventLines::Line;
    const struct Step {
        BYTE command, sub;
        DWORD sender;
        std::vector<Line> shown;
    } steps[] = {
        {FrameVideoPart::kPeerView, 1, kOtherStudentId, {{13, kOtherStudentId, 1}}},
        {FrameVideoPart::kPeerView, 0, kOtherStudentId, {{13, kOtherStudentId, 0}}},
        {FrameVideoPart::kPeerView, 2, kTeacherId, {{13, kTeacherId, 2}}},
        {FrameVideoPart::kPeerAllowVideo, 1, kTeacherId, {{8, kStudentId, 1}}},
        // A viewer leaving my class cast is not worth a line.
        {FrameVideoPart::kPeerView, 0, kOtherStudentId, {}},
        {FrameVideoPart::kPeerAllowVideo, 0, kTeacherId, {{8, kStudentId, 0}}},
        {FrameVideoPart::kPeerAllowVideo, 3, kOtherStudentId, {{8, kOtherStudentId, 3}}},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        lines.seen.clear();
        w.Dispatch(step.command, step.sub, step.sender,
                   step.command == FrameVideoPart::kPeerView && step.sub == 1 ? request : Bytes{});
        EXPECT_EQ(lines.seen, step.shown);
    }
    w.frame->Control().SetEventSink(nullptr);
}

TEST(FrameVideo, EnteringOpensTheCameraStoppingEverythingClosesIt) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    ASSERT_FALSE(w.part->Camera()->IsDeviceOpen());
    w.frame->Control().OnEntered(1);
    EXPECT_TRUE(w.part->Camera()->IsDeviceOpen());
    EXPECT_TRUE(w.frame->Commands().IsPressed(panecmd::kPreviewVideo));
    // Casting while every activity stops: the preview closes with its button, the cast ends.
    w.Dispatch(FrameVideoPart::kPeerAllowVideo, 1, kTeacherId);
    ASSERT_TRUE(w.part->Camera()->IsCasting());
    w.frame->Control().StopAllActivities(TRUE);
    EXPECT_FALSE(w.part->Camera()->IsDeviceOpen());
    EXPECT_FALSE(w.part->Camera()->IsCasting());
    EXPECT_FALSE(w.frame->Commands().IsPressed(panecmd::kPreviewVideo));
    EXPECT_FALSE(w.frame->Commands().IsPressed(panecmd::kCastVideo));
}

TEST(FrameVideo, PreviewOpensTheCameraOrSaysWhyNot) {
    struct Case {
        const char* what;
        int driver;  // 0: the pattern camera; 63: a device no machine has
        bool opens;
    } cases[] = {{"a camera", 0, true}, {"no camera", 63, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoWorld w;
        ASSERT_TRUE(w.created);
        SysParam().m_nVideoDriver = c.driver;
        w.part->ApplyCameraSettings();
        EXPECT_TRUE(w.part->OnCommand(static_cast<int>(panecmd::kPreviewVideo)));
        EXPECT_EQ(w.part->Camera()->IsDeviceOpen() != FALSE, c.opens);
        EXPECT_EQ(w.frame->Commands().IsPressed(static_cast<int>(panecmd::kPreviewVideo)), c.opens);
        const auto boxes = w.world.dialogs.MessageBoxes();
        if (c.opens) {
            EXPECT_TRUE(boxes.empty());
            w.part->OnCommand(static_cast<int>(panecmd::kPreviewVideo));  // closes it again
            EXPECT_FALSE(w.part->Camera()->IsDeviceOpen());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.back().text, QString("Failed to initialize the video device!"));
        }
    }
}

TEST(FrameVideo, ReplayedVideoPlaysInABar) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    // A recording's "VID1" comes back as command 2 from sender 0 with stream 1.
    for (unsigned n = 0; n < 3; ++n)
        w.Dispatch(FrameVideoPart::kPeerVideoFrame, 0x10, 0, JpegBody(n));
    CVideoPlayWnd* wnd = w.part->GetVideoWindowForUser(0, 1);
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(qttest::SpinUntil([&] { return wnd->PicturesShown() >= 1; }, kWaitMs));
}

}  // namespace

namespace {

TEST(FrameVideo, DirectFramesCountOnlyFromTheirSendersAddress) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    {
        auto lock = SysParam().m_UserList.Lock();
        SysParam().m_UserList.FindUser(kTeacherId)->publicAddress = htonl(0x7F000005);
    }
    HubSession s = w.world.hub.Session();
    s.serverIp = htonl(0x7F000001);
    s.serverUdpPort = htons(9000);
    w.world.hub.SetSession(s);
    struct Case {
        PacketSource via;
        DWORD ip;
        WORD port;
        bool taken;
    } cases[] = {
        {PacketSource::kUdp, 0x7F000005, 4000, true},   // the sender himself
        {PacketSource::kUdp, 0x7F000001, 9000, true},   // relayed by the server
        {PacketSource::kUdp, 0x7F000009, 4000, false},  // somebody else
        {PacketSource::kUdp, 0x7F000001, 9001, false},  // not the server's port
        {PacketSource::kServerLink, 0x7F000009, 0, true},
    };
    for (const Case& c : cases) {
        CNetPacket p;
        p.source = kTeacherId;
        p.via = c.via;
        p.from.sin_addr.s_addr = htonl(c.ip);
        p.from.sin_port = htons(c.port);
        EXPECT_EQ(w.frame->DispatchPeer(2, p), c.taken) << std::hex << c.ip << ":" << c.port;
    }
}

}  // namespace

namespace {

// A classmate cannot move a window's handler onto the socket thread by the delivery class he
// writes: the teacher's "cast ended" sent with class 0 closes the bar on the user-interface
// thread, after the receive thread has handed it on, never on that thread.
TEST(HostileMember, AClassZeroCastEndedClosesTheBarOnTheInterfaceThread) {
    VideoWorld w;
    ASSERT_TRUE(w.created);
    w.Dispatch(FrameVideoPart::kPeerCastNotice, 1, kTeacherId);
    for (unsigned n = 0; n < 3; ++n)
        w.Dispatch(FrameVideoPart::kPeerVideoFrame, 0, kTeacherId, JpegBody(n));
    CRVideoBar* bar = w.part->FindVideoBarByUser(kTeacherId);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(qttest::SpinUntil([&] { return bar->GetUserId() == kTeacherId; }, kWaitMs));

    const Bytes ended = Relay(kRelayWordToGroup, kGroupWholeClass, kTeacherId,
                              MakePeerWord(FrameVideoPart::kPeerCastNotice, 0, 0), {});
    std::thread receiveThread([&] {
        w.world.hub.OnReceive(const_cast<BYTE*>(ended.data()), static_cast<int>(ended.size()),
                              &w.world.hub.MainLink(), PacketSource::kServerLink);
    });
    receiveThread.join();
    // Handed on, not run: the bar still shows him until the interface thread takes it.
    EXPECT_EQ(w.part->FindVideoBarByUser(kTeacherId), bar);
    EXPECT_TRUE(qttest::SpinUntil([&] { return w.part->FindVideoBarByUser(kTeacherId) == nullptr; },
                                  kWaitMs));
    EXPECT_FALSE(w.part->IsMonitored(kTeacherId));
}

}  // namespace
