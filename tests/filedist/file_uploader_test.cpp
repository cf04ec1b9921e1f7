// Uploading a file: the checks before the request, the pieces in order and then the end
// request and the notice the mode asks for, the server's answers, the hold-back while the main
// link's queue is full, and stopping at once in the middle of a slow upload.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ByteReader.h"
#include "filedist/FileMessages.h"
#include "filedist/FileUploader.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "teacher_files_fixture.h"
#include "temp_dir_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kMyId = 1;
constexpr DWORD kFileId = 7;
constexpr int kFastBps = 1'000'000'000;  // no pause worth waiting for

DWORD WordOf(const Bytes& m) {
    ByteReader r(m.data(), m.size());
    return r.ReadU32();
}

// The inner word of a relayed notice, or the word of a request.
DWORD KindWord(const Bytes& m) {
    if (WordOf(m) == 0x01230000 && m.size() >= 16) {
        ByteReader r(m.data() + 12, 4);
        return r.ReadU32();
    }
    return WordOf(m);
}

class FileUploaderTest : public ::testing::Test, public filedisttest::TeacherFiles {
  protected:
    FileUploaderTest() : TeacherFiles(kMyId, kFastBps) {
        settings.uploadLimitMb = 1;
        services.sendToServer = [this](const std::vector<BYTE>& m) {
            std::lock_guard<std::mutex> hold(lock);
            sent.push_back(m);
            return static_cast<int>(m.size());
        };
        services.sendQueueLength = [this] { return queued.load(); };
        uploader = std::make_unique<FileUploader>(services);
        FileUploader::Events events;
        events.closed = [this] { ++closed; };
        uploader->SetEvents(events);
    }
    std::string MakeFile(const std::string& name, std::size_t size) {
        const fs::path p = dir.Path() / name;
        std::ofstream out(p, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i % 251));
        return p.string();
    }
    std::vector<DWORD> Words() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<DWORD> out;
        for (const Bytes& m : sent)
            out.push_back(KindWord(m));
        return out;
    }
    std::vector<Bytes> Sent() {
        std::lock_guard<std::mutex> hold(lock);
        return sent;
    }
    void Reply(std::initializer_list<BYTE> body, BYTE sub = kSubInfo) {
        const Bytes b(body);
        uploader->OnServerReply(sub, b.data(), static_cast<int>(b.size()));
    }
    bool SpinUntilSent(DWORD word) {
        return qttest::SpinUntil([&] {
            const std::vector<DWORD> w = Words();
            return std::find(w.begin(), w.end(), word) != w.end();
        });
    }
    QString LastText() {
        const auto boxes = script.MessageBoxes();
        return boxes.empty() ? QString() : boxes.back().text;
    }

    std::vector<Bytes> sent;
    std::atomic<int> queued{0};
    std::unique_ptr<FileUploader> uploader;
    int closed = 0;
};

