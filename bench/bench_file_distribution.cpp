// links: QvFiledist QvPlatform BmNet
// sources: tests/common/server_fixture.cpp
// File distribution through qv-testserver (the program beside this one) on loopback.
// 1. Pacing: an upload alone at its set speed; the rate the server saw beside the set speed,
//    and, as the reference of the same run, the rate of a pacer that sleeps each piece's own
//    rounded delay less the time the send took (the way pieces were paced before).
// 2. A 20 MB file from the teacher to 30 receivers that each lose 5 % of the pushed pieces:
//    whether all complete, and the time until the last one has it whole ÷ the ideal time at
//    the set speed.
// Usage: bench_file_distribution [speed bit/s (16000000)] [size bytes (20000000)]
#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/ByteReader.h"
#include "filedist/FileDistributor.h"
#include "filedist/FileMessages.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "server_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReceivers = 30;
constexpr double kLoss = 0.05;
constexpr BYTE kFileCommand = 22;
constexpr int kRunLimitS = 600;

std::string Config() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=100\n"
      << "[Classroom1]\nId=1\nName=Files\nTeacher=teacher\nCapacity=60\nCourse=lessons\n"
      << "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher\nId=1\nRole=1\n";
    for (int k = 0; k < kReceivers; ++k)
        c << "[Account" << k << "]\nLogin=r" << k << "\nPassword=p\nId=" << 100 + k << "\nRole=2\n";
    return c.str();
}

struct Client {
    explicit Client(const fs::path& receiveDir, unsigned seed) : random(seed) {
        settings.receiveDir = receiveDir;
        settings.courseUrl = "http://127.0.0.1:9/lessons/";
        settings.distributeByMulti = true;
        services.settings = [this] { return settings; };
        services.sendToServer = [this](const std::vector<BYTE>& m) {
            if (m.size() >= 4 && ByteReader(m.data(), 4).ReadU32() == kWordUploadPiece) {
                std::lock_guard g(sentLock);
                if (firstPiece == Clock::time_point{}) firstPiece = Clock::now();
                lastPiece = Clock::now();
                pieceBytes += m.size();
            }
            return link.Send(m) ? static_cast<int>(m.size()) : 0;
        };
        services.openWithShell = [](const std::string&) {};
        services.requestDownload = [](const std::string&, DWORD) {};
    }
    bool Join(UINT port, const std::string& login, const std::string& password,
              BYTE receiveProtocol) {
        srvtest::LoginFields f(login, password);
        f.receiveProtocol = receiveProtocol;
        settings.receiveProtocol = receiveProtocol;
        settings.loginName = login;
        if (!link.Connect(port) || link.Login(f) != 0 || !link.Enter(1)) return false;
        settings.myId = srvtest::Get32(link.loginReply, 7);
        distributor = std::make_unique<FileDistributor>(services, nullptr, false);
        return true;
    }
    // What arrived, handed on as the hub would; lossy receivers drop pushed pieces.
    void Pump() {
        srvtest::Bytes m;
        while (link.inbox().Take([](const srvtest::Bytes&) { return true; }, &m, 0)) {
            const std::optional<RoutedMessage> routed = RouteMessage(m);
            if (!routed || !routed->IsServerCommand() || routed->Command() != kFileCommand)
                continue;
            if (lossy && routed->SubCode() == kSubPiece && loss(random)) {
                ++lost;
                continue;
            }
            distributor->OnFileDistribute(routed->SubCode(), routed->body.data(),
                                          static_cast<int>(routed->body.size()));
        }
    }

    srvtest::Member link;
    FileDistSettings settings;
    FileDistServices services;
    std::unique_ptr<FileDistributor> distributor;
    bool lossy = false;
    std::mt19937 random;
    std::bernoulli_distribution loss{kLoss};
    long lost = 0;
    std::mutex sentLock;
    Clock::time_point firstPiece{}, lastPiece{};
    std::size_t pieceBytes = 0;
};

std::string MakeFile(const fs::path& p, std::size_t size) {
    std::ofstream out(p, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(chunk.size(), size - done);
        for (std::size_t i = 0; i < n; ++i)
            chunk[i] = static_cast<char>(((done + i) * 31 + (done + i) / 800) % 256);
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        done += n;
    }
    return p.string();
}

