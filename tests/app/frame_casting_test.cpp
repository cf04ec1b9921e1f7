// The casting part in a frame with every part: the messages of its commands byte for byte,
// the rules (speaker limit, speaker hand-over, rotation, kick-out selection, remote-setting
// targets), the audition on both sides with hostile messages, and the rights ticks of the
// member list's menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <set>

#include "app/CAuditionDlg.h"
#include "app/CMainFrame.h"
#include "app/CRemoteSettingDlg.h"
#include "app/ClassroomControl.h"
#include "app/FrameCastingPart.h"
#include "app/FrameSeatPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameVoicePart.h"
#include "bytes_fixture.h"
#include "config/CSysParam.h"
#include "full_frame_fixture.h"
#include "media/CVoiceTalkWnd.h"
#include "media/SoundDevice.h"
#include "net/ServerMessageHandler.h"
#include "panes/CMemberListCtrl.h"
#include "protocol/AuditionMessages.h"
#include "protocol/MediaSettings.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "shell/CommandStates.h"
#include "video/CVideoPlayWnd.h"

using namespace fullframe;
using frametest::FlagRequest;
using frametest::Relay;

namespace {

constexpr DWORD kToUser = 0x01220000;
constexpr DWORD kToGroup = 0x01230000;
using frametest::kThirdStudentId;
constexpr DWORD kCastComputer = 0xFFFFFFFF;
using frametest::kQuietMs;

Bytes U32s(std::initializer_list<DWORD> values) {
    Bytes out;
    for (DWORD v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(v >> (8 * i)));
    return out;
}

using testbytes::Cat;

USER_RECORD* MemberRecord(DWORD id) {
    return SysParam().m_UserList.FindUser(id);
}

void AddStudent(DWORD id, DWORD flags = 0) {
    USER_RECORD r = frametest::Member(id, kRoleStudent, flags);
    std::snprintf(r.displayName, sizeof r.displayName, "S%u", id);
    SysParam().m_UserList.Add(r);
}

std::set<DWORD> ShownMembers(FullFrame& f) {
    std::set<DWORD> shown;
    for (int i = 0; i < CMainFrame::kVideoBarCount; ++i)
        if (CVideoPlayWnd* w = f.video->PlayWindow(i); w && w->IsActive())
            shown.insert(w->SourceId());
    return shown;
}

QAction* MenuAction(QMenu* menu, int id) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* in = MenuAction(a->menu(), id)) return in;
        } else if (a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

bool Ticked(FullFrame& f, int id) {
    std::unique_ptr<QMenu> menu = f.List()->BuildContextMenu();
    QAction* a = menu ? MenuAction(menu.get(), id) : nullptr;
    return a && a->isChecked();
}

std::vector<std::string> Boxes(FullFrame& f) {
    std::vector<std::string> out;
    for (const auto& b : f.dialogs.MessageBoxes())
        out.push_back(b.text.toStdString());
    return out;
}

// The messages of a timed chain: the event loop turns while they are awaited (its steps are
// timers), until n came or the time is up.
std::vector<Bytes> Collect(FullFrame& f, std::size_t n, int timeoutMs = frametest::kWaitMs) {
    std::vector<Bytes> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        qttest::Settle(2);
        if (auto m = f.mainServer->NextMessage(20)) got.push_back(std::move(*m));
    }
    // Anything more that comes soon after is part of it too.
    for (Bytes& extra : f.Drain(kQuietMs))
        got.push_back(std::move(extra));
    return got;
}

void SelectAll(FullFrame& f) {
    f.List()->clearSelection();
    f.List()->item(0)->setSelected(true);
}

}  // namespace

constexpr int kCmdKickOut = 32834;
constexpr int kCmdCastVoice = 32773;

