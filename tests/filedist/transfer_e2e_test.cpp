// A file distributed end to end through the loopback classroom server: the teacher uploads,
// the server pushes the pieces to the students who receive by push, one student loses pieces
// on the way (dropped before they reach it) and gets them by asking again, and a student who
// pulls is offered the download. A stopped upload leaves nobody with a "received" file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "file_client_fixture.h"
#include "filedist/FileDistributor.h"
#include "filedist/FileMessages.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "qt_spin.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;

namespace {

constexpr int kSendSpeedBps = 100'000'000;
constexpr int kTickMs =
    200;  // receivers' silence tick, shortened (four of them outlast the upload's start delay)
// Bound of one exchange; generous for a loaded machine (it takes about a second).
constexpr int kRunMs = 30000;
const QString kAskDownload = QStringLiteral("The teacher is distributing the file ");

// One client: its link to the server and its file distribution, with a seam that may drop
// messages between the link and the client (lost pieces).
struct Client : filedisttest::LinkedFiles {
    explicit Client(const fs::path& receiveDir) {
        settings.receiveDir = receiveDir;
        settings.courseUrl = "http://127.0.0.1:9/lessons/";
        settings.fileSendSpeedBps = kSendSpeedBps;
        settings.distributeByMulti = true;
        services.settings = [this] { return settings; };
        services.sendToServer = [this](const std::vector<BYTE>& m) {
            if (m.size() >= 4 && ByteReader(m.data(), 4).ReadU32() == kWordRerequest) ++rerequests;
            return link.Send(m) ? static_cast<int>(m.size()) : 0;
        };
        services.openWithShell = [this](const std::string& p) { opened.push_back(p); };
        services.requestDownload = [this](const std::string& url, DWORD) {
            downloads.push_back(url);
        };
    }
    void Start() {
        distributor = std::make_unique<FileDistributor>(services, nullptr, false);
        distributor->SetReceiverTickMs(kTickMs);
    }
    bool Join(UINT port, const char* login, const char* password, BYTE receiveProtocol) {
        return LinkedFiles::Join(port, login, password, receiveProtocol, srvtest::kClassroomId);
    }
    // Hands everything that arrived to the client, as the hub and the frame would.
    void Pump() { LinkedFiles::Pump(drop); }

