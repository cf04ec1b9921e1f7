// The main frame's handling of file distribution: what happens when a pushed file has
// arrived, by mode; end notices under each receive protocol; stop notices, package deletions
// and printed pages; and the notices that must change nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ByteWriter.h"
#include "filedist/CRecvFileDlg.h"
#include "filedist/FileDistributor.h"
#include "filedist/FileMessages.h"
#include "filedist/internal/ReceivedPath.h"
#include "platform/CZipArchive.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kTeacher = 1;
constexpr char kCourseUrl[] = "http://127.0.0.1:9/lessons/";

Bytes WithSender(DWORD sender, const Bytes& rest) {
    ByteWriter w;
    w.WriteU32(sender);
    w.WriteBytes(rest);
    return w.Take();
}

// The body of a relayed notice as the frame gets it: from the second sender id on.
Bytes NoticeBody(const Bytes& notice) {
    return Bytes(notice.begin() + 16, notice.end());
}

struct Recorded {
    std::vector<std::string> testPapers, printedPages, browsed, deleted, opened;
    std::vector<std::pair<std::string, DWORD>> downloads;
    std::vector<int> printRates;
};

class FileDistributorTest : public ::testing::Test {
  protected:
    FileDistributorTest() : dialogs_(&script) {
        settings.myId = 11;
        settings.loginName = "s1";
        settings.receiveProtocol = kReceivePushed;
        settings.receiveDir = dir.Path() / "recv";
        settings.courseUrl = kCourseUrl;
        services.settings = [this] { return settings; };
        services.sendToServer = [](const std::vector<BYTE>& m) {
            return static_cast<int>(m.size());
        };
        services.openTestPaper = [this](const std::string& p) { got.testPapers.push_back(p); };
        services.openPrintedPages = [this](const std::string& p) { got.printedPages.push_back(p); };
        services.navigateBrowser = [this](const std::string& u) { got.browsed.push_back(u); };
        services.deleteCoursePackage = [this](const std::string& p) { got.deleted.push_back(p); };
        services.setPrintRate = [this](int r) { got.printRates.push_back(r); };
        services.openWithShell = [this](const std::string& p) { got.opened.push_back(p); };
        services.requestDownload = [this](const std::string& u, DWORD o) {
            got.downloads.emplace_back(u, o);
        };
    }
    void Make(bool showDialogs = false) {
        distributor = std::make_unique<FileDistributor>(services, nullptr, showDialogs);
    }
    void Deliver(BYTE sub, const Bytes& body) {
        distributor->OnFileDistribute(sub, body.data(), static_cast<int>(body.size()));
    }
    void Info(DWORD id, const std::string& name, DWORD size, BYTE mode, DWORD from = kTeacher) {
        Deliver(kSubInfo, NoticeBody(BuildInfoNotice(from, FileInfo{id, name, size, mode})));
    }
    void End(DWORD id, const std::string& name, DWORD size, BYTE mode, BYTE sub = kSubEnd) {
        Bytes body = NoticeBody(BuildEndNotice(kTeacher, FileInfo{id, name, size, mode}));
        Deliver(sub, body);
    }
    void Pieces(DWORD id, const Bytes& content) {
        for (std::size_t off = 0; off < content.size(); off += kPieceSize) {
            const std::size_t n = std::min(kPieceSize, content.size() - off);
            const Bytes m = BuildUploadPiece(id, static_cast<DWORD>(off),
                                             std::span<const BYTE>(content).subspan(off, n));
            Deliver(kSubPiece, Bytes(m.begin() + 4, m.end()));
        }
    }
    // Sends a whole file and lets the queued "file received" run.
    void Push(DWORD id, const std::string& name, const Bytes& content, BYTE mode) {
        Info(id, name, static_cast<DWORD>(content.size()), mode);
        ASSERT_EQ(1u, distributor->ReceiverCount());
        Pieces(id, content);
        ASSERT_TRUE(qttest::SpinUntil([&] { return distributor->ReceiverCount() == 0; }));
    }
    fs::path Received(const std::string& name) {
        return *ReceivedFilePath(settings.receiveDir, name);
    }

