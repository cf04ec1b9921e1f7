// Page changes of the courseware pane: the 769-byte body and its message, who sends, what is
// sent for presentation framesets, how received changes are applied, and the refusal of
// hostile addresses and senders.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/ByteOrder.h"
#include "courseware/CourseUrl.h"
#include "courseware/WebPageSync.h"
#include "courseware_fixture.h"
#include "temp_dir_fixture.h"

using cwtest::PaneRig;
using cwtest::SyncBody;

namespace {

constexpr DWORD kTeacher = 11;
constexpr DWORD kAssistant = 12;
constexpr DWORD kStudent = 13;

ExplorerState TeacherInCharge() {
    ExplorerState s;
    s.role = 1;
    s.myId = kTeacher;
    s.inCharge = true;
    s.teacherId = kTeacher;
    s.loginName = "Teach";
    s.courseUrl = "http://srv/course/";
    return s;
}

ExplorerState Student(const std::string& receiveDir) {
    ExplorerState s;
    s.role = 2;
    s.myId = kStudent;
    s.teacherId = kTeacher;
    s.receiveDir = receiveDir;
    return s;
}

WEB_PAGE_SYNC SentSync(const std::vector<BYTE>& message) {
    EXPECT_EQ(message.size(), kPageSyncMessageSize);
    const auto sync = DecodeWebPageSync(std::span<const BYTE>(message).subspan(kRelayHeaderSize));
    EXPECT_TRUE(sync);
    return sync.value_or(WEB_PAGE_SYNC{});
}

// ---------------------------------------------------------------------------------------------
// The body and the message.

TEST(WebPageSyncCodec, FieldsRoundTripAtTheirLimits) {
    const std::string longest(kPageSyncMaxText, 'u');
    const WEB_PAGE_SYNC cases[] = {
        {"", "", ""},
        {"http://h/a.htm", "http://h/b.htm", "PPTSld"},
        {longest, longest, longest},
        {"http://h/\xE4\xB8\xAD.htm", "", "frame"},
    };
    for (const auto& sync : cases) {
        const auto body = EncodeWebPageSync(sync);
        ASSERT_TRUE(body);
        EXPECT_EQ((*body)[0], 0);
        EXPECT_EQ(DecodeWebPageSync(*body), sync);
    }
}

TEST(WebPageSyncCodec, TextsThatDoNotFitAreNotSentCut) {
    const std::string tooLong(kPageSyncFieldSize, 'u');
    EXPECT_FALSE(EncodeWebPageSync({tooLong, "", ""}));
    EXPECT_FALSE(EncodeWebPageSync({"", tooLong, ""}));
    EXPECT_FALSE(EncodeWebPageSync({"", "", tooLong}));
    EXPECT_FALSE(EncodeWebPageSync({std::string("a\0b", 3), "", ""}));
}

TEST(WebPageSyncCodec, ReceivedBodiesAreReadWithinTheirFields) {
    std::vector<BYTE> body(kWebPageSyncSize, 'x');  // no terminator anywhere
    body[0] = 0;
    auto sync = DecodeWebPageSync(body);
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->page, std::string(255, 'x'));
    EXPECT_EQ(sync->targetFrame, std::string(255, 'x'));

    struct Case {
        const char* what;
        std::size_t size;
        BYTE variant;
        bool accepted;
    };
    const Case cases[] = {
        {"empty", 0, 0, false},
        {"one byte short", kWebPageSyncSize - 1, 0, false},
        {"other variant", kWebPageSyncSize, 1, false},
        {"exact", kWebPageSyncSize, 0, true},
        {"trailing bytes", kWebPageSyncSize + 50, 0, true},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> b(c.size, 0);
        if (!b.empty()) b[0] = c.variant;
        EXPECT_EQ(DecodeWebPageSync(b).has_value(), c.accepted) << c.what;
    }
}

