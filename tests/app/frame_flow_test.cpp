// Steps of the frame's flows that span its parts: event sounds played through the installed
// player, the member list kept as it is across flag and score events, the class talk ended
// after a lost link, private talks closed when a class talk or a playback begins and marked
// when the partner speaks, the status bar following the ShowInfo setting, the cast computer in
// the chat's list, the send dialog gone with the link, the discussion row and full view, and
// allowing a member to speak from the member list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/CConnectingDlg.h"
#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameFilesPart.h"
#include "app/FrameQuizPart.h"
#include "app/FrameReelcastPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameVoicePart.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "courseware/CCourseTreeCtrl.h"
#include "discussion/CChatDlg.h"
#include "discussion/CForumView.h"
#include "discussion/CPrivateTalkDlg.h"
#include "discussion/CStudentBarDlg.h"
#include "discussion/PrivateTalkRequests.h"
#include "filedist/CSendFileDlg.h"
#include "full_frame_fixture.h"
#include "media/EventSoundPlayer.h"
#include "net/ServerMessageHandler.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "quiz/QuizFiles.h"
#include "recording/CRecordingDlg.h"
#include "reelcast/CMCIWnd.h"
#include "screen/CScreenCaster.h"
#include "shell/CFixedSplitterWnd.h"
#include "shell/CommandStates.h"

namespace {

using namespace fullframe;
using qttest::SpinUntil;

// A short wave file: 8000 Hz mono, 16 bits, 800 samples.
std::filesystem::path WriteWave(const std::filesystem::path& dir) {
    const std::filesystem::path path = dir / "event.wav";
    ByteWriter w;
    const DWORD dataBytes = 1600;
    w.WriteBytes(reinterpret_cast<const BYTE*>("RIFF"), 4);
    w.WriteU32(36 + dataBytes);
    w.WriteBytes(reinterpret_cast<const BYTE*>("WAVEfmt "), 8);
    w.WriteU32(16);
    w.WriteU16(1);
    w.WriteU16(1);
    w.WriteU32(8000);
    w.WriteU32(16000);
    w.WriteU16(2);
    w.WriteU16(16);
    w.WriteBytes(reinterpret_cast<const BYTE*>("data"), 4);
    w.WriteU32(dataBytes);
    for (DWORD i = 0; i < dataBytes; ++i)
        w.WriteU8(static_cast<BYTE>(i));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.Bytes().data()),
              static_cast<std::streamsize>(w.Bytes().size()));
    return path;
}

// The server's flag event: bits, set, the ids.
// Whether a send-file dialog shows.
bool SendDialogVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && dynamic_cast<filedist::CSendFileDlg*>(w)) return true;
    return false;
}

// The reconnect dialog is turned down as soon as it shows; count, when given, counts it.
[[nodiscard]] std::unique_ptr<QObject> RejectReconnects(int* count = nullptr) {
    return qttest::EveryModal<CConnectingDlg>([count](CConnectingDlg* d) {
        if (count) ++*count;
        d->reject();
    });
}

Bytes FlagEvent(DWORD bits, bool set, const std::vector<DWORD>& ids) {
    ByteWriter w;
    w.WriteU32(bits);
    w.WriteU8(set ? 1 : 0);
    w.WriteU32(static_cast<DWORD>(ids.size()));
    for (DWORD id : ids)
        w.WriteU32(id);
    return w.Bytes();
}

void ServerEvent(FullFrame& f, WORD code, const Bytes& body = {}) {
    const WPARAM w = static_cast<WPARAM>(code) | (static_cast<WPARAM>(body.size()) << 16);
    f.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage, w,
                             reinterpret_cast<LPARAM>(body.empty() ? nullptr : body.data()));
    qttest::Settle();
}

std::vector<std::string> RowTexts(CMemberListCtrl* list) {
    std::vector<std::string> rows;
    for (int row = 0; row < list->count(); ++row)
        rows.push_back(list->item(row)->text().toStdString());
    return rows;
}

std::vector<DWORD> Selected(CMemberListCtrl* list) {
    return list->GetSelectedIds();
}

struct PlayedSounds {
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> played;
    void Install() {
        SysParam().SetSoundPlayer([this](const std::string& path, bool repeat) {
            std::lock_guard g(lock);
            played.emplace_back(path, repeat);
        });
    }
    std::vector<std::pair<std::string, bool>> Get() {
        std::lock_guard g(lock);
        return played;
    }
};

