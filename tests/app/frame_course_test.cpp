// The courseware and lesson recording in the main frame: the browser pane and the course tree
// in their panes, page changes of the teacher reaching the browser, the current page sent to
// a member who joins, and a lesson recorded from the dispatcher and played back through it.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameCoursePart.h"
#include "app/PeerCommandDispatcher.h"
#include "config/CSysParam.h"
#include "courseware/BrowserControl.h"
#include "courseware/CCourseTreeCtrl.h"
#include "courseware/CKvExplorer.h"
#include "courseware/WebPageSync.h"
#include "frame_world_fixture.h"
#include "net/ServerMessageHandler.h"
#include "panes/CKelvandriumView.h"
#include "panes/CSeatView.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseRecordFormat.h"
#include "shell/CommandStates.h"

namespace {

using namespace frametest;
using qttest::SpinUntil;

// A browser that records what it is asked and raises its events when the test says.
class ScriptedBrowser : public BrowserControl {
  public:
    QWidget* Widget() override { return nullptr; }
    void SetEvents(Events events) override { events_ = std::move(events); }
    void Stop() override {}
    void Navigate(const QString& url, const QString& targetFrame) override {
        if (targetFrame.isEmpty()) navigations.push_back(url);
    }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    QString LocationUrl() const override { return location; }
    // The page finished loading as a real browser reports it.
    void Complete(const QString& url) {
        location = url;
        if (events_.beforeNavigate) events_.beforeNavigate(url, {});
        if (events_.navigateComplete) events_.navigateComplete(url);
    }

    std::vector<QString> navigations;
    QString location;

  private:
    Events events_;
};

// A frame with the course part for one member of a classroom of a teacher and two students;
// the main link is connected to a loopback peer that stands for the server.
struct CourseWorld : frametest::World {
    CourseWorld(DWORD myId, DWORD myRole, bool realBrowser = false) {
        CSysParam& p = SysParam();
        p.m_szReceiveDir = (home.Path() / "received").string();
        p.m_strHomePage = "http://example.org/home.htm";
        p.m_Me.id = myId;
        p.m_Me.role = myRole;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom | kUserFlagRecordAllowed |
                       (myRole == kRoleTeacher ? kUserFlagInCharge : 0);
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "m%u", myId);
        p.m_Classroom.id = 1;
        p.m_Teacher.id = kTeacherId;
        AddMember(kTeacherId, kRoleTeacher, kUserFlagInCharge);
        AddMember(kStudentId, kRoleStudent, 0);
        EXPECT_TRUE(ConnectMainLink());
        std::unique_ptr<ScriptedBrowser> fake;
        if (!realBrowser) fake = std::make_unique<ScriptedBrowser>();
        browser = fake.get();
        part = MakeFrame<FrameCoursePart>(std::move(fake));
        created = frame->Create();
        if (part->Explorer()) part->Explorer()->SetPendingFrameDelay(0);
    }
    // The next message the "server" got whose bytes hold needle, without the packet header.
    std::optional<Bytes> NextHolding(const std::string& needle) {
        for (int i = 0; i < 50; ++i) {
            auto payload = mainServer->NextFrame(kWaitMs);
            if (!payload) return std::nullopt;
            if (std::search(payload->begin(), payload->end(), needle.begin(), needle.end()) !=
                payload->end())
                return Bytes(payload->begin() + std::min<std::size_t>(9, payload->size()),
                             payload->end());
        }
        return std::nullopt;
    }

    FrameCoursePart* part = nullptr;
    ScriptedBrowser* browser = nullptr;
    bool created = false;
};

Bytes SyncBody(const std::string& page) {
    const auto body = EncodeWebPageSync({page, page, ""});
    return body ? Bytes(body->begin(), body->end()) : Bytes{};
}

TEST(FrameCourse, TheBrowserAndTheCourseTreeAreInTheirPanes) {
    CourseWorld w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.created);
    ASSERT_NE(w.part->Explorer(), nullptr);
    EXPECT_TRUE(w.frame->MainView()->CoursewareContainer()->isAncestorOf(w.part->Explorer()));
    ASSERT_NE(w.part->CourseTree(), nullptr);
    EXPECT_EQ(w.frame->SeatView()->CourseTree(), w.part->CourseTree());
    // The tree's list lives in the user's own folder, not in the program's.
    EXPECT_EQ(std::filesystem::path(w.part->CourseTree()->DefaultListPath()).parent_path(),
              std::filesystem::path(w.part->CoursewareDir()));
}

TEST(FrameCourse, TheProgramsBrowserLivesInTheCoursewarePage) {
    CourseWorld w(kStudentId, kRoleStudent, true);
    ASSERT_TRUE(w.created);
    QWidget* view = w.part->Explorer()->Browser().Widget();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(w.frame->MainView()->CoursewareContainer()->isAncestorOf(view));
}