TEST(FrameCasting, AllowVideoAndTheKickOutSendTheirMessagesByteForByte) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_bAdminMode = 1;
    f.Select({kStudentId});
    f.Drain(50);
    f.Post(FrameCastingPart::kCmdAllowVideo);
    std::vector<Bytes> sent = f.Drain(kQuietMs);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Relay(kToUser, kStudentId, kTeacherId, 0x01240F01, {}));
    EXPECT_EQ(sent[1], FlagRequest(kUserFlagVideoCasting, 1, kStudentId));
    EXPECT_EQ(ShownMembers(f), std::set<DWORD>{kStudentId}) << "shown without a view request";
    MemberRecord(kStudentId)->flags |= kUserFlagVideoCasting;
    f.Post(FrameCastingPart::kCmdAllowVideo);
    sent = f.Drain(kQuietMs);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Relay(kToUser, kStudentId, kTeacherId, 0x01240F00, {}));
    EXPECT_EQ(sent[1], FlagRequest(kUserFlagVideoCasting, 0, kStudentId));

    // Kick-out of a teacher and a student: the teacher is dropped; the steps come 300 ms apart
    // on timers, and a second kick-out meanwhile is not started.
    p.m_nKickoutScore = 5;
    p.m_nKickoutTime = 20;
    f.Select({kTeacherId, kStudentId});
    f.Drain(50);
    f.frame->OnCommand(kCmdKickOut);
    EXPECT_TRUE(f.frame->Control().KickOutRunning()) << "the command returned before its waits";
    f.Select({kOtherStudentId});
    f.frame->OnCommand(kCmdKickOut);
    sent = Collect(f, 5);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0],
              Cat({U32s({0x01211500}), {8}, U32s({1, static_cast<DWORD>(-5), 1, kStudentId})}));
    EXPECT_EQ(sent[1], U32s({0x01210600, 5, 1, kStudentId}));
    EXPECT_EQ(sent[2], Relay(kToGroup, 5, kTeacherId, 0x01341700, U32s({20})));
    EXPECT_EQ(sent[3], U32s({0x01210700, 5}));
    EXPECT_EQ(sent[4], U32s({0x01211801, 1, kStudentId}));
    EXPECT_FALSE(f.frame->Control().KickOutRunning());

    // Only teachers selected: nothing. The cast computer alone: removed here, nothing sent.
    f.Select({kTeacherId});
    f.Post(kCmdKickOut);
    EXPECT_TRUE(f.Drain(kQuietMs).empty());
    USER_RECORD cast = frametest::Member(kCastComputer, kRoleTeacher);
    std::snprintf(cast.displayName, sizeof cast.displayName, "cast");
    p.m_UserList.Add(cast);
    p.m_szAssistTarget = "cast";
    f.List()->Rebuild();
    f.Select({kCastComputer});
    f.Post(kCmdKickOut);
    EXPECT_TRUE(f.Drain(kQuietMs).empty());
    EXPECT_EQ(MemberRecord(kCastComputer), nullptr);
    EXPECT_TRUE(p.m_szAssistTarget.empty());
}

TEST(FrameCasting, TheSpeakerLimitNamesTheConfiguredMaximum) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_nMaxVocChannel = 8;
    // Nine others speak (one came in beyond the limit): the message still says 8.
    for (DWORD id = 20; id < 29; ++id)
        AddStudent(id, kUserFlagSpeaking);
    f.List()->Rebuild();
    f.dialogs.Clear();
    f.frame->OnCommand(kCmdCastVoice);
    f.Select({kStudentId});
    f.frame->OnCommand(FrameCastingPart::kCmdAllowSpeaking);
    const std::string limit = "There are 8 people in speaking,Please cancel one!";
    EXPECT_EQ(Boxes(f), (std::vector<std::string>{limit, limit}));
    EXPECT_FALSE(f.voice->Speaking());
    EXPECT_TRUE(f.Drain(kQuietMs).empty()) << "nothing sent";
    // Stopping a speaker is always possible.
    f.Select({20});
    f.frame->OnCommand(FrameCastingPart::kCmdAllowSpeaking);
    const std::vector<Bytes> sent = f.Drain(kQuietMs);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], Relay(kToUser, 20, kTeacherId, 0x01240D00, {}));
}