TEST(FrameFlow, TheFrameInstallsAPlayerThatPlaysTheEventSounds) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    // The media window plays them (wave files among them).
    ASSERT_NE(f.reelcast, nullptr);
    CMCIWnd* media = f.reelcast->MediaWindow();
    ASSERT_NE(media, nullptr);
    CSysParam& p = SysParam();
    p.m_Sounds[kSoundStartClass].path = WriteWave(f.home.Path()).string();
    p.m_Sounds[kSoundStartClass].play = 1;
    const int before = media->PlayedToEnd();
    EXPECT_TRUE(p.PlayEventSound(kSoundStartClass, FALSE));
    EXPECT_TRUE(SpinUntil([&] { return media->PlayedToEnd() > before; }));
    EXPECT_EQ(media->FileType(), CMCIWnd::kWave);
}

// A received test paper whose attached document is music: the answer sheet opens and the
// music plays in the media window.
TEST(FrameFlow, ATestPapersMusicPlaysInTheMediaWindow) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    CMCIWnd* media = f.reelcast->MediaWindow();
    ASSERT_NE(media, nullptr);
    quiz::TestPaper paper;
    paper.words.assign(2, 0x0101);
    paper.minutes = 5;
    paper.hasDocument = true;
    paper.documentName = "question.mid";
    // One track, 96 ticks a quarter: middle C for a quarter, then the track's end.
    paper.document = {'M', 'T', 'h',  'd',  0,   0,   0, 6,    0,    0,  0, 1,
                      0,   96,  'M',  'T',  'r', 'k', 0, 0,    0,    12, 0, 0x90,
                      60,  100, 0x60, 0x80, 60,  0,   0, 0xFF, 0x2F, 0};
    const auto path = f.home.Path() / "paper.kqz";
    ASSERT_TRUE(quiz::WriteWholeFile(path, quiz::WritePaperBytes(paper)));
    const int before = media->PlayedToEnd();
    ASSERT_TRUE(f.frame->Control().Seams().openTestPaper);
    f.frame->Control().Seams().openTestPaper(path.string());
    ASSERT_NE(f.quiz->AnswerSheet(), nullptr);
    EXPECT_TRUE(SpinUntil([&] { return media->PlayedToEnd() > before; }));
    EXPECT_EQ(media->FileType(), CMCIWnd::kMidi);
    EXPECT_TRUE(media->LastError().isEmpty()) << media->LastError().toStdString();
}

TEST(FrameFlow, StartOfClassAndTalkRequestsSoundThroughThePlayer) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    const std::string wave = WriteWave(f.home.Path()).string();
    for (UINT s : {kSoundStartClass, kSoundRequest}) {
        p.m_Sounds[s].path = wave;
        p.m_Sounds[s].play = 1;
    }
    PlayedSounds sounds;
    sounds.Install();
    // The teacher starts the class: its sound, once.
    f.Dispatch(ClassroomControl::kPeerStartClassSound, 0, kTeacherId);
    EXPECT_TRUE(SpinUntil([&] { return !sounds.Get().empty(); }));
    ASSERT_FALSE(sounds.Get().empty());
    EXPECT_EQ(sounds.Get().front(), std::make_pair(wave, false));
    // The teacher asks me for a private talk: the request sound, repeated until answered.
    f.Dispatch(11, 2, kTeacherId, Bytes{1});
    EXPECT_TRUE(SpinUntil([&] { return sounds.Get().size() >= 2; }));
    ASSERT_GE(sounds.Get().size(), 2u);
    EXPECT_EQ(sounds.Get()[1], std::make_pair(wave, true));
    SysParam().SetSoundPlayer(nullptr);
}

