#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/CommandRouter.h"
#include "qt_spin.h"

namespace {

using qttest::Settle;
using qttest::SpinUntil;

RoutedCommand Command(CommandKind kind, BYTE command, BYTE deliveryClass,
                      std::vector<BYTE> body = {}) {
    RoutedCommand c;
    c.kind = kind;
    c.word = kind == CommandKind::kServer ? MakeServerWord(command)
                                          : MakePeerWord(command, 0, deliveryClass);
    c.body = std::move(body);
    return c;
}

// Who ran which command on which thread, in order.
struct Journal {
    struct Seen {
        std::string who;
        BYTE command;
        bool onInterfaceThread;
        std::vector<BYTE> body;
    };
    CommandHandler Handler(std::string who) {
        return [this, who](const RoutedCommand& c) {
            std::lock_guard<std::mutex> g(lock);
            seen.push_back({who, c.Command(),
                            QThread::currentThread() == QCoreApplication::instance()->thread(),
                            c.body});
        };
    }
    std::vector<Seen> Copy() {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
    std::mutex lock;
    std::vector<Seen> seen;
};

// Delivers from a thread of its own, as a socket's receive thread does.
void DeliverFromOtherThread(CommandRouter& router, RoutedCommand c) {
    std::thread t([&router, c = std::move(c)]() mutable { router.Deliver(std::move(c)); });
    t.join();
}

TEST(CommandRouter, EachCommandReachesItsHandlerOnTheThreadItAsksFor) {
    CommandRouter router;
    Journal j;
    router.Register(CommandKind::kServer, 3, RunOn::kInterfaceThread, j.Handler("server 3"));
    router.Register(CommandKind::kPeer, 3, RunOn::kSocketThread, j.Handler("peer 3"));
    // The default handler's rule: command 9 on the socket thread, every other on the
    // interface thread, whatever delivery class the word carries.
    router.RegisterDefault(CommandKind::kPeer, RunOn::kByCommand, j.Handler("peer default"),
                           [](BYTE command, BYTE) { return command == 9; });

    struct Case {
        const char* what;
        RoutedCommand command;
        const char* expectedWho;  // null: dropped
        bool onInterfaceThread;
    };
    const Case cases[] = {
        {"server command, interface thread", Command(CommandKind::kServer, 3, 0, {7}), "server 3",
         true},
        {"peer command of the same number is another entry", Command(CommandKind::kPeer, 3, 2),
         "peer 3", false},
        {"by command: 9 of class 0 runs on the socket thread", Command(CommandKind::kPeer, 9, 0),
         "peer default", false},
        {"by command: 9 of class 3 runs on the socket thread", Command(CommandKind::kPeer, 9, 3),
         "peer default", false},
        {"by command: 4 of class 0 runs on the interface thread", Command(CommandKind::kPeer, 4, 0),
         "peer default", true},
        {"by command: 4 of class 1 runs on the interface thread", Command(CommandKind::kPeer, 4, 1),
         "peer default", true},
        {"by command: 4 of class 2 runs on the interface thread", Command(CommandKind::kPeer, 4, 2),
         "peer default", true},
        {"unregistered server command is dropped", Command(CommandKind::kServer, 4, 0), nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = j.Copy().size();
        DeliverFromOtherThread(router, c.command);
        if (c.expectedWho) {
            ASSERT_TRUE(SpinUntil([&] { return j.Copy().size() == before + 1; }));
            const auto seen = j.Copy().back();
            EXPECT_EQ(seen.who, c.expectedWho);
            EXPECT_EQ(seen.onInterfaceThread, c.onInterfaceThread);
            EXPECT_EQ(seen.body, c.command.body);
        } else {
            Settle();
            EXPECT_EQ(j.Copy().size(), before);
        }
    }
    EXPECT_EQ(router.QueuedCount(), 0u);
}

TEST(CommandRouter, DefaultHandlerTakesOnlyCommandsWithoutTheirOwn) {
    CommandRouter router;
    Journal j;
    router.Register(CommandKind::kPeer, 5, RunOn::kInterfaceThread, j.Handler("own"));
    router.RegisterDefault(CommandKind::kPeer, RunOn::kInterfaceThread, j.Handler("default"));
    router.Deliver(Command(CommandKind::kPeer, 5, 2));
    router.Deliver(Command(CommandKind::kPeer, 6, 2));
    router.Deliver(Command(CommandKind::kServer, 6, 0));  // no default for server commands
    Settle();
    const auto seen = j.Copy();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].who, "own");
    EXPECT_EQ(seen[1].who, "default");
    EXPECT_EQ(seen[1].command, 6);
}

TEST(CommandRouter, HandlersOfOneCommandRunInRegistrationOrderAndQueuedOnesKeepTheirOrder) {
    CommandRouter router;
    Journal j;
    router.Register(CommandKind::kServer, 19, RunOn::kInterfaceThread, j.Handler("first"));
    router.Register(CommandKind::kServer, 19, RunOn::kInterfaceThread, j.Handler("second"));
    router.Register(CommandKind::kServer, 20, RunOn::kInterfaceThread, j.Handler("other"));
    std::thread t([&] {
        for (BYTE i = 0; i < 10; ++i)
            router.Deliver(Command(CommandKind::kServer, 20, 0, {i}));
        router.Deliver(Command(CommandKind::kServer, 19, 0));
    });
    t.join();
    ASSERT_TRUE(SpinUntil([&] { return j.Copy().size() == 12; }));
    const auto seen = j.Copy();
    for (BYTE i = 0; i < 10; ++i)
        EXPECT_EQ(seen[i].body, std::vector<BYTE>{i});
    EXPECT_EQ(seen[10].who, "first");
    EXPECT_EQ(seen[11].who, "second");
    // Delivered on the interface thread itself: runs at once, after what was queued before.
    DeliverFromOtherThread(router, Command(CommandKind::kServer, 20, 0, {42}));
    router.Deliver(Command(CommandKind::kServer, 20, 0, {43}));
    const auto after = j.Copy();
    ASSERT_EQ(after.size(), 14u);
    EXPECT_EQ(after[12].body, std::vector<BYTE>{42});
    EXPECT_EQ(after[13].body, std::vector<BYTE>{43});
}

TEST(CommandRouter, QueuedCommandOwnsItsBytes) {
    CommandRouter router;
    Journal j;
    router.Register(CommandKind::kServer, 11, RunOn::kInterfaceThread, j.Handler("lists"));
    {
        std::vector<BYTE> socketBuffer = {1, 2, 3, 4};
        RoutedCommand c = Command(CommandKind::kServer, 11, 0);
        c.body.assign(socketBuffer.begin(), socketBuffer.end());
        DeliverFromOtherThread(router, std::move(c));
        std::fill(socketBuffer.begin(), socketBuffer.end(), 0xEE);  // the library reuses it
    }
    ASSERT_TRUE(SpinUntil([&] { return j.Copy().size() == 1; }));
    EXPECT_EQ(j.Copy()[0].body, (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST(CommandRouter, UnregisteredHandlerIsNotCalledForWhatWasQueued) {
    CommandRouter router;
    Journal j;
    const auto id =
        router.Register(CommandKind::kServer, 13, RunOn::kInterfaceThread, j.Handler("gone"));
    DeliverFromOtherThread(router, Command(CommandKind::kServer, 13, 0));
    EXPECT_EQ(router.QueuedCount(), 1u);
    router.Unregister(id);
    Settle();
    EXPECT_TRUE(j.Copy().empty());
    EXPECT_FALSE(router.HasHandler(CommandKind::kServer, 13));
}

TEST(CommandRouter, UnregisterWaitsForASocketThreadCallUnderWay) {
    CommandRouter router;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    const auto id =
        router.Register(CommandKind::kPeer, 1, RunOn::kSocketThread, [&](const RoutedCommand&) {
            entered = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
        });
    std::thread socket([&] { router.Deliver(Command(CommandKind::kPeer, 1, 0)); });
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    router.Unregister(id);
    EXPECT_TRUE(finished.load());  // what the handler uses may be freed now
    socket.join();
    releaser.join();
}

TEST(CommandRouter, HandlersMayRegisterUnregisterAndDeliverFromInside) {
    CommandRouter router;
    Journal j;
    CommandRouter::Registration self = 0;
    self = router.Register(CommandKind::kPeer, 2, RunOn::kSocketThread, [&](const RoutedCommand&) {
        router.Unregister(self);
        router.Register(CommandKind::kPeer, 4, RunOn::kSocketThread, j.Handler("added inside"));
        router.Deliver(Command(CommandKind::kPeer, 4, 0));
    });
    DeliverFromOtherThread(router, Command(CommandKind::kPeer, 2, 0));
    DeliverFromOtherThread(router, Command(CommandKind::kPeer, 2, 0));  // gone now
    const auto seen = j.Copy();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].who, "added inside");
}

TEST(CommandRouter, StoppedRouterDropsNewAndQueuedCommands) {
    CommandRouter router;
    Journal j;
    std::atomic<bool> stopped{false};
    router.SetStopped([&] { return stopped.load(); });
    router.Register(CommandKind::kServer, 5, RunOn::kInterfaceThread, j.Handler("lists"));
    router.Register(CommandKind::kPeer, 1, RunOn::kSocketThread, j.Handler("urgent"));
    DeliverFromOtherThread(router, Command(CommandKind::kServer, 5, 0));
    stopped = true;
    DeliverFromOtherThread(router, Command(CommandKind::kPeer, 1, 0));
    Settle();
    EXPECT_TRUE(j.Copy().empty());
}

}  // namespace