TEST(FrameCasting, SetAsSpeakerHandsTheTokenOverAndBack) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    // Ann holds the token and speaks; the teacher's own record holds it too.
    MemberRecord(kOtherStudentId)->flags |= kUserFlagInCharge | kUserFlagSpeaking;
    f.Select({kStudentId});
    f.Drain(50);
    f.Post(FrameCastingPart::kCmdSetSpeaker);
    std::vector<Bytes> sent = f.Drain(kQuietMs);
    const std::vector<Bytes> given = {
        Relay(kToUser, kOtherStudentId, kTeacherId, 0x01242600, {}),
        FlagRequest(kUserFlagInCharge, 0, kOtherStudentId),
        Relay(kToUser, kOtherStudentId, kTeacherId, 0x01240D00, {}),
        FlagRequest(kUserFlagSpeaking, 0, kOtherStudentId),
        Relay(kToUser, kStudentId, kTeacherId, 0x01242601, {}),
        FlagRequest(kUserFlagInCharge, 1, kStudentId),
        FlagRequest(kUserFlagSpeaking, 1, kStudentId),
        Relay(kToUser, kStudentId, kTeacherId, 0x01240D01, {}),
    };
    EXPECT_EQ(sent, given) << "I am not told to give up my own token";

    // The server's echo; then the same command takes it back: the word goes with it and the
    // token comes back to me.
    MemberRecord(kOtherStudentId)->flags &= ~(kUserFlagInCharge | kUserFlagSpeaking);
    MemberRecord(kStudentId)->flags |= kUserFlagInCharge | kUserFlagSpeaking;
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdSetSpeaker));
    f.Post(FrameCastingPart::kCmdSetSpeaker);
    sent = f.Drain(kQuietMs);
    const std::vector<Bytes> taken = {
        Relay(kToUser, kStudentId, kTeacherId, 0x01242600, {}),
        FlagRequest(kUserFlagInCharge, 0, kStudentId),
        FlagRequest(kUserFlagSpeaking, 0, kStudentId),
        Relay(kToUser, kStudentId, kTeacherId, 0x01240D00, {}),
        FlagRequest(kUserFlagInCharge, 1, kTeacherId),
    };
    EXPECT_EQ(sent, taken);
    (void)p;
}

TEST(FrameCasting, RotationOfTwoOverThreeShowsABThenCAThenBC) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    AddStudent(kThirdStudentId);
    f.List()->Rebuild();
    f.Select({kStudentId, kOtherStudentId, kThirdStudentId});
    f.Post(FrameCastingPart::kCmdRound2);
    EXPECT_EQ(ShownMembers(f), (std::set<DWORD>{kStudentId, kOtherStudentId}));
    EXPECT_TRUE(f.frame->IsTimerActive(CMainFrame::kTimerAutoRound));
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdRound2));
    EXPECT_FALSE(Ticked(f, FrameCastingPart::kCmdRound1));
    // Timer 3's ticks, without waiting for its minutes.
    f.frame->OnTimer(CMainFrame::kTimerAutoRound);
    EXPECT_EQ(ShownMembers(f), (std::set<DWORD>{kThirdStudentId, kStudentId}));
    f.frame->OnTimer(CMainFrame::kTimerAutoRound);
    EXPECT_EQ(ShownMembers(f), (std::set<DWORD>{kOtherStudentId, kThirdStudentId}));
    std::size_t index = 0;
    const std::vector<DWORD> abc{1, 2, 3};
    EXPECT_EQ(FrameCastingPart::NextRotationGroup(abc, &index, 2), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(FrameCastingPart::NextRotationGroup(abc, &index, 2), (std::vector<DWORD>{3, 1}));
    EXPECT_EQ(FrameCastingPart::NextRotationGroup(abc, &index, 2), (std::vector<DWORD>{2, 3}));
    f.Post(FrameCastingPart::kCmdEndRound);
    EXPECT_FALSE(f.frame->IsTimerActive(CMainFrame::kTimerAutoRound));
    EXPECT_TRUE(ShownMembers(f).empty());
    EXPECT_TRUE(f.casting->RotationList().empty());
}