TEST(FrameFlow, SelectionAndSortOutliveFlagAndScoreEvents) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CMemberListCtrl* list = f.List();
    list->SortByName();
    list->SortByName();  // descending: "Stu" before "Ann"
    const std::vector<std::string> order = RowTexts(list);
    f.Select({kOtherStudentId});
    // Stu raises his hand, then gets points.
    ServerEvent(f, ServerMessageHandler::kEventMemberFlags,
                FlagEvent(kUserFlagHandUp, true, {kStudentId}));
    EXPECT_EQ(RowTexts(list), order);
    EXPECT_EQ(Selected(list), std::vector<DWORD>{kOtherStudentId});
    ByteWriter score;
    score.WriteU32(1);
    score.WriteI32(5);
    score.WriteU32(1);
    score.WriteU32(kStudentId);
    ServerEvent(f, ServerMessageHandler::kEventScore, score.Bytes());
    EXPECT_EQ(RowTexts(list), order);
    EXPECT_EQ(Selected(list), std::vector<DWORD>{kOtherStudentId});
    // The row shows the raised hand.
    const int row = list->RowOf(SysParam().m_UserList.FindUser(kStudentId));
    bool handShown = false;
    for (const auto& icon : list->StatusIconsOfRow(row))
        handShown = handShown || icon.icon == CMemberListCtrl::kIconHandUp;
    EXPECT_TRUE(handShown);
}

TEST(FrameFlow, ALostLinkEndsTheClassTalkAlthoughMyFlagsAreGone) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    const auto reject = RejectReconnects();
    f.Post(frame_cmd::kCastVoice);
    ASSERT_TRUE(f.voice->Speaking());
    // The server handler clears my flags before it reports the lost link.
    SysParam().m_Me.flags = 0;
    f.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage,
                             ServerMessageHandler::kEventConnectionLost, 0);
    EXPECT_FALSE(f.voice->Speaking());
    EXPECT_FALSE(f.frame->Commands().IsPressed(frame_cmd::kCastVoice));
}

// A course recorded during a screen broadcast starts from a whole picture, and so does what
// is recorded again after a pause: the sender is asked for a full frame each time.
TEST(FrameFlow, ARecordingDuringABroadcastAsksForAWholePictureAtEachStartAndResume) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    f.Post(FrameScreenPart::kCmdCastScreen);
    ASSERT_TRUE(f.screenPart->CastPanelOpen());
    const CScreenCaster* caster = f.screenPart->Caster();
    const int before = caster->FullFramesRequested();
    f.dialogs.QueueFiles({QString::fromStdString((f.home.Path() / "cast.kvc").string())});
    f.Post(FrameCoursePart::kCmdRecordCourse);
    ASSERT_TRUE(f.frame->Recording());
    EXPECT_EQ(caster->FullFramesRequested(), before + 1);
    CRecordingDlg* dialog = f.course->RecordingDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->PauseButton()->click();  // paused
    ASSERT_TRUE(dialog->IsPaused());
    dialog->PauseButton()->click();  // resumed
    ASSERT_FALSE(dialog->IsPaused());
    EXPECT_EQ(caster->FullFramesRequested(), before + 3);
    f.Post(FrameCoursePart::kCmdRecordCourse);
}

TEST(FrameFlow, AClassTalkClosesThePrivateTalks) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CForumView* forum = f.discussion->Forum();
    // Somebody else's talk to the class begins.
    forum->ShowPrivateTab(kStudentId, true, false);
    ASSERT_TRUE(SpinUntil([&] { return forum->HasPrivateTab(kStudentId); }));
    f.Dispatch(9, 1, kOtherStudentId);
    EXPECT_TRUE(SpinUntil([&] { return !forum->HasPrivateTab(kStudentId); }));
    // My own talk to the class begins.
    forum->ShowPrivateTab(kStudentId, true, false);
    ASSERT_TRUE(SpinUntil([&] { return forum->HasPrivateTab(kStudentId); }));
    f.Post(frame_cmd::kCastVoice);
    ASSERT_TRUE(f.voice->Speaking());
    EXPECT_TRUE(SpinUntil([&] { return !forum->HasPrivateTab(kStudentId); }));
}

TEST(FrameFlow, ThePartnersVoiceMarksHisPrivateTab) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CForumView* forum = f.discussion->Forum();
    forum->ShowPrivateTab(kStudentId, true, false);
    ASSERT_TRUE(SpinUntil([&] { return forum->PrivatePaneOf(kStudentId) != nullptr; }));
    forum->SelectPane(0);  // the class tab in front
    qttest::Settle();
    ASSERT_FALSE(forum->PrivatePaneOf(kStudentId)->IsDirty());
    // One block of plain samples (codec 4).
    ByteWriter voice;
    voice.WriteU8(4);
    voice.WriteU8(1);
    voice.WriteU16(480);
    for (int i = 0; i < 480; ++i)
        voice.WriteU8(0);
    f.Dispatch(FrameVoicePart::kPeerVoice, 0, kStudentId, voice.Bytes());
    EXPECT_TRUE(SpinUntil([&] {
        return forum->PrivatePaneOf(kStudentId) && forum->PrivatePaneOf(kStudentId)->IsDirty();
    }));
}

