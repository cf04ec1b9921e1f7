// The download queue against a loopback HTTP server: downloads run one at a time in the
// order they were added, a failure is reported once and the queue goes on, printed pages go
// to the page opener (or are only saved), the download command takes only web addresses and
// keeps printed pages in the received-files folder, and stopping returns at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filedist/DownloadQueue.h"
#include "http_server_fixture.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class DownloadQueueTest : public ::testing::Test {
  protected:
    DownloadQueueTest() : dialogs_(&script) {
        DownloadQueue::Events events;
        events.ended = [this](bool ok, const DOWNLOAD_ITEM& item) {
            ended.emplace_back(ok, item.localName);
        };
        events.idle = [this] { ++idle; };
        events.progress = [this](std::uint64_t received, std::uint64_t total) {
            progress.emplace_back(received, total);
        };
        queue.SetEvents(events);
        queue.SetFolderOpener([this](const std::string& p) { folders.push_back(p); });
    }
    std::string Local(const std::string& name) { return (dir.Path() / name).string(); }
    bool WaitEnded(std::size_t n) {
        return qttest::SpinUntil([&] { return ended.size() >= n; });
    }

    testfs::TempDir dir;
    filedisttest::HttpServer http;
    ScriptedDialogService script;
    ScopedDialogService dialogs_;
    DownloadQueue queue;
    std::vector<std::pair<bool, std::string>> ended;
    std::vector<std::string> folders;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    int idle = 0;
};

TEST_F(DownloadQueueTest, DownloadsRunInTheOrderTheyWereAdded) {
    const std::string big(1024, 'b');
    http.Serve("/one.txt", "first file");
    http.Serve("/two.bin", big);
    http.Serve("/three.txt", std::string(1000, 't'));
    script.QueueAnswer(IDNO);  // the folder question, every time: the queue goes on
    script.QueueAnswer(IDYES);
    script.QueueAnswer(IDNO);
    queue.AddFile(http.Url("/one.txt"), Local("one.txt"), kDownloadPlain);
    queue.AddFile(http.Url("/two.bin"), Local("two.bin"), kDownloadPlain);
    queue.AddFile(http.Url("/three.txt"), Local("three.txt"), kDownloadPlain);
    EXPECT_TRUE(queue.IsRunning());
    EXPECT_EQ(2u, queue.Pending());
    ASSERT_TRUE(WaitEnded(3));
    EXPECT_EQ(std::vector<std::string>({"/one.txt", "/two.bin", "/three.txt"}), http.Requests());
    EXPECT_EQ("first file", ReadText(Local("one.txt")));
    EXPECT_EQ(big, ReadText(Local("two.bin")));
    EXPECT_EQ(1000u, fs::file_size(Local("three.txt")));
    for (const auto& [ok, name] : ended)
        EXPECT_TRUE(ok) << name;
    ASSERT_EQ(3u, script.MessageBoxes().size());
    EXPECT_EQ(QString("Is open the floder of download file?"), script.MessageBoxes()[0].text);
    EXPECT_EQ(std::vector<std::string>{dir.Path().string()}, folders);
    EXPECT_EQ(1, idle);
    EXPECT_FALSE(queue.IsRunning());
}

// The bar's range is the length the server announced; the position the bytes so far.
TEST_F(DownloadQueueTest, TheProgressRunsUpToTheAnnouncedLength) {
    const std::string body(5000, 'p');
    http.Serve("/long.bin", body);
    script.QueueAnswer(IDNO);
    queue.AddFile(http.Url("/long.bin"), Local("long.bin"), kDownloadPlain);
    ASSERT_TRUE(WaitEnded(1));
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(std::make_pair(std::uint64_t{0}, std::uint64_t{0}), progress.front());  // started
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_EQ(body.size(), progress[i].second) << "report " << i;
    EXPECT_EQ(body.size(), progress.back().first);
}

TEST_F(DownloadQueueTest, AFailureIsReportedOnceAndTheQueueGoesOn) {
    http.Serve("/ok.txt", "fine");
    script.QueueAnswer(IDNO);
    queue.AddFile(http.Url("/missing.txt"), Local("missing.txt"), kDownloadPlain);
    queue.AddFile(http.Url("/ok.txt"), Local("ok.txt"), kDownloadPlain);
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_FALSE(ended[0].first);
    EXPECT_TRUE(ended[1].first);
    EXPECT_FALSE(fs::exists(Local("missing.txt")));
    ASSERT_EQ(2u, script.MessageBoxes().size());
    EXPECT_EQ(QString("Error"), script.MessageBoxes()[0].caption);
    EXPECT_EQ("fine", ReadText(Local("ok.txt")));
}