// "Big icon" and "Report list": the view the member list shows is ticked and cannot be chosen
// again; the other can.
TEST(FrameCasting, TheMemberListViewItemsTickTheViewShown) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CommandStates& states = f.frame->Commands();
    auto shows = [&](bool report) {
        EXPECT_EQ(f.List()->IsReportView(), report);
        EXPECT_EQ(states.IsPressed(FrameSeatPart::kCmdReportList), report);
        EXPECT_EQ(states.IsEnabled(FrameSeatPart::kCmdReportList), !report);
        EXPECT_EQ(states.IsPressed(FrameSeatPart::kCmdBigIcon), !report);
        EXPECT_EQ(states.IsEnabled(FrameSeatPart::kCmdBigIcon), report);
    };
    shows(true);
    f.Post(FrameSeatPart::kCmdBigIcon);
    shows(false);
    f.Post(FrameSeatPart::kCmdReportList);
    shows(true);
}

TEST(FrameCasting, RemoteSettingsGoToOneMemberAGroupOrTheClass) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    const int preset3 = FrameCastingPart::kCmdFirstRemoteSetting + 3;
    const DWORD group = (kTeacherId << 24) | 3;
    const std::string done = "The setting has sended to the student!";

    f.Select({kStudentId});
    f.Drain(50);
    f.dialogs.Clear();
    f.Post(preset3);
    EXPECT_EQ(f.Drain(kQuietMs),
              (std::vector<Bytes>{Relay(kToUser, kStudentId, kTeacherId, 0x01342300, {3})}));
    EXPECT_EQ(Boxes(f), std::vector<std::string>{done});

    f.Select({kStudentId, kOtherStudentId});
    f.dialogs.Clear();
    f.frame->OnCommand(preset3);
    EXPECT_TRUE(Boxes(f).empty()) << "told only once the message went";
    EXPECT_TRUE(f.casting->GroupChainRunning());
    f.frame->OnCommand(preset3);  // a second one meanwhile is not started
    EXPECT_EQ(Collect(f, 3),
              (std::vector<Bytes>{U32s({0x01210600, group, 2, kStudentId, kOtherStudentId}),
                                  Relay(kToGroup, group, kTeacherId, 0x01342300, {3}),
                                  U32s({0x01210700, group})}));
    qttest::SpinUntil([&] { return !Boxes(f).empty(); }, frametest::kWaitMs);
    EXPECT_EQ(Boxes(f), std::vector<std::string>{done});

    SelectAll(f);
    f.Post(preset3);
    EXPECT_EQ(f.Drain(kQuietMs),
              (std::vector<Bytes>{Relay(kToGroup, 0xFFFFFFFD, kTeacherId, 0x01342300, {3})}));

    // The custom setting: the dialog opens with my own values; its 15 bytes go.
    CSysParam& p = SysParam();
    p.m_szVideo = {320, 240};
    p.m_nVideoCompressionStyle = 1;
    p.m_nVideoQuality = 60;
    p.m_nVideoFPS = 12;
    p.m_nVideoBandWidth = 256;
    p.m_nVoiceCompressStyle = 2;
    p.m_nImageCompressionStyle = 1;
    p.m_nImageQuality = 50;
    p.m_nImageFPS = 5;
    p.m_nScrBandWidth = 512;
    f.Select({kStudentId});
    int seenSizeRow = -1;
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (auto* remote = dynamic_cast<CRemoteSettingDlg*>(dlg)) {
            seenSizeRow = remote->VideoSize()->currentIndex();
            remote->VideoSize()->setCurrentIndex(0);  // 160 x 120
            remote->accept();
        } else if (dlg) {
            dlg->reject();
        }
    });
    f.Post(FrameCastingPart::kCmdCustomRemoteSetting);
    EXPECT_EQ(seenSizeRow, 2) << "320 x 240";
    MEDIA_SETTINGS want = p.CurrentMediaSettings();
    want.videoWidth = 160;
    want.videoHeight = 120;
    const auto bytes = MediaSettingsBytes(want);
    const std::vector<Bytes> custom = f.Drain(kQuietMs);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0], Relay(kToUser, kStudentId, kTeacherId, 0x01342301,
                               Bytes(bytes.begin(), bytes.end())));
    EXPECT_EQ(custom[0].size(), 20u + 15u);
    EXPECT_EQ(p.m_szVideo.cx, 320) << "my own size stays";
}