TEST(FrameFlow, TheStudentsStatusBarFollowsAllowSpeakingWithShowInfo) {
    for (const BOOL showInfo : {TRUE, FALSE}) {
        FullFrame f(kStudentId, kRoleStudent);
        ASSERT_TRUE(f.created);
        SysParam().m_bShowInfo = showInfo;
        CStudentBarDlg* bar = f.discussion->StudentBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_FALSE(bar->isVisible());
        f.Dispatch(ClassroomControl::kPeerAllowSpeaking, 1, kTeacherId);
        qttest::Settle();
        EXPECT_EQ(bar->isVisible(), showInfo != FALSE) << showInfo;
        f.Dispatch(ClassroomControl::kPeerAllowSpeaking, 0, kTeacherId);
        qttest::Settle();
        EXPECT_FALSE(bar->isVisible()) << showInfo;
    }
}

TEST(FrameFlow, TheTeachersBarComesWithAHandAndGoesWithTheLastWhenShowInfoSaysSo) {
    for (const BOOL showInfo : {TRUE, FALSE}) {
        FullFrame f(kTeacherId, kRoleTeacher);
        ASSERT_TRUE(f.created);
        SysParam().m_bShowInfo = showInfo;
        CStudentBarDlg* bar = f.discussion->StudentBar();
        ServerEvent(f, ServerMessageHandler::kEventMemberFlags,
                    FlagEvent(kUserFlagHandUp, true, {kStudentId}));
        EXPECT_EQ(bar->HandUpCount(), 1);
        EXPECT_TRUE(bar->isVisible()) << showInfo;
        ServerEvent(f, ServerMessageHandler::kEventMemberFlags,
                    FlagEvent(kUserFlagHandUp, false, {kStudentId}));
        EXPECT_EQ(bar->HandUpCount(), 0);
        // With no hand up the bar goes only when ShowInfo says so.
        EXPECT_EQ(bar->isVisible(), !showInfo) << showInfo;
        // A lost link takes the raised hands with the member list.
        ServerEvent(f, ServerMessageHandler::kEventMemberFlags,
                    FlagEvent(kUserFlagHandUp, true, {kStudentId}));
        ASSERT_EQ(bar->HandUpCount(), 1);
        f.discussion->OnServerEvent(ServerMessageHandler::kEventConnectionLost, 0);
        EXPECT_EQ(bar->HandUpCount(), 0);
        EXPECT_EQ(bar->isVisible(), !showInfo) << showInfo;
    }
}

TEST(FrameFlow, TheCastComputerComesAndGoesInTheChatsList) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    QComboBox* to = f.discussion->Forum()->Chat()->ToList();
    USER_RECORD pseudo = frametest::Member(0xFFFFFFFF, kRoleTeacher);
    std::snprintf(pseudo.displayName, sizeof pseudo.displayName, "%s", "CastPC");
    SysParam().m_UserList.Add(pseudo);
    ServerEvent(f, ServerMessageHandler::kEventAssistantSearch);
    EXPECT_GE(to->findText("CastPC"), 0);
    SysParam().m_UserList.RemoveAt(SysParam().m_UserList.IndexOf(0xFFFFFFFF));
    ServerEvent(f, ServerMessageHandler::kEventCastComputer);
    EXPECT_LT(to->findText("CastPC"), 0);
}

TEST(FrameFlow, ALostLinkClosesTheSendDialogWithoutAnUpload) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    const auto reject = RejectReconnects();
    f.Post(FrameFilesPart::kCmdSendFile);
    ASSERT_TRUE(SendDialogVisible());
    f.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage,
                             ServerMessageHandler::kEventConnectionLost, 0);
    EXPECT_FALSE(SendDialogVisible());
}

TEST(FrameFlow, FullViewTakesTheDiscussionRowAndGivesItBack) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CFixedSplitterWnd* split = f.frame->Splitter();
    f.frame->OnToggleDiscussion();
    ASSERT_NE(split->GetHiddenRow(), 1);
    f.frame->MainView()->SetFullView(true);
    EXPECT_EQ(split->GetHiddenRow(), 1);
    f.frame->MainView()->SetFullView(false);
    EXPECT_NE(split->GetHiddenRow(), 1);
    // A row hidden before full view stays hidden after it.
    f.frame->OnToggleDiscussion();
    f.frame->MainView()->SetFullView(true);
    f.frame->MainView()->SetFullView(false);
    EXPECT_EQ(split->GetHiddenRow(), 1);
}

