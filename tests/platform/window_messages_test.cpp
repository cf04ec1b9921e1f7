#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/WindowMessages.h"
#include "qt_spin.h"

namespace {

constexpr UINT kPing = WM_USER + 7;
constexpr int kWaitMs = 10000;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    QThread* thread;
};

class Recorder : public QObject, public MessageTarget {
  public:
    Recorder() : MessageTarget(this) {}
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        got.push_back({message, wParam, lParam, QThread::currentThread()});
        return static_cast<LRESULT>(wParam * 2);
    }
    std::vector<Received> got;
};

void Pump() {
    qttest::Settle(5);
}

TEST(WindowMessagesTest, PostsAreQueuedAndArriveInOrder) {
    Recorder r;
    for (WPARAM i = 0; i < 20; ++i)
        ASSERT_TRUE(PostMessage(&r, kPing, i, -static_cast<LPARAM>(i)));
    EXPECT_TRUE(r.got.empty());
    Pump();
    ASSERT_EQ(r.got.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(r.got[i].message, kPing);
        EXPECT_EQ(r.got[i].wParam, i);
        EXPECT_EQ(r.got[i].lParam, -static_cast<LPARAM>(i));
    }
}

TEST(WindowMessagesTest, ObjectsThatAreNoTargetsTakeNothing) {
    QObject plain;
    EXPECT_FALSE(IsMessageTarget(&plain));
    EXPECT_FALSE(PostMessage(&plain, kPing, 1, 2));
    EXPECT_FALSE(PostMessage(nullptr, kPing, 1, 2));
    EXPECT_EQ(SendMessage(&plain, kPing, 1, 2), 0);
    EXPECT_EQ(SendMessage(nullptr, kPing, 1, 2), 0);
}

TEST(WindowMessagesTest, PostsToADestroyedTargetAreDropped) {
    auto r = std::make_unique<Recorder>();
    QObject* raw = r.get();
    ASSERT_TRUE(PostMessage(raw, kPing, 1, 0));
    r.reset();
    Pump();  // the queued message went with its target
    EXPECT_FALSE(IsMessageTarget(raw));
    EXPECT_FALSE(PostMessage(raw, kPing, 1, 0));
}

TEST(WindowMessagesTest, SendOnTheSameThreadIsADirectCall) {
    Recorder r;
    EXPECT_EQ(SendMessage(&r, kPing, 21, 0), 42);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].thread, QThread::currentThread());
    // A send overtakes what is still queued.
    ASSERT_TRUE(PostMessage(&r, kPing, 1, 0));
    EXPECT_EQ(SendMessage(&r, kPing, 2, 0), 4);
    Pump();
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[1].wParam, 2u);
    EXPECT_EQ(r.got[2].wParam, 1u);
}

TEST(WindowMessagesTest, SendFromAnotherThreadRunsOnTheTargetsThread) {
    Recorder r;
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessage(&r, kPing, 50, 7);
        done = true;
    });
    ASSERT_TRUE(qttest::SpinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 100);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].thread, QThread::currentThread());
    // Posts from another thread arrive too, in order.
    std::thread poster([&] {
        for (WPARAM i = 0; i < 100; ++i)
            PostMessage(&r, kPing, i, 0);
    });
    poster.join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return r.got.size() == 101; }));
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(r.got[i + 1].wParam, i);
}

TEST(WindowMessagesTest, ASenderIsReleasedWhenTheTargetGoesAway) {
    auto r = std::make_unique<Recorder>();
    std::atomic<int> state{0};  // 1 queued, 2 returned
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> handled{true};
    QObject* raw = r.get();
    std::thread worker([&] {
        state = 1;
        LRESULT out = -1;
        handled = SendMessageTimeout(raw, kPing, 5, 0, kWaitMs, &out);
        result = out;
        state = 2;
    });
    // Wait until the worker has queued its message (it is then blocked on it).
    QElapsedTimer clock;
    clock.start();
    while (state.load() == 0 && clock.elapsed() < kWaitMs)
        QThread::msleep(1);
    QThread::msleep(50);
    r.reset();  // destroyed on its own thread before the event loop ran
    clock.restart();
    while (state.load() != 2 && clock.elapsed() < kWaitMs)
        QThread::msleep(1);
    worker.join();
    EXPECT_EQ(state.load(), 2);
    EXPECT_FALSE(handled.load());
    EXPECT_EQ(result.load(), -1);
}

TEST(WindowMessagesTest, SendTimeoutGivesUpWhenTheTargetThreadIsBusy) {
    Recorder r;
    std::atomic<bool> answered{true};
    std::thread worker([&] {
        LRESULT out = 0;
        answered = SendMessageTimeout(&r, kPing, 1, 0, 50, &out);
    });
    worker.join();  // this thread never ran its event loop meanwhile
    EXPECT_FALSE(answered.load());
    Pump();  // the late message is still handled, harmlessly
    EXPECT_EQ(r.got.size(), 1u);
}

TEST(WindowMessagesTest, PostingWhileTheTargetIsDestroyedIsSafe) {
    for (int round = 0; round < 20; ++round) {
        auto r = std::make_unique<Recorder>();
        QObject* raw = r.get();
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop.load())
                PostMessage(raw, kPing, 1, 0);
        });
        QThread::msleep(1);
        r.reset();
        stop = true;
        poster.join();
        Pump();
    }
    SUCCEED();
}

TEST(WindowMessagesTest, WordHelpers) {
    EXPECT_EQ(MakeWParam(5, 65535), 0xFFFF0005u);
    EXPECT_EQ(LoWord(MakeWParam(8, 1234)), 8);
    EXPECT_EQ(HiWord(MakeWParam(8, 1234)), 1234);
    EXPECT_EQ(HiWord(static_cast<std::uintptr_t>(MakeLParam(1, 2))), 2);
    QObject o;
    EXPECT_EQ(HandleParam(&o), reinterpret_cast<LPARAM>(&o));
    EXPECT_EQ(WM_USER, 0x0400u);
}

}  // namespace
