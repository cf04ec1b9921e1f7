// The broadcast window on both sides with a recording player: a receiver puts the head
// together whatever its piece size, ignores what does not fit, starts late at a head repeat
// and follows the ops; a sender feeds at its player's pace, repeats the head, and stops
// without waiting on its sends, and never queues a block read before a jump after it. Volume,
// balance and seek numbers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <thread>

#include "reelcast/CReelcastDlg.h"
#include "reelcast/ReelcastMessages.h"
#include "reelcast_fakes.h"
#include "shell/CAdjustButton_Camlink.h"
#include "shell/ScrollCodes.h"
#include "temp_dir_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;
using reeltest::KeepingLink;
using reeltest::RecordingPlayer;

bool SpinUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An MPEG file of size bytes: a sequence header near its start and the bytes byte(offset)
// around it; with a pack at the start, the stream's places are the file's offsets.
std::filesystem::path MakeMpg(const std::filesystem::path& dir, long size,
                              const std::function<BYTE(std::size_t)>& byte = nullptr,
                              bool packAtStart = false) {
    Bytes b(static_cast<std::size_t>(size), 0x11);
    for (long i = 0; i < size; ++i)
        b[static_cast<std::size_t>(i)] =
            byte ? byte(static_cast<std::size_t>(i)) : static_cast<BYTE>(0x20 + i % 200);
    const BYTE pack[4] = {0, 0, 1, 0xBA};
    const BYTE seq[4] = {0, 0, 1, 0xB3};
    if (packAtStart) std::copy(pack, pack + 4, b.begin());
    std::copy(seq, seq + 4, b.begin() + 16);
    const auto p = dir / "film.mpg";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
    return p;
}

// A sender to a link that keeps what it gets, without pauses between pieces, feeding a
// recording player.
struct UnpacedSender {
    KeepingLink link;
    std::shared_ptr<RecordingPlayer::State> state = std::make_shared<RecordingPlayer::State>();
    std::unique_ptr<CReelcastDlg> dlg;
    UnpacedSender() {
        ReelcastEnv env;
        env.sender = true;
        env.link = &link;
        env.sendSpeed = 1'000'000;
        env.makePlayer = [s = state] { return std::make_unique<RecordingPlayer>(s); };
        dlg = std::make_unique<CReelcastDlg>(std::move(env));
    }
};

struct Receiver {
    std::shared_ptr<RecordingPlayer::State> state = std::make_shared<RecordingPlayer::State>();
    std::unique_ptr<CReelcastDlg> dlg;
    explicit Receiver(int pieceSize = 2048) {
        ReelcastEnv env;
        env.makePlayer = [s = state] { return std::make_unique<RecordingPlayer>(s); };
        dlg = std::make_unique<CReelcastDlg>(std::move(env));
        dlg->SetPacketSize(pieceSize);
    }
    void Take(const Bytes& message) {
        dlg->OnStreamPacket(message.data() + 20, static_cast<int>(message.size() - 20));
    }
};

// The messages of a sender's head: pieces of 1536 bytes, as every sender cuts them.
std::vector<Bytes> SenderHead(int position = 0, BYTE type = 0) {
    std::vector<Bytes> out;
    const BYTE ext[5] = {'.', 'm', 'p', 'g', 0};
    Bytes head(reelcast::kHeadSize);
    for (std::size_t i = 0; i < head.size(); ++i)
        head[i] = static_cast<BYTE>(i * 13);
    for (int off = 0; off < reelcast::kHeadSize; off += 1536)
        out.push_back(reelcast::BuildHeadPiece(7, static_cast<DWORD>(off), type, 5'000'000,
                                               static_cast<DWORD>(position), ext,
                                               {head.data() + off, 1536}));
    return out;
}