TEST(FrameCasting, AScreenCastPermissionThatCannotGoChangesNothing) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    USER_RECORD cast = frametest::Member(kCastComputer, kRoleTeacher);
    SysParam().m_UserList.Add(cast);
    f.List()->Rebuild();
    f.Select({kCastComputer});
    f.dialogs.Clear();
    f.Post(FrameCastingPart::kCmdAllowScreenCast);
    EXPECT_EQ(Boxes(f), std::vector<std::string>{
                            "The cast computer is not connected, the setting was not sent!"});
    EXPECT_FALSE(MemberRecord(kCastComputer)->flags & kUserFlagScreenCastAllowed);
    EXPECT_FALSE(Ticked(f, FrameCastingPart::kCmdAllowScreenCast));
}

TEST(FrameCasting, TheRightsItemsAreTickedFromTheSelectionAndTheClassDefaults) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    MemberRecord(kStudentId)->flags |= kUserFlagRecordAllowed;
    MemberRecord(kStudentId)->flags &= ~kUserFlagWhiteboardBanned;
    f.Select({kStudentId});
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdAuthoriseRecord));
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdAuthoriseWhiteboard));
    MemberRecord(kStudentId)->flags &= ~kUserFlagRecordAllowed;
    MemberRecord(kStudentId)->flags |= kUserFlagWhiteboardBanned;
    EXPECT_FALSE(Ticked(f, FrameCastingPart::kCmdAuthoriseRecord));
    EXPECT_FALSE(Ticked(f, FrameCastingPart::kCmdAuthoriseWhiteboard));

    // "Disable use whiteboard" for the whole class: every student, and later ones too.
    SelectAll(f);
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdAllowWhiteboard));
    f.Drain(50);
    f.Post(FrameCastingPart::kCmdDisableWhiteboard);
    const std::vector<Bytes> sent = f.Drain(kQuietMs);
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        FlagRequest(kUserFlagWhiteboardBanned, 1, kOtherStudentId)),
              sent.end());
    EXPECT_FALSE(f.frame->Control().defaultWhiteboardRight);
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdDisableWhiteboard));
    EXPECT_FALSE(Ticked(f, FrameCastingPart::kCmdAllowWhiteboard));
    AddStudent(kThirdStudentId);
    USER_RECORD joined = *MemberRecord(kThirdStudentId);
    f.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage,
                             ServerMessageHandler::kEventMemberJoined,
                             reinterpret_cast<LPARAM>(&joined));
    const std::vector<Bytes> later = f.Drain(kQuietMs);
    EXPECT_NE(std::find(later.begin(), later.end(),
                        FlagRequest(kUserFlagWhiteboardBanned, 1, kThirdStudentId)),
              later.end());
}