TEST(FrameCourse, PageChangesOfTheTeacherAreFollowedAndOthersDroppedUnrecorded) {
    CourseWorld w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.created);
    AddMember(kOtherStudentId, kRoleStudent, 0);
    w.frame->ShowMainPage(0x10011);
    ASSERT_NE(w.frame->CurrentMainPage(), CMainFrame::kPageCourseware);

    // A student's page change neither navigates nor brings the page up, nor is it recorded.
    w.HookRecorder();
    w.recording = true;
    EXPECT_FALSE(w.Dispatch(6, 0, kOtherStudentId, SyncBody("http://example.org/s.htm")));
    EXPECT_TRUE(w.browser->navigations.empty());
    EXPECT_NE(w.frame->CurrentMainPage(), CMainFrame::kPageCourseware);
    EXPECT_TRUE(w.Records().empty());
    w.recording = false;

    EXPECT_TRUE(w.Dispatch(6, 0, kTeacherId, SyncBody("http://example.org/lesson1.htm")));
    ASSERT_EQ(w.browser->navigations.size(), 1u);
    EXPECT_EQ(w.browser->navigations[0], "http://example.org/lesson1.htm");
    EXPECT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageCourseware);

    // A short body is no page change.
    EXPECT_TRUE(w.Dispatch(6, 0, kTeacherId, Bytes(100, 0)));
    EXPECT_EQ(w.browser->navigations.size(), 1u);
}

TEST(FrameCourse, HomeNavigatesAndAJoiningMemberGetsTheCurrentPage) {
    CourseWorld w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.created);
    w.frame->OnCommand(FrameCoursePart::kCmdBrowserHome);
    ASSERT_EQ(w.browser->navigations.size(), 1u);
    EXPECT_EQ(w.browser->navigations[0], "http://example.org/home.htm");
    w.browser->Complete("http://example.org/home.htm");

    const USER_RECORD joined = AddMember(kOtherStudentId, kRoleStudent, 0);
    w.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage,
                             ServerMessageHandler::kEventMemberJoined,
                             reinterpret_cast<LPARAM>(&joined));
    // The completed navigation went to the class; the page then goes to that member alone:
    // relay header (word, target, sender, inner word of command 6), then the body.
    auto u32 = [](const Bytes& m, std::size_t at) {
        return static_cast<DWORD>(m[at]) | static_cast<DWORD>(m[at + 1]) << 8 |
               static_cast<DWORD>(m[at + 2]) << 16 | static_cast<DWORD>(m[at + 3]) << 24;
    };
    auto target = [&](const Bytes& m) {
        for (std::size_t at = 0; at + 4 <= kRelayHeaderSize; at += 4)
            if (u32(m, at) == kOtherStudentId || u32(m, at) == kGroupWholeClass) return u32(m, at);
        return DWORD{0};
    };
    std::optional<Bytes> sent;
    bool toClass = false;
    for (int i = 0; i < 4 && !sent; ++i) {
        auto m = w.NextHolding("http://example.org/home.htm");
        ASSERT_TRUE(m);
        ASSERT_EQ(m->size(), kPageSyncMessageSize);
        if (target(*m) == kGroupWholeClass) toClass = true;
        if (target(*m) == kOtherStudentId) sent = m;
    }
    EXPECT_TRUE(toClass);
    ASSERT_TRUE(sent);
    const auto sync = DecodeWebPageSync(std::span<const BYTE>(*sent).subspan(kRelayHeaderSize));
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->framePage, "http://example.org/home.htm");
}

TEST(FrameCourse, ThePageButtonsOfTheMemberInChargeBringTheClassAlong) {
    CourseWorld w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.created);
    struct Case {
        int command;
        int page;
        BYTE peerCommand;
    };
    for (const Case c :
         {Case{FrameCoursePart::kCmdWhiteboardPage, CMainFrame::kPageWhiteboard, 17},
          Case{FrameCoursePart::kCmdCoursewarePage, CMainFrame::kPageCourseware, 16}}) {
        w.frame->OnCommand(c.command);
        EXPECT_EQ(w.frame->CurrentMainPage(), c.page);
        const COMMAND_WORD word = MakePeerWord(c.peerCommand, 1, kClassQueued);
        const std::string needle{
            static_cast<char>(word & 0xFF), static_cast<char>(word >> 8 & 0xFF),
            static_cast<char>(word >> 16 & 0xFF), static_cast<char>(word >> 24 & 0xFF)};
        const auto sent = w.NextHolding(needle);
        ASSERT_TRUE(sent) << c.command;
        EXPECT_EQ(sent->size(), kRelayHeaderSize) << c.command;
    }
}