TEST_F(DownloadQueueTest, PrintedPagesGoToThePageOpenerOrAreOnlySaved) {
    http.Serve("/pages.kvz", "pages");
    queue.AddFile(http.Url("/pages.kvz"), Local("a.kvz"), kDownloadPrintedPages);
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_TRUE(fs::exists(Local("a.kvz")));  // no opener: saved, nothing asked
    EXPECT_TRUE(script.MessageBoxes().empty());

    std::vector<std::string> opened;
    queue.SetPrintedPagesHandler([&](const std::string& p) { opened.push_back(p); });
    queue.AddFile(http.Url("/pages.kvz"), Local("b.kvz"), kDownloadPrintedPages);
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_EQ(std::vector<std::string>{Local("b.kvz")}, opened);
    EXPECT_TRUE(script.MessageBoxes().empty());
}

TEST_F(DownloadQueueTest, ATestPaperIsKeptInTheReceivedFilesAndOpensTheSheet) {
    const fs::path received = dir.Path() / "recv";
    http.Serve("/lessons/teacher/paper1.kqz", "paper");
    std::vector<std::string> sheets;
    queue.SetTestPaperHandler([&](const std::string& p) { sheets.push_back(p); });
    EXPECT_TRUE(queue.DownloadCommand(http.Url("/lessons/teacher\\paper1.kqz"), kDownloadTestPaper,
                                      received));
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_EQ(std::vector<std::string>{(received / "paper1.kqz").string()}, sheets);
    EXPECT_EQ("paper", ReadText(received / "paper1.kqz"));
    // Nothing asked: no save dialog, no folder to open.
    EXPECT_TRUE(script.FileDialogs().empty());
    EXPECT_TRUE(script.MessageBoxes().empty());
}

TEST_F(DownloadQueueTest, TheDownloadCommandTakesOnlyWebAddresses) {
    const fs::path received = dir.Path() / "recv";
    http.Serve("/lessons/teacher/p.kvz", "pages");
    // Backslashes of the name below the course address become slashes; printed pages are
    // stored under the address's last part in the received-files folder.
    EXPECT_TRUE(queue.DownloadCommand(http.Url("/lessons/teacher\\p.kvz"), kDownloadPrintedPages,
                                      received));
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_EQ(std::vector<std::string>{"/lessons/teacher/p.kvz"}, http.Requests());
    EXPECT_EQ((received / "p.kvz").string(), ended[0].second);

    // A plain file goes where the user saves it; cancelling drops it.
    http.Serve("/lessons/teacher/notes.txt", "notes");
    script.QueueFiles({});
    EXPECT_FALSE(
        queue.DownloadCommand(http.Url("/lessons/teacher\\notes.txt"), kDownloadPlain, received));
    ASSERT_EQ(1u, script.FileDialogs().size());
    EXPECT_EQ(QString("Files(*.txt)|*.txt||"), script.FileDialogs()[0].request.filter);
    EXPECT_EQ(QString("notes.txt"), script.FileDialogs()[0].request.initialPath);
    script.QueueFiles({QString::fromStdString(Local("mine.txt"))});
    script.QueueAnswer(IDNO);
    EXPECT_TRUE(
        queue.DownloadCommand(http.Url("/lessons/teacher\\notes.txt"), kDownloadPlain, received));
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_EQ("notes", ReadText(Local("mine.txt")));

    // Addresses from the network are never local files or other schemes.
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "/etc/passwd", "http://127.0.0.1/folder/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(queue.DownloadCommand(url, kDownloadPrintedPages, received));
    }
    EXPECT_FALSE(queue.IsRunning());
}

TEST_F(DownloadQueueTest, StopReturnsAtOnceAndNothingArrivesAfterIt) {
    http.Stall("/slow.bin", 1'000'000);
    http.Serve("/next.txt", "next");
    queue.AddFile(http.Url("/slow.bin"), Local("slow.bin"), kDownloadPlain);
    queue.AddFile(http.Url("/next.txt"), Local("next.txt"), kDownloadPlain);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !http.Requests().empty(); }));
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(0u, queue.Pending());
    qttest::SpinUntil([] { return false; }, 300);
    EXPECT_TRUE(ended.empty());
    EXPECT_FALSE(fs::exists(Local("slow.bin")));
    EXPECT_EQ(std::vector<std::string>{"/slow.bin"}, http.Requests());
}

}  // namespace