    testfs::TempDir dir;
    ScriptedDialogService script;
    ScopedDialogService dialogs_;
    FileDistSettings settings;
    FileDistServices services;
    Recorded got;
    std::unique_ptr<FileDistributor> distributor;
};

TEST_F(FileDistributorTest, AReceivedFileGoesWhereItsModeSays) {
    struct Case {
        const char* what;
        BYTE mode;
        int answer;  // to the open question; 0: no question
        int testPapers, printedPages;
        bool openedFile, openedFolder;
    } cases[] = {
        {"plain file, open it", 0, IDYES, 0, 0, true, false},
        {"plain file, show the folder", 0, IDNO, 0, 0, false, true},
        {"course file", 1, 0, 0, 0, false, false},
        {"test paper", 2, 0, 1, 0, false, false},
        {"printed pages", 4, 0, 0, 1, false, false},
        {"unknown mode is a plain file", 9, IDYES, 0, 0, true, false},
    };
    DWORD id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        got = Recorded{};
        script.Clear();
        if (c.answer) script.QueueAnswer(c.answer);
        Make();
        const std::string name = "teacher\\" + std::to_string(id) + "f.txt";
        const Bytes content(1234, static_cast<BYTE>(id));
        Push(++id, name, content, c.mode);
        const std::string path = Received(name).string();
        EXPECT_EQ(c.answer ? 1u : 0u, script.MessageBoxes().size());
        if (c.answer) {
            EXPECT_EQ(QString("The file received OK!Would you like to open it?"),
                      script.MessageBoxes()[0].text);
        }
        EXPECT_EQ(c.testPapers ? std::vector<std::string>{path} : std::vector<std::string>{},
                  got.testPapers);
        EXPECT_EQ(c.printedPages ? std::vector<std::string>{path} : std::vector<std::string>{},
                  got.printedPages);
        std::vector<std::string> opened;
        if (c.openedFile) opened.push_back(path);
        if (c.openedFolder) opened.push_back(settings.receiveDir.string());
        EXPECT_EQ(opened, got.opened);
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST_F(FileDistributorTest, ACoursePackageIsUnpackedBesideItselfAndRemoved) {
    Make();
    const fs::path source = dir.Path() / "src";
    fs::create_directories(source / "pages");
    std::ofstream(source / "index.htm") << "<html>lesson</html>";
    std::ofstream(source / "pages" / "1.htm") << "one";
    const fs::path zipPath = dir.Path() / "lesson.kvz";
    {
        CZipArchive zip;
        zip.Open(zipPath, CZipArchive::zipCreate);
        ASSERT_TRUE(zip.AddFolder(source));
        zip.Close();
    }
    std::ifstream in(zipPath, std::ios::binary);
    const Bytes package((std::istreambuf_iterator<char>(in)), {});
    Push(1, "teacher\\lesson.kvz", package, kModePackage);
    const fs::path folder = settings.receiveDir / "teacher" / "lesson";
    EXPECT_TRUE(fs::exists(folder / "index.htm"));
    EXPECT_TRUE(fs::exists(folder / "pages" / "1.htm"));
    EXPECT_FALSE(fs::exists(settings.receiveDir / "teacher" / "lesson.kvz"));

    // Without ".kvz" in its name a package is left as it came.
    Push(2, "teacher\\other.zip", package, kModePackage);
    EXPECT_TRUE(fs::exists(settings.receiveDir / "teacher" / "other.zip"));
    EXPECT_FALSE(fs::exists(settings.receiveDir / "teacher" / "other"));

    // A broken package is reported and stays.
    Push(3, "teacher\\broken.kvz", Bytes(100, 'x'), kModePackage);
    ASSERT_EQ(1u, script.MessageBoxes().size());
    EXPECT_TRUE(fs::exists(settings.receiveDir / "teacher" / "broken.kvz"));
}

TEST_F(FileDistributorTest, PulledFilesAreOfferedForDownloadOrBrowsed) {
    settings.receiveProtocol = 1;
    Make();
    Info(5, "teacher\\a.txt", 10, 0);
    EXPECT_EQ(0u, distributor->ReceiverCount());

    script.QueueAnswer(IDYES);
    End(5, "teacher\\a.txt", 10, 0);
    ASSERT_EQ(1u, script.MessageBoxes().size());
    EXPECT_EQ(QString("The teacher is distributing the file teacher\\a.txt,size 10 byte,\n"
                      "Would you like to download?"),
              script.MessageBoxes()[0].text);
    ASSERT_EQ(1u, got.downloads.size());
    EXPECT_EQ(std::string(kCourseUrl) + "teacher\\a.txt", got.downloads[0].first);
    EXPECT_EQ(kDownloadPlain, got.downloads[0].second);

    script.QueueAnswer(IDNO);
    End(6, "teacher\\b.txt", 10, 0, kSubComplete);
    EXPECT_EQ(1u, got.downloads.size());

    // With the open flag set the browser pane shows it, without asking.
    End(7, "teacher\\page.htm", 10, 1);
    EXPECT_EQ(std::vector<std::string>{std::string(kCourseUrl) + "teacher\\page.htm"}, got.browsed);
    EXPECT_EQ(2u, script.MessageBoxes().size());

    // A test paper is answered on a sheet: it is fetched into the received files without
    // asking, never shown as a page.
    End(10, "teacher\\test-one.kqz", 336, kModeTestPaper);
    EXPECT_EQ(1u, got.browsed.size());
    ASSERT_EQ(2u, got.downloads.size());
    EXPECT_EQ(std::string(kCourseUrl) + "teacher\\test-one.kqz", got.downloads[1].first);
    EXPECT_EQ(kDownloadTestPaper, got.downloads[1].second);
    EXPECT_EQ(2u, script.MessageBoxes().size());

    // Over-long names and addresses are dropped silently.
    End(8, std::string(256, 'n'), 10, 0);
    End(9, std::string(259 - sizeof(kCourseUrl) + 2, 'n'), 10, 0);
    EXPECT_EQ(2u, script.MessageBoxes().size());
}

TEST_F(FileDistributorTest, UnderPushAnEndWithoutAReceiverChangesNothing) {
    Make();
    End(5, "teacher\\a.txt", 10, 0);
    EXPECT_TRUE(script.MessageBoxes().empty());
    EXPECT_TRUE(got.downloads.empty());
    EXPECT_TRUE(got.browsed.empty());
}

TEST_F(FileDistributorTest, AStopNoticeDropsItsReceiverAndKeepsThePartialFile) {
    Make();
    Info(5, "teacher\\a.txt", 2000, 0);
    Info(6, "teacher\\b.txt", 2000, 0);
    Pieces(5, Bytes(800, 'a'));
    ByteWriter stop;
    stop.WriteU32(5);
    Deliver(kSubStop, WithSender(kTeacher, stop.Take()));
    EXPECT_EQ(1u, distributor->ReceiverCount());
    EXPECT_EQ(nullptr, distributor->FindReceiver(5));
    EXPECT_FALSE(fs::exists(Received("teacher\\a.txt")));
    EXPECT_TRUE(fs::exists(PartialFilePath(Received("teacher\\a.txt"))));
    ByteWriter unknown;
    unknown.WriteU32(77);
    Deliver(kSubStop, WithSender(kTeacher, unknown.Take()));
    EXPECT_EQ(1u, distributor->ReceiverCount());
}

TEST_F(FileDistributorTest, PackageDeletionsAreBoundedAndStayInTheCache) {
    Make();
    auto list = [](WORD count, std::initializer_list<std::string> paths) {
        ByteWriter w;
        w.WriteU16(count);
        for (const std::string& p : paths) {
            w.WriteU16(static_cast<WORD>(p.size()));
            w.WriteText(p);
        }
        return w.Take();
    };
    Deliver(kSubDeletePackages, WithSender(kTeacher, list(1001, {"a.kvz"})));
    EXPECT_TRUE(got.deleted.empty());
    Deliver(kSubDeletePackages,
            WithSender(kTeacher, list(5, {"course\\a.kvz", "..\\..\\x", "/etc/passwd",
                                          "C:\\boot.ini", "b.kvz"})));
    EXPECT_EQ(std::vector<std::string>({"course\\a.kvz", "b.kvz"}), got.deleted);
}

TEST_F(FileDistributorTest, PrintedPagesSetThePageSizeAndAreDownloaded) {
    Make();
    Deliver(kSubPages,
            NoticeBody(BuildPagesNotice(kTeacher, PagesNotice{3, "teacher\\pages.kvz", 2})));
    EXPECT_EQ(std::vector<int>{2}, got.printRates);
    ASSERT_EQ(1u, got.downloads.size());
    EXPECT_EQ(std::string(kCourseUrl) + "teacher\\pages.kvz", got.downloads[0].first);
    EXPECT_EQ(kDownloadPrintedPages, got.downloads[0].second);
    Deliver(kSubPages,
            NoticeBody(BuildPagesNotice(kTeacher, PagesNotice{4, std::string(1001, 'p'), 2})));
    EXPECT_EQ(1u, got.printRates.size());
}

TEST_F(FileDistributorTest, NoticesThatMustChangeNothing) {
    services.senderMayDistribute = [](DWORD sender) { return sender == kTeacher; };
    Make();
    Info(5, "teacher\\a.txt", 10, 0, /*from=*/12);  // a student is not a distributor
    EXPECT_EQ(0u, distributor->ReceiverCount());
    const BYTE three[] = {1, 0, 0};
    for (BYTE sub : {0, 2, 3, 4, 5, 6, 7, 8, 9, 200}) {
        SCOPED_TRACE(static_cast<int>(sub));
        distributor->OnFileDistribute(sub, three, 3);
        distributor->OnFileDistribute(sub, nullptr, 0);
        distributor->OnFileDistribute(sub, nullptr, 5);
    }
    EXPECT_EQ(0u, distributor->ReceiverCount());
    EXPECT_TRUE(script.MessageBoxes().empty());

    // At most so many files at once.
    for (DWORD id = 1; id <= FileDistributor::kMaxReceivers + 1; ++id)
        Info(id, "teacher\\f" + std::to_string(id), 10, 0);
    EXPECT_EQ(FileDistributor::kMaxReceivers, distributor->ReceiverCount());
    // A second file under the same name is not written over the first.
    Info(99, "teacher\\f1", 10, 0);
    EXPECT_EQ(nullptr, distributor->FindReceiver(99));
}

// A student holding the class while the teacher prints gets the pages as everyone else; the
// printer's own notice changes nothing.
TEST_F(FileDistributorTest, PrintedPagesReachTheMemberInChargeButNotThePrinter) {
    settings.inCharge = true;
    Make();
    Deliver(kSubPages,
            NoticeBody(BuildPagesNotice(kTeacher, PagesNotice{3, "teacher\\pages.kvz", 2})));
    ASSERT_EQ(1u, got.downloads.size());
    EXPECT_EQ(kDownloadPrintedPages, got.downloads[0].second);
    Deliver(kSubPages,
            NoticeBody(BuildPagesNotice(settings.myId, PagesNotice{4, "me\\pages.kvz", 2})));
    EXPECT_EQ(1u, got.downloads.size());
}

TEST_F(FileDistributorTest, TheMemberInChargeNeverReceivesItsOwnFile) {
    settings.inCharge = true;
    Make();
    Info(5, "teacher\\a.txt", 10, 0);
    End(5, "teacher\\a.txt", 10, 0);
    EXPECT_EQ(0u, distributor->ReceiverCount());
    EXPECT_TRUE(script.MessageBoxes().empty());
    EXPECT_TRUE(got.downloads.empty());
}

TEST_F(FileDistributorTest, TheReceiveDialogShowsWhileTheFileArrives) {
    Make(/*showDialogs=*/true);
    auto dialogs = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<CRecvFileDlg*>(w) && w->isVisible()) ++n;
        return n;
    };
    const int before = dialogs();
    Info(5, "teacher\\a.txt", 100, 1);
    EXPECT_EQ(before + 1, dialogs());
    Pieces(5, Bytes(100, 'a'));
    ASSERT_TRUE(qttest::SpinUntil([&] { return distributor->ReceiverCount() == 0; }));
    qttest::Settle();
    EXPECT_EQ(before, dialogs());
}

