// links: QvQuiz BmNet Qt6::Widgets
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// 40 students (BmNet clients) answer one quiz at once through qv-testserver (the program beside
// this one); the teacher's quiz dialog takes every answer. Figure: time from the first answer
// sent to the 40th row updated, beside the reference of the same 40 relays received by the
// teacher's bare BmNet link in the same run (median of rounds). Target: <= 2 x reference + 20 ms.
#include <QApplication>
#include <QMetaObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_class.h"
#include "bench_report.h"
#include "quiz/QuizDialogs.h"
#include "quiz/QuizMessages.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace benchsrv;

constexpr int kStudents = 40;
constexpr int kRounds = 15;
constexpr DWORD kTeacherId = 900;

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kFirstId = 1000;
constexpr DWORD kWholeClass = 0xFFFFFFFD;

// A bare member; relays to it (one member's) are counted and handed to onRelay.
class Member {
  public:
    explicit Member(std::function<void(const BYTE*, int)> onRelay = {})
        : onRelay_(std::move(onRelay)) {}
    bool Enter(UINT port, const std::string& login) {
        return link.Enter(port, login, kRoomId, "x", kWaitMs);
    }
    bool Send(const Bytes& m) { return link.Send(m); }
    std::atomic<int> relays{0};
    std::atomic<long long> lastNs{0};

  private:
    void Note(const BYTE* data, int length) {
        if (KindOf(data) != 2 || length < 21) return;
        lastNs.store(NowNs());
        relays.fetch_add(1);
        if (onRelay_) onRelay_(data, length);
    }
    std::function<void(const BYTE*, int)> onRelay_;

  public:
    ClassMember link{[this](const BYTE* data, int length) { Note(data, length); }};
};

std::string ServerConfig() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=400\n[Classroom9]\nId=9\nName=Big\nTeacher="
         "teach\nCapacity=400\n"
      << "[AccountT]\nLogin=teach\nPassword=x\nId=" << kTeacherId << "\nRole=1\n";
    for (int k = 0; k < kStudents; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kFirstId + k << "\n";
    return c.str();
}

}  // namespace

int main(int argc, char** argv) {
    benchrep::OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    Server server;
    if (!StartServerOrSay(&server, ServerConfig())) return 1;
    quiz::QuizServices services;
    services.myId = kTeacherId;
    services.memberName = [](DWORD id) -> std::optional<std::string> {
        return "l" + std::to_string(id - kFirstId);
    };
    services.nowMs = [] { return NowNs() / 1000000; };
    quiz::CQuizTeacherDlg dlg(services);
    std::vector<DWORD> ids;
    for (int k = 0; k < kStudents; ++k)
        ids.push_back(kFirstId + static_cast<DWORD>(k));
    dlg.SetStudents(ids);
    quiz::QuizContent content;
    content.question = "Q";
    content.choices = {"a", "b", "c", "d", "e"};
    dlg.SetContent(content);
    std::atomic<bool> toDialog{false};
    std::atomic<int> rows{0};
    std::atomic<long long> lastRowNs{0};
    Member teacher([&](const BYTE* data, int length) {
        if (!toDialog.load()) return;
        Bytes body(data + 16, data + length);
        QMetaObject::invokeMethod(&app, [&, body = std::move(body)] {
            if (const auto answer = quiz::ParseTeacherAnswer(body)) dlg.OnAnswer(*answer);
            lastRowNs.store(NowNs());
            rows.fetch_add(1);
        });
    });
    std::vector<std::unique_ptr<Member>> students;
    bool ok = teacher.Enter(server.tcpPort, "teach");
    for (int k = 0; ok && k < kStudents; ++k) {
        students.push_back(std::make_unique<Member>());
        ok = students.back()->Enter(server.tcpPort, "l" + std::to_string(k));
    }
    if (!ok) {
        std::printf("a member could not enter\n");
        StopServer(&server);
        return 1;
    }
    std::vector<double> reference, dialog;
    int missing = 0;
    for (int round = 0; round < 2 * kRounds; ++round) {
        const bool viaDialog = round % 2 == 1;
        toDialog.store(viaDialog);
        if (viaDialog) dlg.Start();
        teacher.relays.store(0);
        rows.store(0);
        std::vector<Bytes> answers;
        for (int k = 0; k < kStudents; ++k)
            answers.push_back(quiz::BuildQuizAnswer(kFirstId + static_cast<DWORD>(k), kTeacherId,
                                                    static_cast<BYTE>(1 + k % 31)));
        const long long t0 = NowNs();
        for (int k = 0; k < kStudents; ++k)
            students[static_cast<std::size_t>(k)]->Send(answers[static_cast<std::size_t>(k)]);
        const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Clock::now() < end &&
               (viaDialog ? rows.load() : teacher.relays.load()) < kStudents) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const int got = viaDialog ? rows.load() : teacher.relays.load();
        if (got < kStudents) ++missing;
        const long long t1 = viaDialog ? lastRowNs.load() : teacher.lastNs.load();
        (viaDialog ? dialog : reference).push_back(static_cast<double>(t1 - t0) / 1e6);
    }
    const quiz::QuizCounts counts = quiz::CountAnswers(dlg.Masks());
    int counted = 0;
    for (DWORD m : dlg.Masks())
        counted += m != 0;
    const double ref = Median(reference), fig = Median(dialog);
    std::printf(
        "quiz answers: 40 students through qv-testserver to the teacher's dialog: "
        "median %.2f ms; reference (bare BmNet link, same run) %.2f ms; target <= %.2f ms "
        "(2 x reference + 20); rows counted %d/40, letter A %d, rounds short %d\n",
        fig, ref, 2 * ref + 20, counted, counts.letters[0], missing);
    students.clear();
    StopServer(&server);
    return 0;
}