TEST(WebPageSyncCodec, MessageCarriesTheRelayHeaderOfCommandSix) {
    EXPECT_EQ(kPageSyncWord, 0x01240600u);
    const auto toClass = BuildPageSyncToClass(kTeacher, {"http://h/a", "http://h/a", ""});
    ASSERT_TRUE(toClass);
    ASSERT_EQ(toClass->size(), 789u);
    EXPECT_EQ(GetU32(toClass->data()), kRelayWordToGroup);
    EXPECT_EQ(GetU32(toClass->data() + 4), kGroupWholeClass);
    EXPECT_EQ(GetU32(toClass->data() + 8), kTeacher);
    EXPECT_EQ(GetU32(toClass->data() + 12), 0x01240600u);
    EXPECT_EQ(GetU32(toClass->data() + 16), kTeacher);

    const auto toUser = BuildPageSyncToUser(kTeacher, 42, {"http://h/a", "", ""});
    ASSERT_TRUE(toUser);
    EXPECT_EQ(GetU32(toUser->data()), kRelayWordToUser);
    EXPECT_EQ(GetU32(toUser->data() + 4), 42u);
}

// ---------------------------------------------------------------------------------------------
// Sending.

TEST(PageSyncSend, MemberInChargeSendsEveryCompletedNavigationAndRecordsIt) {
    PaneRig rig(TeacherInCharge());
    rig.browser->location = "http://srv/course/t1/index.htm";
    rig.browser->RaiseBefore("http://srv/course/t1/index.htm", "");
    rig.browser->RaiseComplete("http://srv/course/t1/index.htm");

    ASSERT_EQ(rig.sent.size(), 1u);
    const WEB_PAGE_SYNC sync = SentSync(rig.sent[0]);
    EXPECT_EQ(sync.page, "http://srv/course/t1/index.htm");
    EXPECT_EQ(sync.framePage, "http://srv/course/t1/index.htm");
    EXPECT_EQ(sync.targetFrame, "");
    ASSERT_EQ(rig.recorded.size(), 1u);
    EXPECT_EQ(rig.recorded[0],
              std::vector<BYTE>(rig.sent[0].begin() + kRelayHeaderSize, rig.sent[0].end()));
    ASSERT_EQ(rig.addresses.size(), 1u);
    EXPECT_EQ(rig.addresses[0], "http://srv/course/t1/index.htm");
}

TEST(PageSyncSend, WhoSpeaksForTheClass) {
    struct Case {
        const char* what;
        BYTE role;
        bool inCharge;
        DWORD teacher;
        DWORD assistant;
        DWORD powers;
        bool sends;
    };
    const Case cases[] = {
        {"student not in charge", 2, false, kTeacher, 0, 0, false},
        {"student in charge", 2, true, kTeacher, 0, 0, true},
        {"teacher alone", 1, true, kTeacher, 0, 0, true},
        {"teacher, assistant without power", 1, true, kTeacher, kAssistant, 0, true},
        {"teacher, assistant holds power", 1, true, kTeacher, kAssistant, 8, false},
        {"assistant without power", 3, true, kTeacher, kAssistant, 0, false},
        {"assistant with power", 3, true, kTeacher, kAssistant, 8, true},
        {"assistant alone", 3, true, 0, kAssistant, 0, true},
    };
    for (const auto& c : cases) {
        ExplorerState s = TeacherInCharge();
        s.role = c.role;
        s.inCharge = c.inCharge;
        s.teacherId = c.teacher;
        s.assistantId = c.assistant;
        s.powers = c.powers;
        PaneRig rig(s);
        rig.browser->location = "http://h/p.htm";
        rig.browser->RaiseComplete("http://h/p.htm");
        EXPECT_EQ(rig.sent.size(), c.sends ? 1u : 0u) << c.what;
        EXPECT_EQ(rig.addresses.size(), 1u) << c.what;
    }
}

TEST(PageSyncSend, StartPageEmptyAddressesAndBrowserPagesAreNotSent) {
    PaneRig rig(TeacherInCharge());
    // No start page: an empty address counts as the start page.
    rig.browser->location = "";
    rig.browser->RaiseComplete("http://h/a.htm");
    rig.browser->location = "http://h/a.htm";
    rig.browser->RaiseComplete("");
    rig.browser->location = "res://ieframe.dll/navcancl.htm";
    rig.browser->RaiseComplete("res://ieframe.dll/navcancl.htm");
    rig.browser->location = "about:blank";
    rig.browser->RaiseComplete("about:blank");
    rig.browser->location = "chrome-error://chromewebdata/";
    rig.browser->RaiseComplete("chrome-error://chromewebdata/");
    EXPECT_TRUE(rig.sent.empty());

    rig.state.startPage = "HTTP://srv/start.htm";
    rig.browser->location = "http://srv/start.htm";
    rig.browser->RaiseComplete("http://srv/start.htm");
    EXPECT_TRUE(rig.sent.empty());
    rig.browser->location = "http://srv/other.htm";
    rig.browser->RaiseComplete("http://srv/other.htm");
    EXPECT_EQ(rig.sent.size(), 1u);
}

