// Class modes, start of class, hand-up, powers and the classroom's server events, with the
// main link connected to a loopback peer that stands for the server and reads what is sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/ClassroomControl.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "net/ClassEventSink.h"
#include "platform/DialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "server_messages_fixture.h"
#include "shell/CommandStates.h"
#include "tcp_peer_fixture.h"

namespace {

using frametest::Bytes;
using frametest::FlagRequest;
using frametest::Relay;

using frametest::kAssistantId;
using frametest::kStudentId;
using frametest::kTeacherId;

class Events : public ClassEventSink {
  public:
    void ShowClassEvent(int code, const BYTE*, int) override { codes.push_back(code); }
    std::vector<int> codes;
};

// The class control alone (no frame) for one member of a classroom of a teacher, an
// assistant and two students.
struct ControlWorld {
    explicit ControlWorld(DWORD myRole) {
        CSysParam& p = SysParam();
        const DWORD myId = myRole == kRoleTeacher     ? kTeacherId
                           : myRole == kRoleAssistant ? kAssistantId
                                                      : kStudentId;
        p.m_Me.id = myId;
        p.m_Me.role = myRole;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_Classroom.id = 1;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kAssistantId, kRoleAssistant);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(12, kRoleStudent);
        p.m_Teacher.id = kTeacherId;
        p.m_Assistant.id = kAssistantId;
        EXPECT_TRUE(server.Connect(world.hub.MainLink()));
        control = std::make_unique<ClassroomControl>(context, states, nullptr);
        control->SetEventSink(&events);
    }
    // The next message the "server" got, without the frame and packet headers.
    Bytes Next(int timeoutMs = 3000) { return server.NextMessage(timeoutMs).value_or(Bytes{}); }

    srvmsgtest::ClientWorld world;
    ClientContext context{SysParam(), world.hub, world.handler};
    frametest::LoopbackServer server;
    CommandStates states;
    Events events;
    std::unique_ptr<ClassroomControl> control;
};

Bytes WordBytes(DWORD v) {
    ByteWriter w;
    w.WriteU32(v);
    return w.Bytes();
}

TEST(ClassControl, TheTeachersAdminModeGoesToTheClassAndStudentsApplyIt) {
    ControlWorld t(kRoleTeacher);
    t.control->OnAdminMode();
    EXPECT_EQ(SysParam().m_bAdminMode, 1);
    EXPECT_EQ(t.Next(), Relay(0x01230000, 0xFFFFFFFD, kTeacherId, 0x01241401, {}));
    EXPECT_TRUE(t.states.IsPressed(frame_cmd::kAdminMode));
    // The teacher's own camera button follows the mode.
    EXPECT_TRUE(t.states.IsEnabled(frame_cmd::kCastVideo));
    t.control->OnAdminMode();
    EXPECT_EQ(t.Next(), Relay(0x01230000, 0xFFFFFFFD, kTeacherId, 0x01241400, {}));
    EXPECT_FALSE(t.states.IsEnabled(frame_cmd::kCastVideo));
}

TEST(ClassControl, AStudentInAdminModeLosesThePageButtonsAndTheWhiteboard) {
    ControlWorld s(kRoleStudent);
    std::vector<bool> drawing;
    s.control->Seams().enableDrawing = [&](bool allowed) { drawing.push_back(allowed); };
    s.control->OnPeerAdminMode(1);
    EXPECT_EQ(SysParam().m_bAdminMode, 1);
    for (int id : {frame_cmd::kWhiteboardPage, frame_cmd::kCoursewarePage, frame_cmd::kScreenPage,
                   frame_cmd::kBrowserBack, frame_cmd::kAddressBox})
        EXPECT_FALSE(s.states.IsEnabled(id)) << id;
    ASSERT_FALSE(drawing.empty());
    EXPECT_FALSE(drawing.back());
    // In charge, the same student keeps them.
    SysParam().m_Me.flags |= kUserFlagInCharge;
    s.control->ApplyAdminMode();
    EXPECT_TRUE(s.states.IsEnabled(frame_cmd::kWhiteboardPage));
    s.control->OnPeerAdminMode(0);
    EXPECT_TRUE(drawing.back());
}

TEST(ClassControl, TheTeachersCommandsAreRefusedToOthers) {
    ControlWorld s(kRoleStudent);
    s.world.dialogs.QueueAnswer(IDOK);
    s.world.dialogs.QueueAnswer(IDOK);
    s.control->OnAdminMode();
    s.control->OnStartClass();
    ASSERT_EQ(s.world.dialogs.MessageBoxes().size(), 2u);
    EXPECT_EQ(s.world.dialogs.MessageBoxes()[0].text, "You can't use this function!");
    EXPECT_EQ(SysParam().m_bAdminMode, 0);
    EXPECT_TRUE(s.Next(300).empty());
}

