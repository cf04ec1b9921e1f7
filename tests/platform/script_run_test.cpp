// The script run both programs' test drivers share: steps in order, each waiting until it can be
// done, the common steps, the end and the failure told once.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ScriptRun.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

namespace {

// "ready <n>": done once the test has let n steps through; "note <text>": kept.
class StepRecorder : public ScriptRun {
  public:
    StepRecorder(QStringList steps, QWidget& window, int timeoutMs)
        : ScriptRun(std::move(steps), QStringLiteral("test: "), timeoutMs) {
        Start(window);
    }
    std::vector<std::string> notes;
    int allowed = 0;
    bool failed = false;

  private:
    bool Try(const QString& verb, const QString& rest) override {
        if (verb == "ready") return allowed >= rest.toInt();
        if (verb == "note") {
            notes.push_back(rest.toStdString());
            return true;
        }
        Fail(verb + ' ' + rest);
        return false;
    }
    void Failed() override { failed = true; }
};

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ScriptRun, StepsRunInOrderEachWaitingUntilItCanBeDone) {
    testfs::TempDir dir;
    const std::string goAhead = (dir.Path() / "go").string();
    QWidget window;
    testing::internal::CaptureStdout();
    StepRecorder run({"note a", "ready 1", "note b", "file " + QString::fromStdString(goAhead),
                      "sleep 300", "note c"},
                     window, 5000);
    ASSERT_TRUE(qttest::SpinUntil([&] { return run.notes.size() == 1; }));
    qttest::SpinUntil([] { return false; }, 300);
    EXPECT_EQ(run.notes, std::vector<std::string>{"a"}) << "the second step waits";
    run.allowed = 1;
    ASSERT_TRUE(qttest::SpinUntil([&] { return run.notes.size() == 2; }));
    qttest::SpinUntil([] { return false; }, 300);
    EXPECT_EQ(run.notes.size(), 2u) << "the file step waits for its file";
    const auto before = std::chrono::steady_clock::now();
    std::ofstream(goAhead) << "go";
    ASSERT_TRUE(qttest::SpinUntil([&] { return run.Done(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    EXPECT_EQ(run.notes, (std::vector<std::string>{"a", "b", "c"}));
    qttest::SpinUntil([] { return false; }, 300);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "test: script done\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "script failed"), 0u) << out;
    EXPECT_FALSE(run.failed);
}

TEST(ScriptRun, AStepNotDoneInTimeEndsTheRunOnce) {
    QWidget window;
    testing::internal::CaptureStdout();
    StepRecorder run({"note a", "ready 1", "note b"}, window, 400);
    ASSERT_TRUE(qttest::SpinUntil([&] { return run.failed; }));
    qttest::SpinUntil([] { return false; }, 400);
    run.allowed = 1;  // too late: the run has ended
    qttest::SpinUntil([] { return false; }, 300);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.notes, std::vector<std::string>{"a"});
    EXPECT_EQ(CountOf(out, "test: script failed: ready 1\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "script done"), 0u) << out;
}

TEST(ScriptRun, AnUnknownStepFailsAndAScriptWithoutStepsSaysNothing) {
    QWidget window;
    testing::internal::CaptureStdout();
    {
        StepRecorder unknown({"jump 3", "note never"}, window, 5000);
        ASSERT_TRUE(qttest::SpinUntil([&] { return unknown.failed; }));
        EXPECT_TRUE(unknown.notes.empty());
    }
    {
        StepRecorder empty({}, window, 5000);
        qttest::SpinUntil([] { return false; }, 300);
        EXPECT_TRUE(empty.Done());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "test: script failed: jump 3\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "script done"), 0u) << out;
}

// How the common steps end against the step time-out: a sleep is bounded by its own length,
// a picture that cannot be saved is tried until the time is up and then fails.
TEST(ScriptRun, CommonStepsAgainstTheStepTimeout) {
    testfs::TempDir dir;
    const QString unwritable =
        QString::fromStdString((dir.Path() / "no such folder" / "shot.png").string());
    struct Case {
        const char* name;
        QStringList steps;
        int timeoutMs;
        bool done;  // otherwise: fails on the first step
    };
    const std::vector<Case> cases = {
        {"a sleep as long as the step time-out", {"sleep 400", "note after"}, 400, true},
        {"a sleep longer than the step time-out", {"sleep 700", "note after"}, 300, true},
        {"a shot that cannot be saved", {"shot " + unwritable, "note after"}, 400, false},
    };
    QWidget window;
    window.resize(100, 100);
    window.show();
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        {
            StepRecorder run(c.steps, window, c.timeoutMs);
            ASSERT_TRUE(qttest::SpinUntil([&] { return run.Done() || run.failed; }, 5000))
                << c.name;
            EXPECT_EQ(run.Done(), c.done) << c.name;
            EXPECT_EQ(run.failed, !c.done) << c.name;
            EXPECT_EQ(run.notes.size(), c.done ? 1u : 0u) << c.name;
            qttest::SpinUntil([] { return false; }, 200);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.done) {
            EXPECT_EQ(CountOf(out, "test: script done\n"), 1u) << c.name << out;
        } else {
            EXPECT_EQ(CountOf(out, "test: script failed: " + c.steps.front().toStdString() + "\n"),
                      1u)
                << c.name << out;
            EXPECT_FALSE(std::filesystem::exists(unwritable.toStdString())) << c.name;
        }
    }
}

TEST(ScriptRun, TheScriptFileGivesItsStepsAndShotSavesTheWindow) {
    testfs::TempDir dir;
    testfs::WriteFile(dir.Path() / "script.txt", "# a comment\n\n  note one  \nshot " +
                                                     (dir.Path() / "shot.png").string() + "\n");
    EXPECT_EQ(ScriptRun::ReadSteps(QString::fromStdString((dir.Path() / "script.txt").string())),
              QStringList({"note one",
                           "shot " + QString::fromStdString((dir.Path() / "shot.png").string())}));
    EXPECT_TRUE(
        ScriptRun::ReadSteps(QString::fromStdString((dir.Path() / "none").string())).isEmpty());
    QWidget window;
    window.resize(200, 100);
    window.setStyleSheet("background: #00ff00");
    window.show();
    testing::internal::CaptureStdout();
    StepRecorder run(
        ScriptRun::ReadSteps(QString::fromStdString((dir.Path() / "script.txt").string())), window,
        5000);
    ASSERT_TRUE(qttest::SpinUntil([&] { return run.Done(); }));
    testing::internal::GetCapturedStdout();
    const QImage shot(QString::fromStdString((dir.Path() / "shot.png").string()));
    ASSERT_FALSE(shot.isNull());
    const QPoint inside = window.geometry().topLeft() + QPoint(100, 50);
    EXPECT_EQ(shot.pixelColor(inside), QColor(0, 255, 0));
}

}  // namespace