TEST(PageSyncSend, PresentationSideFramesMoveAsTheSlideFrameOncePerPair) {
    PaneRig rig(TeacherInCharge());
    rig.browser->location = "http://h/deck.htm";
    rig.browser->RaiseBefore("http://h/slide2.htm", "PPTSld");
    rig.browser->RaiseComplete("http://h/slide2.htm");
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(SentSync(rig.sent[0]).targetFrame, "PPTSld");

    // The notes frame of the same slide: nothing new to tell.
    rig.browser->RaiseBefore("http://h/slide2.htm", "PPTNts");
    rig.browser->RaiseComplete("http://h/slide2.htm");
    EXPECT_EQ(rig.sent.size(), 1u);

    // The outline frame with another page: sent, as the slide frame.
    rig.browser->RaiseBefore("http://h/slide3.htm", "pptotl");
    rig.browser->RaiseComplete("http://h/slide3.htm");
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(SentSync(rig.sent[1]).targetFrame, "PPTSld");
    EXPECT_EQ(SentSync(rig.sent[1]).framePage, "http://h/slide3.htm");

    // A navigation through the pane forgets the last pair: the same pair goes out again.
    rig.pane->NavigateURL("http://h/deck.htm");
    rig.browser->RaiseBefore("http://h/slide3.htm", "PPTNav");
    rig.browser->RaiseComplete("http://h/slide3.htm");
    EXPECT_EQ(rig.sent.size(), 3u);
}

TEST(PageSyncSend, OwnUploadsAreSentAsCourseAddresses) {
    PaneRig rig(TeacherInCharge());
    const std::string local = "file:///home/t/.local/share/Quorvel/Teach/teach/c1/a%20b.htm";
    rig.browser->location = QString::fromStdString(local);
    rig.browser->RaiseComplete(QString::fromStdString(local));
    ASSERT_EQ(rig.sent.size(), 1u);
    // The first "/teach/" (case ignored) marks the upload folder.
    EXPECT_EQ(SentSync(rig.sent[0]).page, "http://srv/course/Teach/teach/c1/a%20b.htm");
}

TEST(PageSyncSend, JoiningMemberGetsTheLatestFramePageFirst) {
    PaneRig rig(TeacherInCharge());
    rig.browser->location = "http://h/deck.htm";
    rig.browser->RaiseBefore("http://h/slide2.htm", "PPTSld");
    rig.browser->RaiseComplete("http://h/slide2.htm");
    rig.browser->RaiseBefore("http://h/notes2.htm", "PPTNts");
    rig.sent.clear();

    rig.pane->SendPageToUser(99);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(GetU32(rig.sent[0].data()), kRelayWordToUser);
    EXPECT_EQ(GetU32(rig.sent[0].data() + 4), 99u);
    const WEB_PAGE_SYNC sync = SentSync(rig.sent[0]);
    EXPECT_EQ(sync.page, "http://h/slide2.htm");
    EXPECT_EQ(sync.framePage, "http://h/deck.htm");
    EXPECT_EQ(sync.targetFrame, "");     // a side frame is not named
    EXPECT_EQ(rig.recorded.size(), 1u);  // the join message is not recorded

    PaneRig blank(TeacherInCharge());
    blank.pane->SendPageToUser(99);
    EXPECT_TRUE(blank.sent.empty());
}

// ---------------------------------------------------------------------------------------------
// Receiving.

class PageSyncReceive : public ::testing::Test {
  protected:
    PageSyncReceive() : rig(Student((dir.Path() / "recv").string())) {
        std::filesystem::create_directories(dir.Path() / "recv");
    }
    testfs::TempDir dir;
    PaneRig rig;
};