TEST(FrameCasting, TheTeachersAuditionTakesOnlyTheStudentItListensTo) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_nVoiceCompressStyle = 0;
    p.m_nWaveRecordDevice = 0;
    f.Select({kStudentId});
    f.Drain(50);
    f.Post(FrameCastingPart::kCmdAudition);
    CAuditionDlg* dlg = f.casting->Audition();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->TeacherSide());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Waiting for student ready...");
    std::vector<std::string> names{"Default device"};
    for (const std::string& n : AlsaDeviceNames(true))
        names.push_back(n);
    const std::vector<Bytes> sent = f.Drain(kQuietMs);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], Relay(kToUser, kStudentId, kTeacherId, 0x01342100,
                             audition::BuildSetup(0, 0, names)));
    EXPECT_FALSE(dlg->RemoteSetButton()->isEnabled());
    EXPECT_TRUE(Ticked(f, FrameCastingPart::kCmdAudition) || !dlg->isVisible());

    // Another student's messages do not pass the gate.
    const Bytes setup = audition::BuildSetup(1, 1, {"Default device", "null"});
    EXPECT_FALSE(f.Dispatch(33, 0, kOtherStudentId, setup));
    EXPECT_FALSE(f.Dispatch(33, 5, kOtherStudentId, audition::BuildText("Ann: hi\r\n")));
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Waiting for student ready...");
    // The student's answer: his codec and devices shown, remote setting enabled.
    ASSERT_TRUE(f.Dispatch(33, 0, kStudentId, setup));
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Audition");
    EXPECT_EQ(dlg->CodecList()->currentIndex(), 1);
    EXPECT_EQ(dlg->DeviceList()->count(), 2);
    EXPECT_EQ(dlg->DeviceList()->currentIndex(), 1);
    EXPECT_TRUE(dlg->RemoteSetButton()->isEnabled());
    EXPECT_TRUE(dlg->OwnMeter()->OwnsTalk());
    // Ten names are not shown.
    Bytes ten{1, 0, 10};
    for (int i = 0; i < 10; ++i)
        ten.insert(ten.end(), {1, 0, 'd'});
    ASSERT_TRUE(f.Dispatch(33, 0, kStudentId, ten));
    EXPECT_EQ(dlg->DeviceList()->count(), 0);
    ASSERT_TRUE(f.Dispatch(33, 5, kStudentId, audition::BuildText("Stu: ready\r\n")));
    EXPECT_TRUE(dlg->Conversation().contains("Stu: ready"));
    // The teacher's own voice cast waits for the audition's end.
    f.dialogs.Clear();
    f.frame->OnCommand(kCmdCastVoice);
    EXPECT_EQ(Boxes(f), std::vector<std::string>{
                            "You are audition a student, can not broadcast your voice now!"});

    // Remote set and a text line go to the student.
    f.Drain(50);
    dlg->CodecList()->setCurrentIndex(3);
    dlg->RemoteSetButton()->click();
    dlg->Input()->setText("  hello  ");
    dlg->SendLine();
    std::vector<Bytes> more = f.Drain(kQuietMs);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0], Relay(kToUser, kStudentId, kTeacherId, 0x01342104, Bytes{3, 0}));
    EXPECT_EQ(more[1], Relay(kToUser, kStudentId, kTeacherId, 0x01342105,
                             audition::BuildText("Teacher: hello\r\n")));

    // Closing asks; Yes lets him speak to the class.
    f.dialogs.Clear();
    f.dialogs.QueueAnswer(IDYES);
    dlg->close();
    qttest::Settle();
    EXPECT_EQ(Boxes(f), std::vector<std::string>{
                            "Audition completed, Would you like to broadcast his voice?"});
    const std::vector<Bytes> end = f.Drain(kQuietMs);
    ASSERT_GE(end.size(), 3u);
    EXPECT_EQ(end[0], Relay(kToUser, kStudentId, kTeacherId, 0x01342101, {}));
    EXPECT_NE(std::find(end.begin(), end.end(), FlagRequest(kUserFlagSpeaking, 1, kStudentId)),
              end.end());
    EXPECT_NE(
        std::find(end.begin(), end.end(), Relay(kToUser, kStudentId, kTeacherId, 0x01240D01, {})),
        end.end());
    EXPECT_EQ(f.casting->Audition(), nullptr);
    EXPECT_EQ(f.casting->AuditionPartner(), 0u);
}