TEST(ReelcastReceiver, A1536PieceHeadCompletesAtPieceSize2048) {
    for (int pieceSize : {2048, 1536, 1024, 100, 60000}) {
        Receiver r(pieceSize);
        const auto head = SenderHead(4096);
        for (std::size_t i = 0; i + 1 < head.size(); ++i)
            r.Take(head[i]);
        EXPECT_FALSE(r.dlg->Running()) << pieceSize;
        r.Take(head.back());
        ASSERT_TRUE(r.dlg->Running()) << pieceSize;
        const auto calls = r.state->Calls();
        const std::vector<std::string> want = {"ext .mpg", "empty", "head 98304", "openpos 5120",
                                               "open"};
        EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()), want) << pieceSize;
        EXPECT_EQ(r.state->head[1536 * 10 + 3], static_cast<BYTE>((1536 * 10 + 3) * 13));
        EXPECT_EQ(r.dlg->Length(), 5'000'000);
    }
}

TEST(ReelcastReceiver, PiecesThatDoNotFitAreDropped) {
    Receiver r;
    const BYTE ext[5] = {};
    const Bytes piece(1536, 1);
    const struct {
        const char* what;
        Bytes message;
    } kBad[] = {
        {"past the head",
         reelcast::BuildHeadPiece(7, reelcast::kHeadSize - 100, 0, 1, 0, ext, piece)},
        {"far past the head", reelcast::BuildHeadPiece(7, 0xFFFFFF00, 0, 1, 0, ext, piece)},
        {"unknown file type",
         [&] {
             Bytes m = reelcast::BuildHeadPiece(7, 0, 0, 1, 0, ext, piece);
             m[20 + 5] = 9;
             return m;
         }()},
        {"n larger than the message",
         [&] {
             Bytes m = reelcast::BuildHeadPiece(7, 0, 0, 1, 0, ext, piece);
             m[20 + 6] = 0xFF;
             m[20 + 7] = 0xFF;
             return m;
         }()},
        {"cut short",
         [&] {
             Bytes m = reelcast::BuildHeadPiece(7, 0, 0, 1, 0, ext, piece);
             m.resize(20 + 15);
             return m;
         }()},
    };
    for (const auto& c : kBad) {
        r.Take(c.message);
        EXPECT_EQ(r.dlg->HeadPiecesTaken(), 0) << c.what;
    }
    // overlapping and repeated pieces never complete a head with a hole in it
    const auto head = SenderHead();
    for (int rep = 0; rep < 3; ++rep)
        for (std::size_t i = 0; i < head.size(); ++i)
            if (i != 40) r.Take(head[i]);
    EXPECT_FALSE(r.dlg->Running());
    EXPECT_TRUE(r.state->Calls().empty());
}

TEST(ReelcastReceiver, DataWaitForTheHeadAndFollowIt) {
    Receiver r;
    const Bytes piece(1536, 5);
    // a late member: data before any head are ignored
    for (int i = 0; i < 10; ++i)
        r.Take(reelcast::BuildDataPiece(7, 1536u * i, piece));
    EXPECT_EQ(r.dlg->DataPiecesTaken(), 0);
    // then the next head repeat starts it where the sender is
    for (const Bytes& m : SenderHead(1536000))
        r.Take(m);
    ASSERT_TRUE(r.dlg->Running());
    EXPECT_EQ(r.state->openPos, 1536000 + 1024);
    r.Take(reelcast::BuildDataPiece(7, 1536000, piece));
    EXPECT_EQ(r.dlg->DataPiecesTaken(), 1);
    EXPECT_EQ(r.state->queue.size(), 1536u);
    // a head repeat while running changes nothing
    const auto before = r.state->Calls().size();
    for (const Bytes& m : SenderHead(99))
        r.Take(m);
    EXPECT_EQ(r.state->Calls().size(), before);
    // a full player starts over at the piece
    r.state->willFull = true;
    r.Take(reelcast::BuildDataPiece(7, 3072000, piece));
    const auto calls = r.state->Calls();
    const std::vector<std::string> want = {"empty", "add 1536", "seek 3072000"};
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), want);
}