TEST_F(PageSyncReceive, NewPageIsOpenedAndItsFrameFollowsOnceTheFramesetLoads) {
    rig.browser->location = "http://h/old.htm";
    rig.pane->OnPageSyncCommand(kTeacher,
                                SyncBody("http://h/deck.htm", "http://h/s2.htm", "PPTSld"));
    auto nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].url, "http://h/deck.htm");
    EXPECT_EQ(nav[0].target, "");
    EXPECT_TRUE(rig.pane->HasPendingFrame());
    ASSERT_EQ(rig.recorded.size(), 1u);

    // The top document completes: no frame named yet, the frame waits.
    rig.browser->location = "http://h/deck.htm";
    rig.browser->RaiseBefore("http://h/deck.htm", "");
    rig.browser->RaiseComplete("http://h/deck.htm");
    EXPECT_EQ(rig.browser->Navigations().size(), 1u);
    // A frame of the frameset begins loading: now the slide frame follows.
    rig.browser->RaiseBefore("http://h/s1.htm", "PPTSld");
    rig.browser->RaiseComplete("http://h/s1.htm");
    nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 2u);
    EXPECT_EQ(nav[1].url, "http://h/s2.htm");
    EXPECT_EQ(nav[1].target, "PPTSld");
    EXPECT_FALSE(rig.pane->HasPendingFrame());
}

TEST_F(PageSyncReceive, PageAlreadyShownOnlyNavigatesTheFrame) {
    rig.browser->location = "http://h/deck.htm";
    rig.pane->OnPageSyncCommand(kTeacher,
                                SyncBody("HTTP://h/deck.htm", "http://h/s3.htm", "PPTSld"));
    const auto nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].url, "http://h/s3.htm");
    EXPECT_EQ(nav[0].target, "PPTSld");
    EXPECT_FALSE(rig.pane->HasPendingFrame());
}

TEST_F(PageSyncReceive, PendingFrameIsAppliedOnStudentsOnly) {
    rig.state.role = 1;
    rig.state.myId = kAssistant;
    rig.state.teacherId = kTeacher;
    rig.pane->OnPageSyncCommand(kTeacher,
                                SyncBody("http://h/deck.htm", "http://h/s2.htm", "PPTSld"));
    rig.browser->RaiseBefore("http://h/s1.htm", "PPTSld");
    rig.browser->RaiseComplete("http://h/s1.htm");
    EXPECT_EQ(rig.browser->Navigations().size(), 1u);
    EXPECT_TRUE(rig.pane->HasPendingFrame());
}

TEST_F(PageSyncReceive, LocalCopiesAreUsedForBothAddressesOrNeither) {
    const auto recv = dir.Path() / "recv";
    testfs::WriteFile(recv / "course" / "t1" / "deck.htm", "d");
    testfs::WriteFile(recv / "course" / "t1" / "my slide.htm", "s");

    rig.pane->OnPageSyncCommand(
        kTeacher,
        SyncBody("http://srv/course/t1/deck.htm", "http://srv/course/t1/my%20slide.htm", "PPTSld"));
    auto nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 1u);
    const std::string local = (recv / "course" / "t1" / "deck.htm").generic_string();
    EXPECT_EQ(nav[0].url.toStdString(), LocalFileUrl(local));
    const std::string frame = (recv / "course" / "t1" / "my slide.htm").generic_string();
    EXPECT_EQ(rig.pane->PendingURL().toStdString(), LocalFileUrl(frame));
    EXPECT_NE(rig.pane->PendingURL().indexOf("my%20slide.htm"), -1);

    // The page has no local copy: the frame page stays on the server too.
    rig.browser->calls.clear();
    rig.pane->OnPageSyncCommand(kTeacher, SyncBody("http://srv/course/t1/gone.htm",
                                                   "http://srv/course/t1/my%20slide.htm", "x"));
    nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].url, "http://srv/course/t1/gone.htm");
    EXPECT_EQ(rig.pane->PendingURL(), "http://srv/course/t1/my%20slide.htm");
}