// Cancel in a plain file's dialog ends its transfer: the receiver and the partial file go,
// later pieces are dropped and the file is never offered.
TEST_F(FileDistributorTest, CancelInTheReceiveDialogEndsTheTransfer) {
    Make(/*showDialogs=*/true);
    Info(5, "teacher\\a.txt", 2 * kPieceSize, kModePlain);
    ASSERT_NE(nullptr, distributor->FindReceiver(5));
    Pieces(5, Bytes(kPieceSize, 'a'));
    const fs::path partial = PartialFilePath(Received("teacher\\a.txt"));
    ASSERT_TRUE(fs::exists(partial));
    CRecvFileDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CRecvFileDlg*>(w); d && d->isVisible()) dialog = d;
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(dialog->CancelButton()->isEnabled());
    dialog->CancelButton()->click();
    ASSERT_TRUE(qttest::SpinUntil([&] { return distributor->ReceiverCount() == 0; }));
    EXPECT_FALSE(fs::exists(partial));
    // The rest of the file and its end change nothing.
    Bytes rest(2 * kPieceSize, 'a');
    const Bytes m = BuildUploadPiece(5, static_cast<DWORD>(kPieceSize),
                                     std::span<const BYTE>(rest).subspan(0, kPieceSize));
    Deliver(kSubPiece, Bytes(m.begin() + 4, m.end()));
    End(5, "teacher\\a.txt", 2 * kPieceSize, kModePlain);
    qttest::Settle();
    EXPECT_EQ(0u, distributor->ReceiverCount());
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(Received("teacher\\a.txt")));
    EXPECT_TRUE(script.MessageBoxes().empty());
}