    std::function<bool(BYTE sub, const std::vector<BYTE>& body)> drop;
    std::atomic<int> rerequests{0};
    std::vector<std::string> opened;
    std::vector<std::string> downloads;
};

class TransferTest : public ::testing::Test {
  protected:
    TransferTest()
        : dialogs_(&script),
          teacher(dir.Path() / "t"),
          lossy(dir.Path() / "s1"),
          clean(dir.Path() / "s2"),
          puller(dir.Path() / "s3") {}
    void SetUp() override {
        ASSERT_TRUE(server.Start(srvtest::TestConfig()));
        teacher.settings.inCharge = true;
        ASSERT_TRUE(teacher.Join(server.TcpPort(), "teacher", "tpw", 0));
        ASSERT_TRUE(lossy.Join(server.TcpPort(), "s1", "p1", kReceivePushed));
        ASSERT_TRUE(clean.Join(server.TcpPort(), "s2", "p2", kReceivePushed));
        ASSERT_TRUE(puller.Join(server.TcpPort(), "s3", "p3", 0));
        for (Client* c : All())
            c->Start();
    }
    std::vector<Client*> All() { return {&teacher, &lossy, &clean, &puller}; }
    bool Run(const std::function<bool()>& done) {
        return qttest::SpinUntil(
            [&] {
                for (Client* c : All())
                    c->Pump();
                return done();
            },
            kRunMs);
    }
    std::string MakeFile(const std::string& name, std::size_t size) {
        const fs::path p = dir.Path() / name;
        std::ofstream out(p, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>((i * 31 + i / 800) % 256));
        return p.string();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    int Asked(const QString& prefix) {
        int n = 0;
        for (const auto& box : script.MessageBoxes())
            n += box.text.startsWith(prefix) ? 1 : 0;
        return n;
    }

    testfs::TempDir dir;
    ScriptedDialogService script;  // unscripted Yes/No questions are answered No
    ScopedDialogService dialogs_;
    srvtest::ServerProcess server;
    Client teacher, lossy, clean, puller;
};

TEST_F(TransferTest, LostPiecesAreAskedForAgainAndEveryReceiverGetsTheWholeFile) {
    // The lossy student never sees the first arrival of these pieces.
    std::set<DWORD> toLose = {0, 3, 7, 8, 20, 49};
    std::mutex lostLock;
    lossy.drop = [&](BYTE sub, const std::vector<BYTE>& body) {
        if (sub != kSubPiece || body.size() < 8) return false;
        const DWORD index = ByteReader(body.data() + 4, 4).ReadU32() / kPieceSize;
        std::lock_guard<std::mutex> hold(lostLock);
        return toLose.erase(index) > 0;
    };
    const std::size_t size = 49 * kPieceSize + 123;  // 50 pieces, the last one short
    const std::string path = MakeFile("lesson notes.txt", size);
    ASSERT_TRUE(teacher.distributor->Uploader().Start(path));
    const std::string uploadName = teacher.distributor->Uploader().UploadName();

    ASSERT_TRUE(Run([&] {
        return teacher.distributor->Uploader().OnServer() &&
               lossy.distributor->ReceiverCount() == 0 && clean.distributor->ReceiverCount() == 0 &&
               !lossy.opened.empty() && !clean.opened.empty() && Asked(kAskDownload) >= 1;
    }));
    EXPECT_TRUE(toLose.empty());
    EXPECT_GE(lossy.rerequests.load(), 1);
    EXPECT_EQ(0, clean.rerequests.load());

    // "teacher\<tick>lessonhnotes.txt" below each student's received-files folder.
    const std::string expected = Read(path);
    const std::string level = uploadName.substr(uploadName.find('\\') + 1);
    for (Client* c : {&lossy, &clean}) {
        const fs::path got = c->settings.receiveDir / "teacher" / level;
        EXPECT_EQ(expected, Read(got)) << got;
        // The question was answered No: the received-files folder was opened.
        EXPECT_EQ(std::vector<std::string>{c->settings.receiveDir.string()}, c->opened);
    }
    EXPECT_EQ(2, Asked("The file received OK!"));
    // The student who pulls was offered the file (and said No).
    EXPECT_EQ(1, Asked(kAskDownload + QString::fromStdString(uploadName) + ",size " +
                       QString::number(size) + " byte,"));
    EXPECT_TRUE(puller.downloads.empty());
    EXPECT_FALSE(fs::exists(teacher.settings.receiveDir));
}

TEST_F(TransferTest, AStoppedUploadLeavesNoReceivedFile) {
    teacher.settings.fileSendSpeedBps = 80'000;  // about 80 ms a piece
    const std::string path = MakeFile("long.bin", 200 * kPieceSize);
    ASSERT_TRUE(teacher.distributor->Uploader().Start(path));
    const std::string level = teacher.distributor->Uploader().UploadName().substr(8);
    // Wait until the students are receiving.
    ASSERT_TRUE(Run([&] {
        FileReceiver* r = lossy.distributor->FindReceiver(teacher.distributor->Uploader().FileId());
        return r && r->MissingCount() < r->PieceCount();
    }));
    ASSERT_TRUE(teacher.distributor->Uploader().Stop(true));
    ASSERT_TRUE(Run([&] {
        return lossy.distributor->ReceiverCount() == 0 && clean.distributor->ReceiverCount() == 0;
    }));
    for (Client* c : {&lossy, &clean})
        EXPECT_FALSE(fs::exists(c->settings.receiveDir / "teacher" / level));
    EXPECT_FALSE(teacher.distributor->Uploader().OnServer());
}

}  // namespace