TEST(FrameFlow, AllowSpeakingFromTheMemberListGivesAndTakesTheWord) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    f.Select({kStudentId});
    f.Drain(50);
    f.Post(32803);
    std::vector<Bytes> sent = f.Drain(300);
    bool flagSet = false, told = false;
    for (const Bytes& m : sent) {
        if (m == frametest::FlagRequest(kUserFlagSpeaking, 1, kStudentId)) flagSet = true;
        if ((InnerWord(m) & 0x00FFFF00) == 0x00240D00 && (InnerWord(m) & 0xFF) == 1 &&
            m.size() >= 8 && frametest::U32At(m, 4) == kStudentId)
            told = true;
    }
    EXPECT_TRUE(flagSet);
    EXPECT_TRUE(told);
    // He speaks now (the server said so): the same command takes the word back.
    SysParam().m_UserList.FindUser(kStudentId)->flags |= kUserFlagSpeaking;
    f.Post(32803);
    sent = f.Drain(300);
    bool cleared = false;
    for (const Bytes& m : sent)
        if (m == frametest::FlagRequest(kUserFlagSpeaking, 0, kStudentId)) cleared = true;
    EXPECT_TRUE(cleared);
}

TEST(FrameFlow, TheMemberMenuShowsTheAssistantsPowers) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    USER_RECORD assistant = frametest::Member(5, kRoleAssistant);
    std::snprintf(assistant.displayName, sizeof assistant.displayName, "%s", "Asst");
    SysParam().m_UserList.Add(assistant);
    f.List()->Rebuild();
    f.Select({5});
    // The video-control power is given (the mask is what the grant items show).
    SysParam().m_dwPowers = 1;
    f.frame->Commands().SetEnabled(32868, false);
    std::unique_ptr<QMenu> menu = f.List()->BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    bool ticked = false, greyed = false;
    for (QAction* a : menu->actions()) {
        if (a->data().toInt() == 32867) ticked = a->isChecked();
        if (a->data().toInt() == 32868) greyed = !a->isEnabled();
    }
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(greyed);
}

}  // namespace

namespace {

// What members were doing ends when a course plays: private talks close and the tutored
// student is let go.
TEST(FrameFlow, PlayingACourseClosesThePrivateTalksAndEndsTutoring) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    // A short lesson recorded here first.
    const std::filesystem::path file = f.home.Path() / "lesson.kvc";
    f.dialogs.QueueFiles({QString::fromStdString(file.string())});
    f.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    ASSERT_TRUE(f.frame->Recording());
    f.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    ASSERT_FALSE(f.frame->Recording());
    CForumView* forum = f.discussion->Forum();
    forum->ShowPrivateTab(kStudentId, true, false);
    ASSERT_TRUE(SpinUntil([&] { return forum->HasPrivateTab(kStudentId); }));
    SysParam().m_nTutorUser = static_cast<int>(kStudentId);  // the teacher tutors the student
    f.course->PlayCourseFile(file.string());
    EXPECT_TRUE(SpinUntil([&] { return !forum->HasPrivateTab(kStudentId); }));
    EXPECT_EQ(SysParam().m_nTutorUser, -1);
    f.frame->OnCommand(FrameCoursePart::kCmdPlaybackStop);
}

}  // namespace

namespace {

TEST(FrameFlow, AWithdrawnCoursePackageLeavesTheCache) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    const std::filesystem::path received = SysParam().m_szReceiveDir;
    std::filesystem::create_directories(received / "abc");
    std::ofstream(received / "abc" / "index.htm") << "page";
    std::ofstream(received / "abc.kvz") << "zip";
    std::ofstream(received / "keep.txt") << "other";
    // The teacher's notice: sender, one path as the sender named it.
    const std::string path = "course\\abc\\index.htm";
    ByteWriter body;
    body.WriteU32(kTeacherId);
    body.WriteU16(1);
    body.WriteU16(static_cast<WORD>(path.size()));
    body.WriteBytes(reinterpret_cast<const BYTE*>(path.data()), path.size());
    constexpr BYTE kDeletePackages = 7;
    f.frame->OnWindowMessage(ServerMessageHandler::kFileMessage,
                             (static_cast<WPARAM>(body.Bytes().size()) << 16) | kDeletePackages,
                             reinterpret_cast<LPARAM>(body.Bytes().data()));
    EXPECT_FALSE(std::filesystem::exists(received / "abc"));
    EXPECT_FALSE(std::filesystem::exists(received / "abc.kvz"));
    EXPECT_TRUE(std::filesystem::exists(received / "keep.txt"));
}

}  // namespace