TEST(FrameCourse, ALessonIsRecordedFromTheDispatcherAndPlayedBackThroughIt) {
    CourseWorld w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.created);
    const std::filesystem::path file = w.home.Path() / "lesson.kvc";

    // Record: the save dialog proposes a name in a folder this user can write, the answer
    // starts the recording and its dialog.
    w.world.dialogs.QueueFiles({QString::fromStdString(file.string())});
    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    ASSERT_EQ(w.world.dialogs.FileDialogs().size(), 1u);
    const QString proposed = w.world.dialogs.FileDialogs()[0].request.initialPath;
    EXPECT_TRUE(proposed.endsWith(".kvc")) << proposed.toStdString();
    EXPECT_TRUE(proposed.contains("record-")) << proposed.toStdString();
    ASSERT_TRUE(w.part->Recorder().IsOpen());
    EXPECT_TRUE(w.frame->Recording());
    EXPECT_TRUE(w.frame->Commands().IsPressed(FrameCoursePart::kCmdRecordCourse));
    ASSERT_NE(w.part->RecordingDialog(), nullptr);

    const std::string line = "hello class";
    const Bytes chat(line.begin(), line.end());
    EXPECT_TRUE(w.Dispatch(0, 0, kTeacherId, chat));

    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    EXPECT_FALSE(w.part->Recorder().IsOpen());
    EXPECT_FALSE(w.frame->Commands().IsPressed(FrameCoursePart::kCmdRecordCourse));
    EXPECT_EQ(w.part->RecordingDialog(), nullptr);
    EXPECT_EQ(w.world.dialogs.FileDialogs().size(), 1u);

    {
        CRawFile raw;
        ASSERT_TRUE(raw.Open(file, CRawFile::kGenericRead));
        course::CourseFileReader reader(raw);
        std::vector<DWORD> types;
        Bytes text;
        course::Record r;
        while (reader.Next(r) == course::ReadStatus::kRecord) {
            types.push_back(r.header.type);
            if (r.header.type == course::kTagTEXT) text = r.data;
        }
        EXPECT_EQ(types,
                  (std::vector<DWORD>{course::kTagLENR, course::kTagTEXT, course::kTagSCLK}));
        EXPECT_EQ(text, chat);
    }

    // Play it back: the chat line comes through the dispatcher from member 0.
    std::mutex lock;
    std::vector<std::pair<DWORD, Bytes>> replayed;
    w.frame->Dispatcher().SetHandler(0, [&](const PeerCommand& c) {
        std::lock_guard<std::mutex> guard(lock);
        replayed.emplace_back(c.sender, Bytes(c.body, c.body + c.length));
    });
    w.part->PlayCourseFile(file.string());
    EXPECT_TRUE(w.frame->Commands().IsPressed(FrameCoursePart::kCmdPlaybackPlay));
    ASSERT_TRUE(SpinUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return !replayed.empty();
        },
        kWaitMs));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(replayed[0].first, PeerCommandDispatcher::kReplayedSender);
        EXPECT_EQ(replayed[0].second, chat);
    }
    // The end of the file stops the playback and releases its buttons.
    ASSERT_TRUE(SpinUntil([&] { return !w.part->Player().IsOpen(); }, kWaitMs));
    EXPECT_FALSE(w.frame->Commands().IsPressed(FrameCoursePart::kCmdPlaybackPlay));
    EXPECT_EQ(w.part->OnStopPlayback(), 0);
}

TEST(FrameCourse, RecordingNeedsAClassroomAndTheRightAndAFileThatCanBeMade) {
    CourseWorld w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.created);
    CSysParam& p = SysParam();

    p.m_Me.flags &= ~kUserFlagRecordAllowed;
    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    EXPECT_TRUE(w.world.dialogs.FileDialogs().empty());
    ASSERT_EQ(w.world.dialogs.MessageBoxes().size(), 1u);
    EXPECT_FALSE(w.part->Recorder().IsOpen());

    p.m_Me.flags |= kUserFlagRecordAllowed;
    // A folder that does not exist: nothing recorded, the button released.
    w.world.dialogs.QueueFiles(
        {QString::fromStdString((w.home.Path() / "missing" / "x.kvc").string())});
    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    EXPECT_FALSE(w.part->Recorder().IsOpen());
    EXPECT_FALSE(w.frame->Commands().IsPressed(FrameCoursePart::kCmdRecordCourse));
    EXPECT_EQ(w.part->RecordingDialog(), nullptr);

    p.m_Classroom.id = 0;
    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    EXPECT_EQ(w.world.dialogs.FileDialogs().size(), 1u);
    EXPECT_FALSE(w.part->Recorder().IsOpen());
}

TEST(FrameCourse, AFileThatCannotBeOpenedPlaysNothing) {
    CourseWorld w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.created);
    w.part->PlayCourseFile((w.home.Path() / "none.kvc").string());
    EXPECT_FALSE(w.part->Player().IsOpen());
    EXPECT_FALSE(w.frame->Commands().IsPressed(FrameCoursePart::kCmdPlaybackPlay));
    EXPECT_EQ(w.part->OnStopPlayback(), 0);
}

}  // namespace
