// The talk window: what a talk sends and starts, who is served when he joins, and the meter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <thread>

#include "base/ByteOrder.h"
#include "media/CVoiceTalkWnd.h"
#include "qt_spin.h"

namespace {

// Keeps every call as one line of text.
class FakeTalkHost : public VoiceTalkHost {
  public:
    std::vector<std::string> calls;
    bool peerKnown = true;
    int codec = 2;

    int VoiceCodec() const override { return codec; }
    void SendToGroup(DWORD target, COMMAND_WORD word, std::span<const BYTE> body) override {
        calls.push_back("group " + Hex(target) + " " + Hex(word) + Body(body));
    }
    void SendToMember(DWORD member, COMMAND_WORD word, std::span<const BYTE> body) override {
        calls.push_back("member " + Hex(member) + " " + Hex(word) + Body(body));
    }
    void OpenGroup(DWORD group, const std::vector<DWORD>& m) override {
        calls.push_back("open " + Hex(group) + List(m));
    }
    void AddGroupMembers(DWORD group, const std::vector<DWORD>& m) override {
        calls.push_back("add " + Hex(group) + List(m));
    }
    void CloseGroup(DWORD group) override { calls.push_back("close " + Hex(group)); }
    bool AddPeer(DWORD member, DWORD* ip, UINT* port) override {
        calls.push_back("peer+ " + Hex(member));
        *ip = 0x0200000A;
        *port = 0x3412;
        return peerKnown;
    }
    void RemovePeer(DWORD member) override { calls.push_back("peer- " + Hex(member)); }
    void OpenMicrophone() override { calls.push_back("mic on"); }
    void CloseMicrophone() override { calls.push_back("mic off"); }
    void StartVoiceViaServer(DWORD target, int c) override {
        calls.push_back("voice server " + Hex(target) + " codec " + std::to_string(c));
    }
    void StartVoiceDirect(DWORD ip, UINT port, int c) override {
        calls.push_back("voice direct " + Hex(ip) + ":" + Hex(port) + " codec " +
                        std::to_string(c));
    }
    void StopVoice() override { calls.push_back("voice off"); }