namespace {

TEST(FrameFlow, NoPrivateTalkIsAskedWhileSomebodySpeaksOrInClassControl) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    PrivateTalkRequests* talks = f.discussion->Talks();
    f.Select({kOtherStudentId});
    SysParam().m_UserList.FindUser(kTeacherId)->flags |= kUserFlagSpeaking;
    f.Post(FrameDiscussionPart::kCmdPrivateTalk);
    EXPECT_EQ(talks->Request(), nullptr);
    SysParam().m_UserList.FindUser(kTeacherId)->flags &= ~kUserFlagSpeaking;
    SysParam().m_bAdminMode = 1;
    f.Post(FrameDiscussionPart::kCmdPrivateTalk);
    EXPECT_EQ(talks->Request(), nullptr);
    SysParam().m_bAdminMode = 0;
    f.Post(FrameDiscussionPart::kCmdPrivateTalk);
    EXPECT_NE(talks->Request(), nullptr);
}

}  // namespace

namespace {

TEST(FrameFlow, TheWatchFindingTheLinkGoneEmptiesTheListsAndReconnectsOnce) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    int reconnects = 0;
    const auto reject = RejectReconnects(&reconnects);
    f.Post(FrameFilesPart::kCmdSendFile);
    ASSERT_TRUE(SendDialogVisible());
    f.List()->Rebuild();
    auto memberRows = [&f] {
        int rows = 0;
        for (int row = 0; row < f.List()->count(); ++row)
            if (f.List()->RecordAt(row) != nullptr) ++rows;
        return rows;
    };
    ASSERT_GT(memberRows(), 0);
    QComboBox* to = f.discussion->Forum()->Chat()->ToList();
    ASSERT_GT(to->count(), 1);
    // The watch runs before the server handler has told of the loss.
    f.world.hub.MainLink().Close();
    ASSERT_NE(SysParam().m_Me.flags, 0u);
    f.frame->OnTimer(CMainFrame::kTimerWatch);
    EXPECT_FALSE(f.frame->IsTimerActive(CMainFrame::kTimerWatch));
    EXPECT_EQ(memberRows(), 0);
    EXPECT_LE(to->count(), 1);
    EXPECT_FALSE(SendDialogVisible());
    // Then the handler's report of the same loss comes: still one reconnection.
    f.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage,
                             ServerMessageHandler::kEventConnectionLost, 0);
    SpinUntil([&] { return reconnects > 1; }, 1500);
    EXPECT_EQ(reconnects, 1);
}

}  // namespace