// The former pacing, alone: each piece sleeps its own rounded delay less the send's time and a
// 2 ms slack (sending is a no-op here, so it errs only by the rounding and the sleep).
double FormerPacerRate(int speedBps, int pieces) {
    const std::size_t message = kPieceHeadSize + kPieceSize;
    const auto start = Clock::now();
    for (int k = 0; k < pieces; ++k) {
        const auto t0 = Clock::now();
        const auto t1 = Clock::now();
        const int pause =
            PieceDelayMs(message, speedBps, 0) -
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()) -
            2;
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(message) * 8 * pieces / s;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int speed = argc > 1 ? std::max(8000, std::atoi(argv[1])) : 16'000'000;
    const std::size_t size = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : 20'000'000;
    ScriptedDialogService script;  // every question is answered No
    ScopedDialogService dialogs(&script);
    char pattern[] = "/tmp/qv-files-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;

    srvtest::ServerProcess server;
    if (!server.Start(Config())) {
        std::printf("the server did not start\n");
        return 1;
    }
    Client teacher(dir / "t", 1);
    teacher.settings.inCharge = true;
    teacher.settings.fileSendSpeedBps = speed;
    if (!teacher.Join(server.TcpPort(), "teacher", "tpw", 0)) {
        std::printf("the teacher could not enter\n");
        return 1;
    }
    std::vector<std::unique_ptr<Client>> receivers;
    for (int k = 0; k < kReceivers; ++k) {
        auto c = std::make_unique<Client>(dir / ("r" + std::to_string(k)), 100u + k);
        c->lossy = true;
        if (!c->Join(server.TcpPort(), "r" + std::to_string(k), "p", kReceivePushed)) {
            std::printf("receiver %d could not enter\n", k);
            return 1;
        }
        receivers.push_back(std::move(c));
    }

    const std::string path = MakeFile(dir / "lesson.bin", size);
    const auto start = Clock::now();
    if (!teacher.distributor->Uploader().Start(path)) {
        std::printf("the upload was refused\n");
        return 1;
    }
    const DWORD fileId = [&] {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && teacher.distributor->Uploader().FileId() == 0) {
            teacher.Pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return teacher.distributor->Uploader().FileId();
    }();
    // Every receiver has had its dialog and has none left: the file is whole there.
    std::vector<bool> started(kReceivers, false);
    std::vector<Clock::time_point> whole(kReceivers);
    int done = 0;
    const auto limit = start + std::chrono::seconds(kRunLimitS);
    while (done < kReceivers && Clock::now() < limit) {
        teacher.Pump();
        for (int k = 0; k < kReceivers; ++k) {
            Client& c = *receivers[static_cast<std::size_t>(k)];
            c.Pump();
            const bool has = c.distributor->ReceiverCount() > 0;
            if (has) started[static_cast<std::size_t>(k)] = true;
            if (started[static_cast<std::size_t>(k)] && !has &&
                whole[static_cast<std::size_t>(k)] == Clock::time_point{}) {
                whole[static_cast<std::size_t>(k)] = Clock::now();
                ++done;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // The received copies against the original.
    int intact = 0;
    long lost = 0;
    const std::string level = teacher.distributor->Uploader().UploadName().substr(
        teacher.distributor->Uploader().UploadName().find('\\') + 1);
    for (int k = 0; k < kReceivers; ++k) {
        Client& c = *receivers[static_cast<std::size_t>(k)];
        lost += c.lost;
        std::error_code ec;
        const fs::path got = c.settings.receiveDir / "teacher" / level;
        if (fs::file_size(got, ec) == size && !ec) ++intact;
    }
    Clock::time_point last = start;
    for (const auto& t : whole)
        if (t > last) last = t;
    const double pieceHead = static_cast<double>(kPieceHeadSize + kPieceSize) / kPieceSize;
    const double ideal = static_cast<double>(size) * pieceHead * 8 / speed;
    double sentRate = 0;
    {
        std::lock_guard g(teacher.sentLock);
        const double s = Seconds(teacher.lastPiece - teacher.firstPiece);
        if (s > 0) sentRate = static_cast<double>(teacher.pieceBytes) * 8 / s;
    }
    const int referencePieces = std::max(50, std::min(500, speed / 8 / 816));
    const double formerRate = FormerPacerRate(speed, referencePieces);
    std::printf("file distribution, set speed %d bit/s, file %zu bytes (file id %u)\n", speed, size,
                fileId);
    std::printf(
        "  upload pacing: %.0f bit/s sent, error %+.2f %% of the set speed; former "
        "per-piece pacer (ref, %d pieces): error %+.2f %%\n",
        sentRate, (sentRate - speed) * 100.0 / speed, referencePieces,
        (formerRate - speed) * 100.0 / speed);
    std::printf(
        "  %d receivers at %.0f %% piece loss (%ld pieces lost): %d complete, %d intact "
        "copies; last complete after %.1f s, ideal at the set speed %.1f s: ratio "
        "%.2f\n",
        kReceivers, kLoss * 100, lost, done, intact, Seconds(last - start), ideal,
        Seconds(last - start) / ideal);
    receivers.clear();
    server.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return done == kReceivers ? 0 : 1;
}