TEST(ClassControl, SpeakModeOffEndsAStudentsTalkButNotTheOneInCharge) {
    ControlWorld s(kRoleStudent);
    int stopped = 0;
    s.control->Seams().stopVoiceTalk = [&] { ++stopped; };
    SysParam().m_Me.flags |= kUserFlagSpeaking;
    s.states.SetPressed(frame_cmd::kCastVoice, true);
    s.control->OnPeerSpeakMode(0);
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(SysParam().m_Me.flags & kUserFlagSpeaking);
    EXPECT_FALSE(s.states.IsEnabled(frame_cmd::kCastVoice));
    EXPECT_FALSE(s.states.IsPressed(frame_cmd::kCastVoice));

    SysParam().m_Me.flags |= kUserFlagSpeaking | kUserFlagInCharge;
    s.control->ApplySpeakMode();
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(s.states.IsEnabled(frame_cmd::kCastVoice));
}

TEST(ClassControl, StartingTheClassTurnsAdminModeOnAndTellsServerAndClass) {
    ControlWorld t(kRoleTeacher);
    int video = 0;
    int voice = 0;
    t.control->Seams().cameraCasting = [] { return false; };
    t.control->Seams().videoCastCommand = [&] { ++video; };
    t.control->Seams().voiceCastCommand = [&] { ++voice; };
    t.control->OnStartClass();
    EXPECT_TRUE(t.control->ClassStarted());
    EXPECT_EQ(t.Next(), Relay(0x01230000, 0xFFFFFFFD, kTeacherId, 0x01241401, {}));
    EXPECT_EQ(t.Next(), (Bytes{0x00, 0x1C, 0x21, 0x01, 1, 0, 0, 0, 1}));
    EXPECT_EQ(t.Next(), Relay(0x01230000, 0xFFFFFFFD, kTeacherId, 0x01342500, {}));
    EXPECT_EQ(video, 1);
    EXPECT_EQ(voice, 1);
    EXPECT_TRUE(t.states.IsPressed(frame_cmd::kStartClass));

    SysParam().m_Me.flags |= kUserFlagSpeaking;
    t.control->OnStartClass();
    EXPECT_EQ(t.Next(), Relay(0x01230000, 0xFFFFFFFD, kTeacherId, 0x01241400, {}));
    EXPECT_EQ(t.Next(), (Bytes{0x00, 0x1C, 0x21, 0x01, 1, 0, 0, 0, 0}));
    EXPECT_EQ(voice, 2);
    EXPECT_FALSE(t.states.IsPressed(frame_cmd::kStartClass));
}

TEST(ClassControl, AStudentsHandGoesUpAndDownTheTeacherSeesTheList) {
    ControlWorld s(kRoleStudent);
    s.control->OnHandUp();
    EXPECT_EQ(s.Next(), FlagRequest(kUserFlagHandUp, 1, kStudentId));
    EXPECT_TRUE(s.states.IsPressed(frame_cmd::kHandUp));
    SysParam().m_Me.flags |= kUserFlagHandUp;
    s.control->OnHandUp();
    EXPECT_EQ(s.Next(), FlagRequest(kUserFlagHandUp, 0, kStudentId));
    EXPECT_FALSE(s.states.IsPressed(frame_cmd::kHandUp));
}

TEST(ClassControl, TheTeacherSideOpensTheHandUpListInstead) {
    ControlWorld t(kRoleAssistant);
    int shown = 0;
    t.control->Seams().showHandUpList = [&] { ++shown; };
    t.control->OnHandUp();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(t.Next(300).empty());
}

TEST(ClassControl, GrantingAPowerTwiceWithdrawsItAndSendsTheWholeMaskEachTime) {
    ControlWorld t(kRoleTeacher);
    SysParam().m_dwPowers = power::kCastVideo;
    t.control->OnGrantPower(power::kCastScreen);
    EXPECT_EQ(t.Next(), Relay(0x01220000, kAssistantId, kTeacherId, 0x01241F00,
                              WordBytes(power::kCastVideo | power::kCastScreen)));
    t.control->OnGrantPower(power::kCastScreen);
    EXPECT_EQ(t.Next(), Relay(0x01220000, kAssistantId, kTeacherId, 0x01241F00,
                              WordBytes(power::kCastVideo)));
    t.control->OnGrantPower(0x40);  // no such power
    EXPECT_TRUE(t.Next(300).empty());
}