TEST_F(FileUploaderTest, RefusalsSendNothingAndSayWhy) {
    struct Case {
        const char* what;
        bool inCharge;
        std::string path;
        const char* text;
    };
    const std::size_t oneMb = 1048576;
    const Case cases[] = {
        {"not in charge", false, MakeFile("a.txt", 10), "You aren't the speaker!"},
        {"no path", true, "", "You can not send an empty file!"},
        {"missing file", true, (dir.Path() / "nothing.txt").string(), "Can not open the file!"},
        {"a folder", true, dir.Path().string(), "Can not open the file!"},
        {"empty file", true, MakeFile("empty.txt", 0), "You can not send an empty file!"},
        {"over the limit and its tenth", true, MakeFile("big.bin", oneMb * 11 / 10 + 1),
         "The size of the file you send is too big! please send the file litter than 1M."},
    };
    for (BYTE mode : {kModePlain, kModeTestPaper}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
            settings.inCharge = c.inCharge;
            uploader->SetMode(mode);
            closed = 0;
            EXPECT_FALSE(uploader->Start(c.path));
            EXPECT_EQ(QString(c.text), LastText());
            // A dialog opened for another subsystem closes; the user's own stays open.
            EXPECT_EQ(mode != kModePlain || !c.inCharge ? 1 : 0, closed);
        }
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(FileUploaderTest, AFileOfExactlyTheLimitAndAHalfTenthIsTaken) {
    EXPECT_TRUE(uploader->Start(MakeFile("ok.bin", 1048576 * 105 / 100)));
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ(kWordUploadRequest, WordOf(Sent()[0]));
}

TEST_F(FileUploaderTest, TwoPiecesThenTheEndThenTheEndNotice) {
    settings.distributeByMulti = true;
    ASSERT_TRUE(uploader->Start(MakeFile("two.txt", 1600)));
    const std::string name = uploader->UploadName();
    EXPECT_EQ(0u, name.find("teacher\\"));
    EXPECT_NE(std::string::npos, name.find("two.txt"));
    Reply({0, kFileId, 0, 0, 0});
    ASSERT_TRUE(SpinUntilSent(kWordNoticeEnd));
    const std::vector<DWORD> expected = {kWordUploadRequest, kWordNoticeInfo, kWordUploadPiece,
                                         kWordUploadPiece,   kWordUploadEnd,  kWordNoticeEnd};
    EXPECT_EQ(expected, Words());
    const std::vector<Bytes> all = Sent();
    std::ifstream in(dir.Path() / "two.txt", std::ios::binary);
    const Bytes content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(BuildUploadPiece(kFileId, 0, std::span<const BYTE>(content).first(800)), all[2]);
    EXPECT_EQ(BuildUploadPiece(kFileId, 800, std::span<const BYTE>(content).subspan(800)), all[3]);
    EXPECT_EQ(BuildUploadEnd(kFileId), all[4]);
    EXPECT_EQ(BuildEndNotice(kMyId, FileInfo{kFileId, name, 1600, kModePlain}), all[5]);

    Reply({}, kSubComplete);
    EXPECT_TRUE(uploader->OnServer());
    EXPECT_EQ(1, closed);
    EXPECT_EQ(QString("The file has already been sended to the server,please wait a minute for "
                      "the other users to download it!"),
              LastText());
    EXPECT_EQ(kModePlain, uploader->Mode());
}

TEST_F(FileUploaderTest, TheModeChoosesTheNoticeAfterTheLastPiece) {
    struct Case {
        BYTE mode;
        DWORD notice;  // 0: none
    } cases[] = {
        {kModePrintedPages, kWordNoticePages}, {kModePackage, 0}, {kModeTestPaper, kWordNoticeEnd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        {
            std::lock_guard<std::mutex> hold(lock);
            sent.clear();
        }
        uploader = std::make_unique<FileUploader>(services);
        // The send thread reports the last piece through a queued call, which the notice
        // follows: waited for, not assumed done once the end message went out.
        bool allSent = false;
        FileUploader::Events events;
        events.progress = [&](std::uint64_t, std::uint64_t, int percent) {
            if (percent == 100) allSent = true;
        };
        uploader->SetEvents(events);
        uploader->SetMode(c.mode);
        ASSERT_TRUE(uploader->Start(MakeFile("m.kvz", 100)));
        Reply({0, kFileId, 0, 0, 0});
        ASSERT_TRUE(qttest::SpinUntil([&] { return allSent; }));
        const std::vector<DWORD> words = Words();
        EXPECT_EQ(kWordUploadEnd, words[2]);
        if (c.notice)
            EXPECT_EQ(std::vector<DWORD>(
                          {kWordUploadRequest, kWordUploadPiece, kWordUploadEnd, c.notice}),
                      words);
        else
            EXPECT_EQ(3u, words.size());
        // The dialog of another subsystem asks nothing when the server is done.
        script.Clear();
        Reply({}, kSubComplete);
        EXPECT_TRUE(script.MessageBoxes().empty());
    }
}

TEST_F(FileUploaderTest, TheEndNoticeGoesOutOnceEvenWhenTheServerIsQuickerThanTheThread) {
    ASSERT_TRUE(uploader->Start(MakeFile("race.txt", 100)));
    Reply({0, kFileId, 0, 0, 0});
    // Without running the event loop: the thread's report of the end waits in the queue.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Words().back() != kWordUploadEnd && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(kWordUploadEnd, Words().back());
    Reply({}, kSubComplete);
    qttest::Settle();
    const std::vector<DWORD> expected = {kWordUploadRequest, kWordUploadPiece, kWordUploadEnd,
                                         kWordNoticeEnd};
    EXPECT_EQ(expected, Words());
}

TEST_F(FileUploaderTest, TheNoticeGoesOutWhenTheServerAnswersBeforeTheThreadHasGoneOn) {
    // The server's "complete" is handled while the sending thread still stands in the send of
    // the end: the notice telling the class where the file is must still go out.
    struct Case {
        BYTE mode;
        DWORD notice;
    } cases[] = {{kModePlain, kWordNoticeEnd}, {kModePrintedPages, kWordNoticePages}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        {
            std::lock_guard<std::mutex> hold(lock);
            sent.clear();
        }
        std::atomic<bool> endSent{false};
        std::atomic<bool> replying{false};
        FileDistServices slowEnd = services;
        slowEnd.sendToServer = [&](const std::vector<BYTE>& m) {
            {
                std::lock_guard<std::mutex> hold(lock);
                sent.push_back(m);
            }
            if (WordOf(m) == kWordUploadEnd) {
                endSent = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!replying && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The answer is being handled on the interface thread meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return static_cast<int>(m.size());
        };
        uploader = std::make_unique<FileUploader>(slowEnd);
        uploader->SetMode(c.mode);
        ASSERT_TRUE(uploader->Start(MakeFile("quick.kvz", 100)));
        Reply({0, kFileId, 0, 0, 0});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!endSent && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(endSent);
        replying = true;
        Reply({}, kSubComplete);
        qttest::Settle();
        const std::vector<DWORD> expected = {kWordUploadRequest, kWordUploadPiece, kWordUploadEnd,
                                             c.notice};
        EXPECT_EQ(expected, Words());
        EXPECT_TRUE(uploader->OnServer());
    }
}

TEST_F(FileUploaderTest, AFileAlreadyOnTheServerIsAnnouncedAndDone) {
    ASSERT_TRUE(uploader->Start(MakeFile("again.txt", 100)));
    Reply({kReplyAlreadyThere});
    EXPECT_EQ(std::vector<DWORD>({kWordUploadRequest, kWordNoticeEnd}), Words());
    EXPECT_TRUE(uploader->OnServer());
    EXPECT_EQ(1, closed);
}

TEST_F(FileUploaderTest, AFailedRequestIsReported) {
    ASSERT_TRUE(uploader->Start(MakeFile("f.txt", 100)));
    Reply({kReplyFailed});
    EXPECT_EQ(QString("Failed to send the file!"), LastText());
    EXPECT_EQ(1, closed);
    EXPECT_FALSE(uploader->OnServer());
    EXPECT_FALSE(uploader->IsBusy());
}

TEST_F(FileUploaderTest, AFullSendQueueHoldsThePiecesBack) {
    queued = FileUploader::kMaxQueuedCells + 1;
    ASSERT_TRUE(uploader->Start(MakeFile("q.txt", 1600)));
    Reply({0, kFileId, 0, 0, 0});
    qttest::SpinUntil([] { return false; }, FileUploader::kStartDelayMs + 200);
    EXPECT_EQ(1u, Sent().size());
    queued = FileUploader::kMaxQueuedCells;
    EXPECT_TRUE(SpinUntilSent(kWordUploadEnd));
}

TEST_F(FileUploaderTest, StopAsksFirstThenEndsTheSlowUploadAtOnce) {
    settings.fileSendSpeedBps = 100;  // more than a minute per piece
    ASSERT_TRUE(uploader->Start(MakeFile("slow.bin", 8000)));
    Reply({0, kFileId, 0, 0, 0});
    ASSERT_TRUE(SpinUntilSent(kWordUploadPiece));
    script.QueueAnswer(IDNO);
    EXPECT_FALSE(uploader->Stop(false));
    EXPECT_TRUE(uploader->IsRunning());
    EXPECT_EQ(QString("Would like to stop sending the file?"), LastText());
    script.QueueAnswer(IDYES);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(uploader->Stop(false));
    // The paced thread's pause is cut short: a stop that waited for it would take a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    const std::vector<Bytes> all = Sent();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(BuildUploadStop(kFileId), all[all.size() - 2]);
    EXPECT_EQ(BuildStopNotice(kMyId, kFileId), all.back());
    EXPECT_EQ(1, closed);
    EXPECT_FALSE(uploader->IsRunning());
}

TEST_F(FileUploaderTest, ClosingStopsWithoutAQuestion) {
    settings.fileSendSpeedBps = 8000;
    ASSERT_TRUE(uploader->Start(MakeFile("slow.bin", 8000)));
    Reply({0, kFileId, 0, 0, 0});
    EXPECT_TRUE(uploader->Stop(true));
    EXPECT_TRUE(script.MessageBoxes().empty());
    EXPECT_EQ(BuildStopNotice(kMyId, kFileId), Sent().back());
}

}  // namespace