TEST(FrameCasting, TheStudentsAuditionRefusesHostileMessages) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_nVoiceCompressStyle = 0;
    p.m_nWaveRecordDevice = 0;
    f.Drain(50);
    // A start from another student is not taken.
    EXPECT_FALSE(f.Dispatch(33, 0, kOtherStudentId, audition::BuildSetup(0, 0, {})));
    EXPECT_EQ(f.casting->Audition(), nullptr);
    ASSERT_TRUE(f.Dispatch(33, 0, kTeacherId, audition::BuildSetup(2, 0, {"Default device"})));
    CAuditionDlg* dlg = f.casting->Audition();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->TeacherSide());
    EXPECT_EQ(dlg->Partner(), kTeacherId);
    const std::vector<Bytes> answer = f.Drain(kQuietMs);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(frametest::U32At(answer[0], 12), 0x01342100u);
    EXPECT_EQ(frametest::U32At(answer[0], 4), kTeacherId);

    struct Case {
        const char* name;
        BYTE sub;
        DWORD sender;
        Bytes body;
    };
    const Case hostile[] = {
        {"short", 4, kTeacherId, {1}},
        {"codec 7", 4, kTeacherId, {7, 0}},
        {"device 99", 4, kTeacherId, {1, 99}},
        {"wrong sender", 4, kOtherStudentId, {1, 0}},
        {"text without its zero", 5, kTeacherId, {'T', ':', ' ', 'x'}},
        {"start from another student", 0, kOtherStudentId, audition::BuildSetup(1, 0, {})},
        {"empty text", 5, kTeacherId, {}},
    };
    const QString before = dlg->Conversation();
    for (const Case& c : hostile) {
        f.Dispatch(33, c.sub, c.sender, c.body);
        EXPECT_EQ(p.m_nVoiceCompressStyle, 0) << c.name;
        EXPECT_EQ(p.m_nWaveRecordDevice, 0) << c.name;
        EXPECT_EQ(dlg->Conversation(), before) << c.name;
        EXPECT_EQ(f.casting->Audition(), dlg) << c.name;
        EXPECT_EQ(dlg->Partner(), kTeacherId) << c.name;
    }
    // The same setting again appends nothing; a new codec is taken and said.
    ASSERT_TRUE(f.Dispatch(33, 4, kTeacherId, {0, 0}));
    EXPECT_EQ(dlg->Conversation(), before);
    ASSERT_TRUE(f.Dispatch(33, 4, kTeacherId, {2, 0}));
    EXPECT_EQ(p.m_nVoiceCompressStyle, 2);
    EXPECT_TRUE(dlg->Conversation().contains("The voice compressor set:G721 32kbps"));
    ASSERT_TRUE(f.Dispatch(33, 5, kTeacherId, audition::BuildText("Teacher: hi\r\n")));
    EXPECT_TRUE(dlg->Conversation().endsWith("Teacher: hi"));
    // The student cannot close it; the teacher's end does.
    dlg->close();
    EXPECT_EQ(f.casting->Audition(), dlg);
    ASSERT_TRUE(f.Dispatch(33, 1, kTeacherId, {}));
    qttest::Settle();
    EXPECT_EQ(f.casting->Audition(), nullptr);
}

TEST(FrameCasting, TheConversationKeepsItsLastHundredLines) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    ASSERT_TRUE(f.Dispatch(33, 0, kTeacherId, audition::BuildSetup(0, 0, {})));
    CAuditionDlg* dlg = f.casting->Audition();
    ASSERT_NE(dlg, nullptr);
    for (int i = 1; i <= 101; ++i)
        dlg->AppendText(QString("line %1\r\n").arg(i));
    EXPECT_EQ(dlg->LineCount(), 100);
    EXPECT_TRUE(dlg->Conversation().startsWith("line 2\n"));
}

TEST(FrameCasting, TheOwnCameraButtonKeepsTheClassRules) {
    struct Case {
        const char* name;
        DWORD me;
        DWORD role;
        BOOL admin;
        const char* message;
    };
    for (const Case c : {Case{"no admin mode", kTeacherId, kRoleTeacher, 0,
                              "You can't use this function on the no adminmode!"},
                         Case{"a student who is not the speaker", kStudentId, kRoleStudent, 1,
                              "You are not the speaker!"}}) {
        FullFrame f(c.me, c.role);
        ASSERT_TRUE(f.created) << c.name;
        SysParam().m_bAdminMode = c.admin;
        f.dialogs.Clear();
        f.Drain(50);
        f.Post(32772);
        EXPECT_EQ(Boxes(f), std::vector<std::string>{c.message}) << c.name;
        EXPECT_FALSE(f.frame->Commands().IsPressed(32772)) << c.name;
        EXPECT_TRUE(f.Drain(kQuietMs).empty()) << c.name << ": nothing sent";
    }
}