TEST(ClassControl, ThePowerRequestAsksTheTeacherOnlyForRealPowers) {
    ControlWorld t(kRoleTeacher);
    t.world.dialogs.QueueAnswer(IDYES);
    t.control->OnPeerPowerRequest(WordBytes(power::kRunCourse).data(), 4);
    ASSERT_EQ(t.world.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(t.world.dialogs.MessageBoxes()[0].text,
              "The assistant ask for coursewave power,would you like to give it?");
    EXPECT_EQ(SysParam().m_dwPowers, power::kRunCourse);
    EXPECT_EQ(t.Next(), Relay(0x01220000, kAssistantId, kTeacherId, 0x01241F00,
                              WordBytes(power::kRunCourse)));
    t.control->OnPeerPowerRequest(WordBytes(3).data(), 4);
    t.control->OnPeerPowerRequest(WordBytes(1).data(), 2);  // short
    EXPECT_EQ(t.world.dialogs.MessageBoxes().size(), 1u);
}

TEST(ClassControl, AnAssistantLosingPowersStopsWhatTheyCovered) {
    ControlWorld a(kRoleAssistant);
    SysParam().m_dwPowers = power::kCastVideo | power::kCastVoice;
    int video = 0;
    a.control->Seams().videoCastCommand = [&] { ++video; };
    a.world.dialogs.QueueAnswer(IDOK);
    SysParam().m_Me.flags |= kUserFlagVideoCasting;
    a.control->OnPeerPowers(WordBytes(power::kCastVoice).data(), 4);
    EXPECT_EQ(video, 1);
    ASSERT_EQ(a.world.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(a.world.dialogs.MessageBoxes()[0].text,
              "The teacher has stoped your video cast power!");
    EXPECT_EQ(a.events.codes, std::vector<int>{class_event::kPowers});
    // The same mask again shows nothing.
    a.control->OnPeerPowers(WordBytes(power::kCastVoice).data(), 4);
    EXPECT_EQ(a.events.codes.size(), 1u);
}

TEST(ClassControl, FlagEventsReadNoIdPastTheMessage) {
    ControlWorld t(kRoleTeacher);
    std::vector<bool> bar;
    t.control->Seams().handUpBar = [&](bool raised) { bar.push_back(raised); };
    ByteWriter w;
    w.WriteU32(kUserFlagHandUp);
    w.WriteU8(1);
    w.WriteU32(1000000);  // a count far beyond the ids that follow
    w.WriteU32(kStudentId);
    w.WriteU32(777);  // unknown member: skipped
    t.control->OnMemberFlags(w.Bytes().data(), static_cast<int>(w.Bytes().size()));
    EXPECT_EQ(bar, std::vector<bool>{true});
    const USER_RECORD* s = SysParam().m_UserList.FindUser(kStudentId);
    EXPECT_TRUE(s->flags & kUserFlagHandUp);
    t.control->OnMemberFlags(w.Bytes().data(), 6);  // short: nothing
    EXPECT_EQ(bar.size(), 1u);
}

// A record-right change stops a recording and sets the record button only for the member it
// names when that member is the local one.
TEST(ClassControl, ARecordRightChangeActsOnlyOnTheLocalMembersOwnRight) {
    struct Case {
        const char* what;
        DWORD myRole;
        DWORD changedId;
        bool set;
        bool stops;          // the local recording is stopped
        bool buttonEnabled;  // a student's record button afterwards
    };
    const Case cases[] = {
        {"teacher withdraws a student's right", kRoleTeacher, kStudentId, false, false, true},
        {"another student loses the right", kRoleStudent, 12, false, false, true},
        {"the local student loses the right", kRoleStudent, kStudentId, false, true, false},
        {"the local student gets it back", kRoleStudent, kStudentId, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlWorld w(c.myRole);
        int stopped = 0;
        w.control->Seams().recording = [] { return true; };
        w.control->Seams().recordCourseCommand = [&] { ++stopped; };
        w.states.SetEnabled(frame_cmd::kRecordCourse, true);
        ByteWriter m;
        m.WriteU32(kUserFlagRecordAllowed);
        m.WriteU8(c.set ? 1 : 0);
        m.WriteU32(1);
        m.WriteU32(c.changedId);
        w.control->OnMemberFlags(m.Bytes().data(), static_cast<int>(m.Bytes().size()));
        EXPECT_EQ(stopped, c.stops ? 1 : 0);
        EXPECT_EQ(w.states.IsEnabled(frame_cmd::kRecordCourse), c.buttonEnabled);
        // The class sees the change in every case.
        EXPECT_EQ(
            std::count(w.events.codes.begin(), w.events.codes.end(), class_event::kRecordRight), 1);
        SysParam().m_UserList.DeleteAll();
    }
}

TEST(ClassControl, ScoresNeverGoBelowZero) {
    ControlWorld t(kRoleTeacher);
    SysParam().m_UserList.FindUser(kStudentId)->score = 3;
    SysParam().m_UserList.FindUser(12)->score = 10;
    ByteWriter w;
    w.WriteU32(1);
    w.WriteU32(static_cast<DWORD>(-5));
    w.WriteU32(2);
    w.WriteU32(kStudentId);
    w.WriteU32(12);
    t.control->OnScores(w.Bytes().data(), static_cast<int>(w.Bytes().size()));
    EXPECT_EQ(SysParam().m_UserList.FindUser(kStudentId)->score, 0u);
    EXPECT_EQ(SysParam().m_UserList.FindUser(12)->score, 5u);
}

TEST(ClassControl, AJoiningTeacherTakesTheInChargeToken) {
    ControlWorld s(kRoleStudent);
    SysParam().m_Me.flags |= kUserFlagInCharge;
    USER_RECORD teacher = *SysParam().m_UserList.FindUser(kTeacherId);
    s.control->OnMemberJoined(teacher);
    EXPECT_EQ(s.Next(), FlagRequest(kUserFlagInCharge, 0, kStudentId));
    EXPECT_TRUE(SysParam().m_UserList.FindUser(kTeacherId)->flags & kUserFlagInCharge);
    EXPECT_EQ(s.events.codes, std::vector<int>{class_event::kJoined});
}

TEST(ClassControl, TheTeacherBringsANewStudentUpToDate) {
    ControlWorld t(kRoleTeacher);
    SysParam().m_bAdminMode = 1;
    SysParam().m_bSpeakMode = 0;
    t.control->defaultWhiteboardRight = false;
    t.control->SendStateToNewMember(12);
    EXPECT_EQ(t.Next(), Relay(0x01220000, 12, kTeacherId, 0x01241401, {}));
    EXPECT_EQ(t.Next(), Relay(0x01220000, 12, kTeacherId, 0x01242700, {}));
    EXPECT_EQ(t.Next(), FlagRequest(kUserFlagWhiteboardBanned, 1, 12));
    // An unknown member gets nothing.
    t.control->SendStateToNewMember(999);
    EXPECT_TRUE(t.Next(300).empty());
}

TEST(ClassControl, TheLastTeacherSideMemberLeavingUnlocksAStudentsComputer) {
    ControlWorld s(kRoleStudent);
    int unlocked = 0;
    s.control->Seams().unlockComputer = [&] { ++unlocked; };
    SysParam().m_Me.flags |= kUserFlagComputerLocked;
    USER_RECORD assistant = *SysParam().m_UserList.FindUser(kAssistantId);
    s.control->OnMemberLeaving(assistant);
    EXPECT_EQ(unlocked, 0);  // the teacher is still there
    USER_RECORD teacher = *SysParam().m_UserList.FindUser(kTeacherId);
    s.control->OnMemberLeaving(teacher);
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(s.Next(), FlagRequest(kUserFlagComputerLocked, 0, kStudentId));
    EXPECT_NE(
        std::find(s.events.codes.begin(), s.events.codes.end(), class_event::kComputerUnlocked),
        s.events.codes.end());
}

Bytes CastComputerNotice(DWORD ipNet, WORD port, const std::string& name) {
    ByteWriter w;
    w.WriteU32(ipNet);
    w.WriteU16(port);
    w.WriteU16(static_cast<WORD>(name.size() + 1));
    w.WriteBytes(name.c_str(), name.size() + 1);
    return w.Bytes();
}

// The assistant's answer Yes to the cast computer "CAST-PC" listening at computer: its notice.
Bytes FindCastComputer(ControlWorld& a, testpeer::LoopbackListener& computer) {
    a.world.dialogs.QueueAnswer(IDYES);
    const Bytes notice = CastComputerNotice(htonl(0x7F000001), computer.port(), "CAST-PC");
    a.control->OnCastComputerFound(notice.data());
    return notice;
}

TEST(ClassControl, AnAssistantAddsTheCastComputerThatSearchesForIt) {
    ControlWorld a(kRoleAssistant);
    testpeer::LoopbackListener computer;
    const Bytes notice = FindCastComputer(a, computer);
    ASSERT_EQ(a.world.dialogs.MessageBoxes().size(), 1u);
    EXPECT_NE(a.world.dialogs.MessageBoxes()[0].text.indexOf("CAST-PC"), -1);
    EXPECT_EQ(SysParam().m_szAssistTarget, "CAST-PC");
    testpeer::RawConnection link = computer.Accept();
    ASSERT_TRUE(link.valid());
    auto payload = link.ReadFrame();
    ASSERT_TRUE(payload && payload->size() == 9 + 10);
    const Bytes hello(payload->begin() + 9, payload->end());
    EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 4), (Bytes{0x00, 0x23, 0x21, 0x01}));
    const USER_RECORD* pseudo = SysParam().m_UserList.FindUser(0xFFFFFFFF);
    ASSERT_NE(pseudo, nullptr);
    EXPECT_STREQ(pseudo->displayName, "CAST-PC");
    EXPECT_EQ(pseudo->role, kRoleTeacher);
    // The same computer again asks nothing; the link closing removes it.
    a.control->OnCastComputerFound(notice.data());
    EXPECT_EQ(a.world.dialogs.MessageBoxes().size(), 1u);
    a.control->OnCastComputerClosed();
    EXPECT_TRUE(SysParam().m_szAssistTarget.empty());
    EXPECT_EQ(SysParam().m_UserList.FindUser(0xFFFFFFFF), nullptr);
    a.world.hub.AssistantLink().Close();
}

// Allowing the cast computer to speak marks it speaking only when the message reached its
// link; with the link gone the mark stays as it was.
TEST(ClassControl, TheCastComputerSpeaksOnlyWhenItsLinkTookTheMessage) {
    ControlWorld a(kRoleAssistant);
    testpeer::LoopbackListener computer;
    FindCastComputer(a, computer);
    testpeer::RawConnection link = computer.Accept();
    ASSERT_TRUE(link.valid());
    auto speaking = [] {
        const USER_RECORD* pseudo = SysParam().m_UserList.FindUser(0xFFFFFFFF);
        return pseudo && (pseudo->flags & kUserFlagSpeaking) != 0;
    };
    ASSERT_FALSE(speaking());
    a.control->OnAllowSpeaking(0xFFFFFFFF);
    EXPECT_TRUE(speaking());
    a.world.hub.AssistantLink().Close();
    a.control->OnAllowSpeaking(0xFFFFFFFF);
    EXPECT_TRUE(speaking()) << "nothing was sent, nothing changed";
}

TEST(ClassControl, ACastComputerThatCannotBeReachedIsReported) {
    ControlWorld a(kRoleAssistant);
    WORD closedPort = 0;
    {
        testpeer::LoopbackListener gone;
        closedPort = gone.port();
    }
    a.world.dialogs.QueueAnswer(IDYES);
    a.world.dialogs.QueueAnswer(IDOK);
    const Bytes notice = CastComputerNotice(htonl(0x7F000001), closedPort, "GONE");
    a.control->OnCastComputerFound(notice.data());
    ASSERT_EQ(a.world.dialogs.MessageBoxes().size(), 2u);
    EXPECT_EQ(a.world.dialogs.MessageBoxes()[1].text, "Failed to connect the computer!");
    EXPECT_EQ(SysParam().m_UserList.FindUser(0xFFFFFFFF), nullptr);
    // A notice with an empty name asks nothing.
    const Bytes empty = CastComputerNotice(0, 0, "");
    Bytes noName = empty;
    noName[6] = 0;
    a.control->OnCastComputerFound(noName.data());
    EXPECT_EQ(a.world.dialogs.MessageBoxes().size(), 2u);
}

}  // namespace

namespace {

// A seam the voice's receiving thread calls while the interface thread clears it (a part going
// away): the clear waits for a call in progress, and no call reaches the old callee after it.
TEST(CrossThreadSeam, ClearingItWaitsForACallInProgressAndStopsTheLaterOnes) {
    CrossThreadSeam<DWORD> seam;
    std::atomic<bool> inside{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> cleared{false};
    std::atomic<bool> stop{false};
    std::atomic<int> callsAfterTheClear{0};
    seam = [&](DWORD member) {
        EXPECT_EQ(member, 7u);
        inside = true;
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (cleared) ++callsAfterTheClear;
        inside = false;
    };
    EXPECT_TRUE(static_cast<bool>(seam));
    std::thread caller([&] {
        while (!stop)
            seam(7);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!entered && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(entered);
    seam = nullptr;
    cleared = true;
    EXPECT_FALSE(inside) << "the clear returned while a call was still running";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    stop = true;
    caller.join();
    EXPECT_EQ(callsAfterTheClear.load(), 0);
    EXPECT_FALSE(static_cast<bool>(seam));
    EXPECT_FALSE(seam(7));
}

}  // namespace
