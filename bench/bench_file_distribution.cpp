// links: QvFiledist QvPlatform BmNet
// sources: tests/common/server_fixture.cpp tests/filedist/file_client_fixture.cpp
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
#include "bench_report.h"
#include "file_client_fixture.h"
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

struct Client : filedisttest::LinkedFiles {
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
                lastBytes = m.size();
            }
            return link.Send(m) ? static_cast<int>(m.size()) : 0;
        };
        services.openWithShell = [](const std::string&) {};
        services.requestDownload = [](const std::string&, DWORD) {};
    }
    bool Join(UINT port, const std::string& login, const std::string& password,
              BYTE receiveProtocol) {
        if (!LinkedFiles::Join(port, login, password, receiveProtocol, 1)) return false;
        distributor = std::make_unique<FileDistributor>(services, nullptr, false);
        return true;
    }
    // What arrived, handed on as the hub would; lossy receivers drop pushed pieces.
    void Pump() {
        LinkedFiles::Pump([this](BYTE sub, const std::vector<BYTE>&) {
            if (!lossy || sub != kSubPiece || !loss(random)) return false;
            ++lost;
            return true;
        });
    }

    bool lossy = false;
    std::mt19937 random;
    std::bernoulli_distribution loss{kLoss};
    long lost = 0;
    // The upload's rate from the first piece sent to the last (the last one's own bytes
    // belong after its start).
    double SentRate() {
        std::lock_guard g(sentLock);
        const double s = std::chrono::duration<double>(lastPiece - firstPiece).count();
        if (s <= 0 || pieceBytes <= lastBytes) return 0;
        return static_cast<double>(pieceBytes - lastBytes) * 8 / s;
    }
    std::mutex sentLock;
    Clock::time_point firstPiece{}, lastPiece{};
    std::size_t pieceBytes = 0;
    std::size_t lastBytes = 0;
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

// One upload alone at a speed: the rate its pieces left at.
double UploadAlone(const fs::path& dir, int speed, std::size_t size) {
    srvtest::ServerProcess server;
    if (!server.Start(Config())) return 0;
    Client teacher(dir / "pace", 1);
    teacher.settings.inCharge = true;
    teacher.settings.fileSendSpeedBps = speed;
    if (!teacher.Join(server.TcpPort(), "teacher", "tpw", 0)) return 0;
    const std::string path = MakeFile(dir / "pace.bin", size);
    if (!teacher.distributor->Uploader().Start(path)) return 0;
    const auto limit = Clock::now() + std::chrono::seconds(kRunLimitS);
    while (!teacher.distributor->Uploader().OnServer() && Clock::now() < limit) {
        teacher.Pump();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return teacher.SentRate();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchrep::OffscreenWithoutDisplay();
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
    const double sentRate = teacher.SentRate();
    receivers.clear();
    server.Stop();

    // Pacing at the settings' default speed: 320 pieces, about 4 s.
    constexpr int kDefaultSpeed = 512000;
    constexpr int kPacePieces = 320;
    const double alone = UploadAlone(dir, kDefaultSpeed, kPacePieces * kPieceSize);
    const double formerDefault = FormerPacerRate(kDefaultSpeed, kPacePieces);
    const bool formerPaces = PieceDelayMs(kPieceHeadSize + kPieceSize, speed, 0) > 2;
    const double formerFast = formerPaces ? FormerPacerRate(speed, kPacePieces) : 0;
    const auto error = [](double rate, int set) { return (rate - set) * 100.0 / set; };

    std::printf("file distribution, set speed %d bit/s, file %zu bytes (file id %u)\n", speed, size,
                fileId);
    std::printf(
        "  upload pacing at %d bit/s (%d pieces, alone): error %+.2f %%; former per-piece "
        "pacer (ref): %+.2f %%\n",
        kDefaultSpeed, kPacePieces, error(alone, kDefaultSpeed),
        error(formerDefault, kDefaultSpeed));
    if (formerPaces) {
        std::printf(
            "  upload pacing at %d bit/s (with the class): error %+.2f %%; former "
            "per-piece pacer (ref): %+.2f %%\n",
            speed, error(sentRate, speed), error(formerFast, speed));
    } else {
        std::printf(
            "  upload pacing at %d bit/s (with the class): error %+.2f %%; former "
            "per-piece pacer (ref): does not pace at all (a piece's delay rounds to "
            "2 ms or less)\n",
            speed, error(sentRate, speed));
    }
    std::printf(
        "  %d receivers at %.0f %% piece loss (%ld pieces lost): %d complete, %d intact "
        "copies; last complete after %.1f s, ideal at the set speed %.1f s: ratio "
        "%.2f\n",
        kReceivers, kLoss * 100, lost, done, intact, Seconds(last - start), ideal,
        Seconds(last - start) / ideal);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return done == kReceivers ? 0 : 1;
}