TEST(ReelcastReceiver, FollowsTheOps) {
    Receiver r;
    // ops before the stream runs do nothing
    for (BYTE op : {1, 2, 3, 4})
        r.Take(reelcast::BuildControl(7, op, 10));
    EXPECT_TRUE(r.state->Calls().empty());
    for (const Bytes& m : SenderHead())
        r.Take(m);
    ASSERT_TRUE(r.dlg->Running());
    r.Take(reelcast::BuildControl(7, reelcast::kOpPause, 0));
    EXPECT_TRUE(r.state->paused);
    r.Take(reelcast::BuildControl(7, reelcast::kOpPlay, 0));
    EXPECT_FALSE(r.state->paused);
    r.Take(reelcast::BuildControl(7, reelcast::kOpSeek, 777777));
    EXPECT_EQ(r.state->seek, 777777);
    r.state->paused = true;
    // the player goes on 100 ms after a seek
    EXPECT_TRUE(SpinUntil([&] { return !r.state->paused; }));
    r.Take(reelcast::BuildControl(7, reelcast::kOpStop, 0));
    EXPECT_FALSE(r.dlg->Running());
    EXPECT_FALSE(r.state->open);
    EXPECT_EQ(r.dlg->Length(), -1);
    // after a stop the head is gathered anew
    const auto head = SenderHead();
    for (std::size_t i = 0; i + 1 < head.size(); ++i)
        r.Take(head[i]);
    EXPECT_FALSE(r.dlg->Running());
    r.Take(head.back());
    EXPECT_TRUE(r.dlg->Running());
}

TEST(ReelcastReceiver, StudentButtonsSendNothing) {
    KeepingLink link;
    auto state = std::make_shared<RecordingPlayer::State>();
    ReelcastEnv env;
    env.link = &link;
    env.makePlayer = [state] { return std::make_unique<RecordingPlayer>(state); };
    CReelcastDlg dlg(std::move(env));
    for (const Bytes& m : SenderHead())
        dlg.OnStreamPacket(m.data() + 20, static_cast<int>(m.size() - 20));
    ASSERT_TRUE(dlg.Running());
    for (int id : {CReelcastDlg::kCmdPlay, CReelcastDlg::kCmdPause, CReelcastDlg::kCmdStop,
                   CReelcastDlg::kCmdOpen, CReelcastDlg::kCmdClose})
        dlg.OnCommand(id);
    EXPECT_TRUE(dlg.Running());
    dlg.Close();
    EXPECT_TRUE(link.Main().empty());
    EXPECT_TRUE(link.Stream().empty());
}