TEST_F(PageSyncReceive, HostileChangesAreRefusedButStillRecorded) {
    const char* pages[] = {
        "javascript:alert(1)",
        " javascript:alert(1)",
        "java\tscript:alert(1)",
        "JAVASCRIPT:alert(1)",
        "data:text/html,<script>alert(1)</script>",
        "file:///etc/passwd",
        "file:///",
        "vbscript:msgbox",
        "chrome://settings",
        "http:/nohost",
    };
    for (const char* page : pages) {
        rig.browser->calls.clear();
        rig.recorded.clear();
        rig.pane->OnPageSyncCommand(kTeacher, SyncBody(page, "", ""));
        EXPECT_TRUE(rig.browser->Navigations().empty()) << page;
        EXPECT_EQ(rig.recorded.size(), 1u) << page;
    }
    // A good page with a hostile frame page or frame name is refused whole.
    rig.browser->calls.clear();
    rig.pane->OnPageSyncCommand(kTeacher,
                                SyncBody("http://h/a.htm", "javascript:alert(1)", "PPTSld"));
    rig.pane->OnPageSyncCommand(kTeacher,
                                SyncBody("http://h/a.htm", "http://h/b.htm", "x');alert(1);('"));
    EXPECT_TRUE(rig.browser->Navigations().empty());
}

TEST_F(PageSyncReceive, LocalAddressesFromTheClassStayInTheReceivedFilesFolder) {
    const auto recv = dir.Path() / "recv";
    testfs::WriteFile(recv / "a.htm", "a");
    testfs::WriteFile(dir.Path() / "secret.htm", "s");
    const std::string inside = LocalFileUrl((recv / "a.htm").generic_string());
    const std::string outside = LocalFileUrl((dir.Path() / "secret.htm").generic_string());
    const std::string escape = "file://" + recv.generic_string() + "/../secret.htm";
    const std::string encodedEscape = "file://" + recv.generic_string() + "/%2e%2e/secret.htm";

    rig.pane->OnPageSyncCommand(kTeacher, SyncBody(outside, "", ""));
    rig.pane->OnPageSyncCommand(kTeacher, SyncBody(escape, "", ""));
    rig.pane->OnPageSyncCommand(kTeacher, SyncBody(encodedEscape, "", ""));
    EXPECT_TRUE(rig.browser->Navigations().empty());
    rig.pane->OnPageSyncCommand(kTeacher, SyncBody(inside, "", ""));
    ASSERT_EQ(rig.browser->Navigations().size(), 1u);
    EXPECT_EQ(rig.browser->Navigations()[0].url.toStdString(), inside);
}

// Who may change the class's page is the frame's dispatch gate (its tests show a student's
// page change dropped there); the pane follows what it is handed, except its own.
TEST_F(PageSyncReceive, MyOwnPageChangesAreNotFollowedAgain) {
    rig.state.assistantId = kAssistant;
    const auto body = SyncBody("http://h/a.htm", "http://h/a.htm", "");
    rig.pane->OnPageSyncCommand(kStudent, body);  // myself
    EXPECT_TRUE(rig.browser->Navigations().empty());
    EXPECT_TRUE(rig.recorded.empty());

    const DWORD passed[] = {kTeacher, kAssistant, kCastComputerId, kReplayedSenderId, 55};
    for (DWORD sender : passed) {
        rig.browser->calls.clear();
        rig.browser->location = "";
        rig.pane->OnPageSyncCommand(sender, body);
        EXPECT_EQ(rig.browser->Navigations().size(), 1u) << sender;
    }
}

TEST_F(PageSyncReceive, BadBodiesAreDroppedAndEmptyPagesOnlyRecorded) {
    std::vector<BYTE> shortBody = SyncBody("http://h/a.htm", "", "");
    shortBody.resize(100);
    rig.pane->OnWebPageSync(shortBody);
    std::vector<BYTE> variant = SyncBody("http://h/a.htm", "", "");
    variant[0] = 1;
    rig.pane->OnWebPageSync(variant);
    EXPECT_TRUE(rig.recorded.empty());

    std::vector<BYTE> longBody = SyncBody("", "http://h/a.htm", "");
    longBody.resize(5000, 0xAA);
    rig.pane->OnWebPageSync(longBody);
    ASSERT_EQ(rig.recorded.size(), 1u);
    EXPECT_EQ(rig.recorded[0].size(), kWebPageSyncSize);
    EXPECT_TRUE(rig.browser->Navigations().empty());
}