// A Cancel whose handling comes after its transfer ended and another one began (the new
// receiver may sit where the old one was) leaves the new transfer alone.
TEST_F(FileDistributorTest, ALateCancelLeavesTheNextTransferAlone) {
    Make(/*showDialogs=*/true);
    Info(5, "teacher\\a.txt", 2 * kPieceSize, kModePlain);
    CRecvFileDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CRecvFileDlg*>(w); d && d->isVisible()) dialog = d;
    ASSERT_NE(nullptr, dialog);
    dialog->CancelButton()->click();  // handled after the current message
    const Bytes stop = BuildStopNotice(kTeacher, 5);
    Deliver(kSubStop, NoticeBody(stop));
    ASSERT_EQ(0u, distributor->ReceiverCount());
    Info(6, "teacher\\b.txt", 2 * kPieceSize, kModePlain);
    Pieces(6, Bytes(kPieceSize, 'b'));
    const fs::path partial = PartialFilePath(Received("teacher\\b.txt"));
    ASSERT_TRUE(fs::exists(partial));
    qttest::Settle();
    ASSERT_NE(nullptr, distributor->FindReceiver(6));
    EXPECT_TRUE(fs::exists(partial));
    const Bytes rest(kPieceSize, 'b');
    const Bytes m = BuildUploadPiece(6, static_cast<DWORD>(kPieceSize), rest);
    Deliver(kSubPiece, Bytes(m.begin() + 4, m.end()));
    ASSERT_TRUE(qttest::SpinUntil([&] { return distributor->ReceiverCount() == 0; }));
    EXPECT_TRUE(fs::exists(Received("teacher\\b.txt")));
}

}  // namespace