TEST(ReelcastSender, FeedsAtThePlayersPaceAndRepeatsTheHead) {
    testfs::TempDir dir;
    const auto path = MakeMpg(dir.Path(), 3'000'000);
    KeepingLink link;
    auto state = std::make_shared<RecordingPlayer::State>();
    std::vector<bool> flags;
    ReelcastEnv env;
    env.sender = true;
    env.link = &link;
    env.makePlayer = [state] { return std::make_unique<RecordingPlayer>(state); };
    env.broadcastFlag = [&](bool on) { flags.push_back(on); };
    auto dlg = std::make_unique<CReelcastDlg>(std::move(env));
    EXPECT_EQ(flags, std::vector<bool>{true});
    state->willEmpty = false;
    ASSERT_TRUE(dlg->StartFile(path.string()));
    ASSERT_EQ(link.Main().size(), 1u);
    EXPECT_EQ(link.Main()[0], reelcast::BuildOpened(7));
    // the player is full: nothing is read or sent
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(link.Stream().empty());
    EXPECT_EQ(dlg->ChunksFed(), 0);
    // nearly empty: chunks go, the head before the first twice, then every tenth
    {
        std::lock_guard g(state->lock);
        state->willEmpty = true;
    }
    ASSERT_TRUE(SpinUntil([&] { return dlg->ChunksFed() >= 12; }));
    {
        std::lock_guard g(state->lock);
        state->willEmpty = false;
    }
    dlg->Stop();
    std::vector<int> kinds;  // 5 head, 6 data
    std::vector<DWORD> dataOffsets;
    for (const Bytes& m : link.Stream()) {
        auto p = reelcast::ParseStreamPacket({m.data() + 20, m.size() - 20});
        ASSERT_TRUE(p);
        kinds.push_back(p->kind == reelcast::StreamPacket::Kind::kHead ? 5 : 6);
        if (p->kind == reelcast::StreamPacket::Kind::kData) dataOffsets.push_back(p->offset);
    }
    ASSERT_GE(kinds.size(), 128u + 100u);
    EXPECT_TRUE(std::all_of(kinds.begin(), kinds.begin() + 128, [](int k) { return k == 5; }));
    EXPECT_EQ(kinds[128], 6);
    // head repeat before chunk 10: 64 head pieces after 10 chunks of 100 pieces
    const std::size_t repeat = 128 + 10 * 100;
    ASSERT_GT(kinds.size(), repeat + 64);
    EXPECT_TRUE(std::all_of(kinds.begin() + repeat, kinds.begin() + repeat + 64,
                            [](int k) { return k == 5; }));
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_EQ(dataOffsets[i], i * 1536) << i;
    // the player got the head, then the chunks in order
    const auto calls = state->Calls();
    EXPECT_EQ(calls[0], "ext .mpg");
    EXPECT_EQ(calls[1], "empty");
    EXPECT_EQ(calls[2], "add 98304");
    EXPECT_EQ(calls[3], "open");
    EXPECT_EQ(calls[4], "add 153600");
    // stop tells the class and closes the player
    EXPECT_EQ(link.Main().back(), reelcast::BuildControl(7, reelcast::kOpStop, 0));
    EXPECT_FALSE(state->open);
    dlg->Close();
    EXPECT_EQ(link.Main().back(), reelcast::BuildClosed(7));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

// A file the local player cannot decode: its queue is always nearly empty. The class is
// still fed no faster than the broadcast's ceiling, even with the link's own pauses off.
TEST(ReelcastSender, AFileThePlayerDoesNotTakeDoesNotFloodTheClass) {
    testfs::TempDir dir;
    // Longer than what goes in the test's time, so that the file's end does not pace it.
    const auto path = MakeMpg(dir.Path(), 12'000'000);
    UnpacedSender sender;
    CReelcastDlg& dlg = *sender.dlg;
    ASSERT_TRUE(dlg.StartFile(path.string()));
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long long fed = dlg.ChunksFed();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dlg.Stop();
    // A second's allowance at once, then the ceiling.
    const double most =
        (1.0 + seconds) * CReelcastDlg::kMaxFeedBytesPerSecond / CReelcastDlg::kChunkBytes + 1;
    EXPECT_LE(static_cast<double>(fed), most);
    EXPECT_GE(fed, 3);  // it does feed
}

TEST(ReelcastSender, TheInterfaceNeverWaitsOnASend) {
    testfs::TempDir dir;
    const auto path = MakeMpg(dir.Path(), 3'000'000);
    KeepingLink link;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> inSend{false};
    link.forward = [&](std::span<const BYTE>) {
        std::unique_lock g(m);
        inSend = true;
        cv.wait_for(g, std::chrono::seconds(20), [&] { return release; });
    };
    auto state = std::make_shared<RecordingPlayer::State>();
    ReelcastEnv env;
    env.sender = true;
    env.link = &link;
    env.makePlayer = [state] { return std::make_unique<RecordingPlayer>(state); };
    CReelcastDlg dlg(std::move(env));
    ASSERT_TRUE(dlg.StartFile(path.string()));
    ASSERT_TRUE(SpinUntil([&] { return inSend.load(); }));
    // the feed thread is stuck in a send: pause, play and a seek still go at once
    const auto start = std::chrono::steady_clock::now();
    dlg.OnCommand(CReelcastDlg::kCmdPause);
    dlg.OnCommand(CReelcastDlg::kCmdPlay);
    dlg.OnWindowMessage(WM_SLIDER_POSITION, MakeWParam(SB_ENDSCROLL, 30000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    dlg.Stop();
    EXPECT_FALSE(dlg.Running());
}

// A byte of the seek test's file at offset o: any eight bytes in a row tell where they are.
BYTE PatternByte(std::size_t o) {
    std::uint64_t x = (o + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<BYTE>(x >> 56);
}

// Jumps made while the feed thread reads: the first block the player gets after each jump's
// flush is the file at the jump's target, and every block after it continues the one before,
// so no block read before a jump reaches the player after it.
TEST(ReelcastSender, NoBlockFromBeforeASeekIsQueuedAfterIt) {
    testfs::TempDir dir;
    const auto path = MakeMpg(dir.Path(), 12'000'000, PatternByte, true);
    UnpacedSender sender;
    CReelcastDlg& dlg = *sender.dlg;
    const auto& state = sender.state;
    ASSERT_TRUE(dlg.StartFile(path.string()));
    const int length = dlg.Length();
    // Jumps to places in the file's first half (so that the feed never reaches its end and
    // goes round), each while the feed thread may be between its read and its queueing.
    std::vector<int> targets;
    const long long fedBefore = dlg.ChunksFed();
    for (int i = 0; i < 3000 && (targets.size() < 50 || dlg.ChunksFed() < fedBefore + 12); ++i) {
        const int slider = 1000 + (i * 7919) % 30000;
        targets.push_back(CReelcastDlg::SeekTarget(slider, length));
        dlg.OnWindowMessage(WM_SLIDER_POSITION, MakeWParam(SB_ENDSCROLL, slider),
                            reinterpret_cast<LPARAM>(dlg.Slider(CReelcastDlg::kSliderPosition)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + i % 3));
    }
    dlg.Stop();
    EXPECT_GE(dlg.ChunksFed(), fedBefore + 12);  // the feed ran through the jumps

    std::vector<std::string> calls;
    std::vector<std::vector<BYTE>> starts;
    {
        std::lock_guard g(state->lock);
        calls = state->calls;
        starts = state->addStarts;
    }
    std::size_t add = 0;
    std::size_t flush = 0;
    long long expected = -1;  // where the next block must start; -1 before the first jump
    int checked = 0;
    for (const std::string& c : calls) {
        if (c == "empty") {
            // The start's own flush comes first; then one for each jump, in order.
            expected = flush == 0 ? -1 : targets.at(flush - 1);
            ++flush;
        } else if (c.rfind("add ", 0) == 0) {
            const long long n = std::stoll(c.substr(4));
            const std::vector<BYTE>& got = starts.at(add++);
            if (expected >= 0) {
                std::vector<BYTE> want;
                for (std::size_t k = 0; k < got.size(); ++k)
                    want.push_back(PatternByte(static_cast<std::size_t>(expected) + k));
                ASSERT_EQ(got, want) << "block " << add << " after jump " << flush - 1;
                expected += n;
                ++checked;
            }
        }
    }
    EXPECT_EQ(flush, targets.size() + 1);
    EXPECT_GT(checked, 0);
}

TEST(ReelcastWindow, HotButtonsClickAndFullScreen) {
    testfs::TempDir dir;
    QImage back(200, 100, QImage::Format_RGB32);
    back.fill(Qt::blue);
    back.save(QString::fromStdString((dir.Path() / "RcBack.jpg").string()), "JPG", 100);
    QImage hot(200, 100, QImage::Format_RGB32);
    hot.fill(Qt::red);
    hot.save(QString::fromStdString((dir.Path() / "RcHot.bmp").string()));
    std::ofstream(dir.Path() / "reelcast.ini") << "[Button]\nCount=2\nButton1=10 20 60 50 4001 "
                                                  "Play\nButton2=100 20 150 50 4004 Full_screen\n";
    const auto path = MakeMpg(dir.Path(), 1'000'000);
    KeepingLink link;
    auto state = std::make_shared<RecordingPlayer::State>();
    state->willEmpty = false;
    ReelcastEnv env;
    env.sender = true;
    env.link = &link;
    env.skinFolder = dir.Path();
    env.makePlayer = [state] { return std::make_unique<RecordingPlayer>(state); };
    CReelcastDlg dlg(std::move(env));
    ASSERT_EQ(dlg.size(), QSize(200, 100));
    dlg.show();
    ASSERT_TRUE(dlg.StartFile(path.string()));
    const auto mouse = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(dlg.mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&dlg, &e);
    };
    // over the button: its area comes from the hot picture, the rest stays
    mouse(QEvent::MouseMove, QPoint(20, 30));
    EXPECT_EQ(dlg.HotButton(), 0);
    const QImage shown = dlg.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(30, 35)).red(), 255);
    EXPECT_LT(QColor(shown.pixel(5, 5)).red(), 30);
    EXPECT_LT(QColor(shown.pixel(70, 35)).red(), 30);
    // a click plays: the class is told
    const std::size_t before = link.Main().size();
    mouse(QEvent::MouseButtonPress, QPoint(20, 30));
    mouse(QEvent::MouseButtonRelease, QPoint(20, 30));
    ASSERT_TRUE(SpinUntil([&] { return link.Main().size() > before; }));
    EXPECT_EQ(link.Main().back(), reelcast::BuildControl(7, reelcast::kOpPlay, 0));
    // full screen on, and a click anywhere in the window brings it back
    mouse(QEvent::MouseButtonPress, QPoint(110, 30));
    mouse(QEvent::MouseButtonRelease, QPoint(110, 30));
    ASSERT_TRUE(SpinUntil([&] { return dlg.FullScreen(); }));
    mouse(QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_FALSE(dlg.FullScreen());
    mouse(QEvent::MouseMove, QPoint(190, 90));
    EXPECT_EQ(dlg.HotButton(), -1);
    dlg.Close();
}

TEST(ReelcastNumbers, VolumeAndBalance) {
    const struct {
        int v, b, left, right;
    } kCases[] = {
        {40000, 50000, 40000 * (65535 - 50000) / 32767, 40000},
        {40000, 20000, 40000, 40000 * 20000 / 32767},
        {40000, 32767, 40000 * 32768 / 32767, 40000},  // the middle leans left by one step
        {65535, 0, 65535, 0},
        {65535, 65535, 0, 65535},
        {0, 40000, 0, 0},
    };
    for (const auto& c : kCases) {
        const auto [l, r] = CReelcastDlg::ChannelGains(c.v, c.b);
        EXPECT_EQ(l, c.left) << c.v << " " << c.b;
        EXPECT_EQ(r, c.right) << c.v << " " << c.b;
    }
    EXPECT_EQ(CReelcastDlg::BalanceOf(65535, 65535), 32767);
    EXPECT_EQ(CReelcastDlg::BalanceOf(0, 0), 32767);
    EXPECT_EQ(CReelcastDlg::BalanceOf(65535, 0), 0);
    EXPECT_EQ(CReelcastDlg::BalanceOf(0, 65535), 65534);
}

TEST(ReelcastNumbers, SeekTargets) {
    EXPECT_EQ(CReelcastDlg::SeekTarget(0, 10'000'000), 65536);  // far left: past the head
    EXPECT_EQ(CReelcastDlg::SeekTarget(32767, 10'000'000),
              static_cast<int>(32767 / 65535.0 * 10'000'000));
    EXPECT_EQ(CReelcastDlg::SeekTarget(65535, 10'000'000), 0);  // within 1024 of the end
    EXPECT_EQ(CReelcastDlg::SeekTarget(65530, 10'000'000), 0);
    EXPECT_EQ(CReelcastDlg::SeekTarget(65000, 10'000'000),
              static_cast<int>(65000 / 65535.0 * 10'000'000));
}

}  // namespace