TEST_F(PageSyncReceive, DistributedAddressesPassTheSameChecks) {
    testfs::WriteFile(dir.Path() / "recv" / "teach" / "c.htm", "c");
    rig.pane->NavigateReceivedURL("file:///etc/passwd");
    rig.pane->NavigateReceivedURL("javascript:alert(1)");
    EXPECT_TRUE(rig.browser->Navigations().empty());
    rig.pane->NavigateReceivedURL("http://srv/course/teach/c.htm");
    rig.pane->NavigateReceivedURL("http://srv/course/teach/other.htm");
    const auto nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 2u);
    EXPECT_EQ(nav[0].url.toStdString(),
              LocalFileUrl((dir.Path() / "recv" / "teach" / "c.htm").generic_string()));
    EXPECT_EQ(nav[1].url, "http://srv/course/teach/other.htm");
}

TEST_F(PageSyncReceive, BlankPaneForgetsThePendingFrame) {
    rig.pane->OnPageSyncCommand(kTeacher,
                                SyncBody("http://h/deck.htm", "http://h/s2.htm", "PPTSld"));
    const int count = rig.pane->BackCount();
    rig.pane->ShowBlank();
    EXPECT_FALSE(rig.pane->HasPendingFrame());
    EXPECT_EQ(rig.browser->Navigations().back().url, "about:blank");
    EXPECT_EQ(rig.pane->BackCount(), count);
    EXPECT_TRUE(rig.sent.empty());
}

TEST_F(PageSyncReceive, ReplayedRecordTakesTheSamePath) {
    rig.pane->ReplayRecord(SyncBody("https://h/a.htm", "https://h/a.htm", ""));
    ASSERT_EQ(rig.browser->Navigations().size(), 1u);
    EXPECT_EQ(rig.browser->Navigations()[0].url, "https://h/a.htm");
}

// ---------------------------------------------------------------------------------------------
// Navigation and its counts.

TEST(PaneNavigation, BackAndForwardCountOnlyThePanesOwnNavigations) {
    PaneRig rig(TeacherInCharge());
    EXPECT_FALSE(rig.pane->CanGoBack());
    rig.pane->NavigateURL("http://h/1.htm");
    EXPECT_FALSE(rig.pane->CanGoBack());
    rig.pane->NavigateURL("http://h/2.htm");
    EXPECT_TRUE(rig.pane->CanGoBack());
    EXPECT_FALSE(rig.pane->CanGoForward());

    rig.pane->GoBack();
    EXPECT_FALSE(rig.pane->CanGoBack());
    EXPECT_TRUE(rig.pane->CanGoForward());
    rig.pane->GoForward();
    EXPECT_FALSE(rig.pane->CanGoForward());
    rig.pane->GoBack();
    rig.pane->NavigateURL("http://h/3.htm");
    EXPECT_FALSE(rig.pane->CanGoForward());
    EXPECT_EQ(rig.pane->BackCount(), 2);

    // Links followed inside a page are not counted.
    rig.browser->RaiseBefore("http://h/4.htm", "");
    rig.browser->RaiseComplete("http://h/4.htm");
    EXPECT_EQ(rig.pane->BackCount(), 2);
}

TEST(PaneNavigation, EveryNavigationStopsFirstAndRefusedOnesAreNotCounted) {
    PaneRig rig(TeacherInCharge());
    rig.pane->NavigateURL("http://h/1.htm");
    ASSERT_EQ(rig.browser->calls.size(), 2u);
    EXPECT_EQ(rig.browser->calls[0].op, "stop");
    EXPECT_EQ(rig.browser->calls[1].op, "navigate");

    rig.browser->calls.clear();
    rig.pane->NavigateURL("");
    rig.pane->NavigateURL("", "PPTSld");  // never the file system's root
    rig.pane->NavigateURL("javascript:alert(1)");
    rig.pane->NavigateURL("data:text/html,x");
    EXPECT_TRUE(rig.browser->Navigations().empty());
    EXPECT_EQ(rig.pane->BackCount(), 1);

    // Typed addresses without a scheme.
    rig.pane->NavigateURL("www.example.org/a.htm");
    rig.pane->NavigateURL("/tmp/a b.htm");
    rig.pane->NavigateURL("file:///tmp/c d.htm");
    rig.pane->NavigateURL(" javascript:alert(1)");
    const auto nav = rig.browser->Navigations();
    ASSERT_EQ(nav.size(), 3u);
    EXPECT_EQ(nav[0].url, "http://www.example.org/a.htm");
    EXPECT_EQ(nav[1].url, "file:///tmp/a%20b.htm");
    EXPECT_EQ(nav[2].url, "file:///tmp/c%20d.htm");
}

}  // namespace