  private:
    static std::string Hex(DWORD v) {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }
    static std::string Body(std::span<const BYTE> body) {
        std::string s;
        for (BYTE b : body)
            s += " [" + std::to_string(b) + "]";
        return s;
    }
    static std::string List(const std::vector<DWORD>& m) {
        std::string s;
        for (DWORD id : m)
            s += " " + Hex(id);
        return s;
    }
};

using Calls = std::vector<std::string>;

TEST(VoiceTalk, WholeClassTalkTellsTheClassAndSendsThroughTheServer) {
    FakeTalkHost host;
    CVoiceTalkWnd wnd(&host);
    wnd.StartGroupTalk({}, TRUE);
    EXPECT_TRUE(wnd.IsTalking());
    EXPECT_EQ(host.calls,
              (Calls{"group FFFFFFFD 1340901 [2]", "mic on", "voice server FFFFFFFD codec 2"}));
    host.calls.clear();
    wnd.AddTalkMember(0x77);
    EXPECT_EQ(host.calls, (Calls{"member 77 1340901 [2]"}));
    host.calls.clear();
    wnd.StopTalk();
    EXPECT_FALSE(wnd.IsTalking());
    EXPECT_EQ(host.calls, (Calls{"mic off", "voice off", "group FFFFFFFD 1340900"}));
    host.calls.clear();
    wnd.StopTalk();
    EXPECT_TRUE(host.calls.empty()) << "stopping when not talking does nothing";
}

TEST(VoiceTalk, GroupTalkServesOnlyMembersOfItsList) {
    FakeTalkHost host;
    CVoiceTalkWnd wnd(&host);
    wnd.StartGroupTalk({5, 6}, FALSE);
    EXPECT_EQ(host.calls,
              (Calls{"open 1 5 6", "group 1 1340901 [2]", "mic on", "voice server 1 codec 2"}));
    host.calls.clear();
    wnd.AddTalkMember(9);
    EXPECT_TRUE(host.calls.empty()) << "outside the list: nothing sent, group unchanged";
    wnd.AddTalkMember(6);
    EXPECT_EQ(host.calls, (Calls{"member 6 1340901 [2]", "add 1 6"}));
    host.calls.clear();
    wnd.StopTalk();
    EXPECT_EQ(host.calls, (Calls{"mic off", "voice off", "group 1 1340900", "close 1"}));
}

TEST(VoiceTalk, PeerTalkGoesStraightAndSendsNoNotice) {
    FakeTalkHost host;
    CVoiceTalkWnd wnd(&host);
    wnd.StartPeerTalk(0x42);
    EXPECT_EQ(host.calls, (Calls{"peer+ 42", "mic on", "voice direct 200000A:3412 codec 2"}));
    host.calls.clear();
    wnd.AddTalkMember(0x42);
    EXPECT_TRUE(host.calls.empty());
    wnd.StopTalk();
    EXPECT_EQ(host.calls, (Calls{"mic off", "voice off", "peer- 42"}));
    host.calls.clear();
    host.peerKnown = false;
    wnd.StartPeerTalk(0x43);
    EXPECT_FALSE(wnd.IsTalking()) << "an unknown member gets no talk";
    EXPECT_EQ(host.calls, (Calls{"peer+ 43"}));
}

TEST(VoiceTalk, ANewTalkEndsTheRunningOneAndDestructionStopsIt) {
    FakeTalkHost host;
    {
        CVoiceTalkWnd wnd(&host);
        wnd.StartGroupTalk({}, TRUE);
        wnd.StartPeerTalk(3);
        EXPECT_EQ(host.calls[3], "mic off");
        EXPECT_EQ(host.calls[4], "voice off");
        host.calls.clear();
    }
    EXPECT_EQ(host.calls, (Calls{"mic off", "voice off", "peer- 3"}));
}

TEST(VoiceTalk, ListeningMeterIsMarkedWithoutStartingAnything) {
    FakeTalkHost host;
    CVoiceTalkWnd wnd(&host);
    wnd.SetActive();
    EXPECT_TRUE(wnd.IsTalking());
    wnd.SetLevel(1000);
    wnd.ResetLevel();
    EXPECT_FALSE(wnd.IsTalking());
    EXPECT_EQ(wnd.Level(), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST(VoiceMeter, BarFollowsTheLevelsMagnitude) {
    const struct {
        short level;
        int extent, bar;
    } cases[] = {{0, 100, 0},      {32767, 100, 100}, {-32768, 100, 100},
                 {16384, 100, 50}, {-16384, 40, 20},  {100, 100, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CVoiceTalkWnd::BarExtent(c.level, c.extent), c.bar) << c.level;
}

QImage Shot(QWidget& w) {
    QImage img(w.size(), QImage::Format_RGB32);
    w.render(&img);
    return img;
}

TEST(VoiceMeter, ShownOffscreenItDrawsTheLevelFromOtherThreads) {
    CVoiceTalkWnd wnd;
    wnd.SetMeterColour(RGB(100, 200, 0));
    wnd.resize(10, 100);
    wnd.show();
    std::thread([&] { wnd.SetLevel(-32768); }).join();
    qttest::Settle();
    QImage img = Shot(wnd);
    EXPECT_EQ(img.pixelColor(5, 0), QColor(100, 200, 0)) << "a level of -32768 fills the meter";
    wnd.SetLevel(16384);
    qttest::Settle();
    img = Shot(wnd);
    EXPECT_EQ(img.pixelColor(5, 99), QColor(100, 200, 0));
    EXPECT_EQ(img.pixelColor(5, 10), QColor(Qt::black));
    wnd.SetHorizontal(true);
    img = Shot(wnd);
    EXPECT_EQ(img.pixelColor(4, 50), QColor(100, 200, 0));
    EXPECT_EQ(img.pixelColor(6, 50), QColor(Qt::black));
}

}  // namespace
