// links: QvQuiz Qt6::Widgets
// The teacher's quiz dialog taking 40 answers at once: each answer read, its row updated
// ("Complete", letters, time used), then the per-letter counts of the result computed. Fixed
// work, target 5 ms; printed beside the reference of only reading the 40 answer bodies in the
// same run. Runs headless (QT_QPA_PLATFORM=offscreen unless set).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quiz/QuizDialogs.h"
#include "quiz/QuizMessages.h"

namespace {

constexpr int kStudents = 40;
constexpr int kRounds = 200;
constexpr DWORD kTeacher = 1;

double MedianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    quiz::QuizServices services;
    services.myId = kTeacher;
    services.memberName = [](DWORD id) -> std::optional<std::string> {
        return "student" + std::to_string(id);
    };
    services.sendToServer = [](const std::vector<BYTE>& m) { return static_cast<int>(m.size()); };
    std::int64_t now = 0;
    services.nowMs = [&now] { return now += 7; };
    quiz::CQuizTeacherDlg dlg(services);
    std::vector<DWORD> ids;
    for (int i = 0; i < kStudents; ++i)
        ids.push_back(100 + static_cast<DWORD>(i));
    dlg.SetStudents(ids);
    quiz::QuizContent c;
    c.question = "Q";
    c.choices = {"a", "b", "c", "d", "e"};
    dlg.SetContent(c);

    std::vector<std::vector<BYTE>> bodies;
    for (int i = 0; i < kStudents; ++i) {
        const auto m = quiz::BuildQuizAnswer(ids[static_cast<std::size_t>(i)], kTeacher,
                                             static_cast<BYTE>(1 + i % 31));
        bodies.emplace_back(m.begin() + 16, m.end());
    }
    using clock = std::chrono::steady_clock;
    std::vector<double> work, reference;
    int checksum = 0;
    for (int r = 0; r < kRounds; ++r) {
        dlg.Start();
        auto t0 = clock::now();
        for (const auto& b : bodies)
            dlg.OnAnswer(*quiz::ParseTeacherAnswer(b));
        const quiz::QuizCounts counts = quiz::CountAnswers(dlg.Masks());
        auto t1 = clock::now();
        checksum += counts.letters[0];
        work.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        t0 = clock::now();
        for (const auto& b : bodies)
            checksum += quiz::ParseTeacherAnswer(b)->mask;
        t1 = clock::now();
        reference.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf(
        "quiz tally: 40 answers applied and counted: median %.3f ms (target <= 5 ms); "
        "reference (40 answers only read): %.4f ms; checksum %d\n",
        MedianMs(work), MedianMs(reference), checksum);
    return 0;
}