namespace {

// The tick and enabled state of one item of the member list's menu for the selected rows.
std::optional<std::pair<bool, bool>> MenuItemState(CMemberListCtrl* list, int id) {
    std::unique_ptr<QMenu> menu = list->BuildContextMenu();
    if (!menu) return std::nullopt;
    std::vector<QMenu*> menus{menu.get()};
    while (!menus.empty()) {
        QMenu* m = menus.back();
        menus.pop_back();
        for (QAction* a : m->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            if (a->data().toInt() == id) return std::make_pair(a->isChecked(), a->isEnabled());
        }
    }
    return std::nullopt;
}

TEST(FrameFlow, PowerItemsFollowThePowersHoweverTheyChanged) {
    constexpr DWORD kAssistantId = 5;
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    frametest::AddMember(kAssistantId, kRoleAssistant);
    p.m_Assistant.id = kAssistantId;
    p.m_dwPowers = 0;
    f.List()->Rebuild();
    f.Select({kAssistantId});
    // 32869: the screen-cast power, granted from the assistant's row.
    ASSERT_EQ(MenuItemState(f.List(), 32869), std::make_pair(false, true));
    // The assistant asks for it and the teacher says yes: the grant item is ticked.
    f.dialogs.QueueAnswer(IDYES);
    ByteWriter body;
    body.WriteU32(4);
    f.frame->Control().OnPeerPowerRequest(body.Bytes().data(),
                                          static_cast<int>(body.Bytes().size()));
    EXPECT_EQ(p.m_dwPowers, 4u);
    EXPECT_EQ(MenuItemState(f.List(), 32869), std::make_pair(true, true));
    // Granting it again from the menu withdraws it.
    f.Post(32869);
    EXPECT_EQ(p.m_dwPowers, 0u);
    EXPECT_EQ(MenuItemState(f.List(), 32869), std::make_pair(false, true));
}

TEST(FrameFlow, AssistantsRequestItemIsTickedAndGreyedWhileThePowerIsHeld) {
    constexpr DWORD kAssistantId = frametest::kStudentId;
    FullFrame f(kAssistantId, kRoleAssistant);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_Teacher.id = kTeacherId;
    p.m_dwPowers = 8;
    f.List()->Rebuild();
    f.Select({kTeacherId});
    // 32875 asks for the courseware, which is held; 32872 asks for the video control.
    EXPECT_EQ(MenuItemState(f.List(), 32875), std::make_pair(true, false));
    EXPECT_EQ(MenuItemState(f.List(), 32872), std::make_pair(false, true));
}

}  // namespace

namespace {

TEST(FrameFlow, BrowserButtonsAreUsableOnTheCoursewarePageOnlyAndFitOnTheScreenPage) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    CommandStates& states = f.frame->Commands();
    const int browserButtons[] = {32783, 32780, 32786, 32784, 32785};
    auto all = [&](bool enabled) {
        for (int id : browserButtons)
            if (states.IsEnabled(id) != enabled) return false;
        return true;
    };
    f.frame->ShowMainPage(0x10000 | CMainFrame::kPageCourseware);
    EXPECT_TRUE(all(true));
    f.frame->ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
    EXPECT_TRUE(all(false));
    EXPECT_FALSE(states.IsEnabled(32797));
    EXPECT_FALSE(states.IsEnabled(32798));
    f.frame->ShowMainPage(0x10000 | CMainFrame::kPageScreen);
    EXPECT_TRUE(all(false));
    // The fit and full-view buttons belong to the screen page.
    EXPECT_TRUE(states.IsEnabled(32797));
    EXPECT_TRUE(states.IsEnabled(32798));
    f.frame->ShowMainPage(0x10000 | CMainFrame::kPageCourseware);
    EXPECT_TRUE(all(true));
    // Admin mode holds a student's off whatever page he turns to.
    f.frame->Control().OnPeerAdminMode(1);
    EXPECT_TRUE(all(false));
    f.frame->ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
    f.frame->ShowMainPage(0x10000 | CMainFrame::kPageCourseware);
    EXPECT_TRUE(all(false));
    f.frame->Control().OnPeerAdminMode(0);
    EXPECT_TRUE(all(true));
}

}  // namespace

namespace {

TEST(FrameFlow, NoCourseOpensWhileTheSendDialogUploads) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CCourseTreeCtrl* tree = f.course->CourseTree();
    ASSERT_NE(tree, nullptr);
    COURSE_ITEM course;
    course.id = tree->List().NextId();
    course.type = kCourseTypeCourse;
    course.sourceKind = 0;  // a web site
    course.SetName("Web lesson");
    course.SetSource("http://example.org/lesson.htm");
    tree->List().Append(course);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->InsertChildren(0, root);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == "Web lesson") item = root->child(i);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    auto opened = [&f] {
        for (const std::string& url : f.browser->navigations)
            if (url.find("lesson.htm") != std::string::npos) return true;
        return false;
    };
    // The send dialog shows: the course waits.
    f.Post(FrameFilesPart::kCmdSendFile);
    tree->OnOpenCourse();
    qttest::Settle();
    EXPECT_FALSE(opened());
    // Hidden, it is closed on the way and the course opens.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<filedist::CSendFileDlg*>(w)) w->hide();
    tree->OnOpenCourse();
    EXPECT_TRUE(SpinUntil(opened));
    bool sendDialogLeft = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        sendDialogLeft = sendDialogLeft || dynamic_cast<filedist::CSendFileDlg*>(w) != nullptr;
    EXPECT_FALSE(sendDialogLeft);
}

}  // namespace
