// File notices travel between members as server commands inside a relay: the hub takes them
// as the server passed them on (its link, or its UDP endpoint) and hands on the body from the
// sender id; any other relayed server command, or a notice from elsewhere, is still dropped.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>
#include <vector>

#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "filedist/FileMessages.h"
#include "net/CNetHub.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/ServerCommands.h"
#include "qt_spin.h"
#include "tcp_peer_fixture.h"

using namespace filedist;

namespace {

using testpeer::Address;

TEST(RelayedNoticeTest, FileNoticesAreTakenAsTheServerPassedThemOn) {
    g_bNetStopped = false;
    CSysParam param;
    CNetHub hub(param);
    HubSession session;
    session.serverIp = htonl(0x7F000001);
    session.serverUdpPort = htons(5000);
    hub.SetSession(session);
    std::mutex lock;
    std::vector<std::pair<DWORD, Bytes>> seen;
    for (BYTE command : {server_cmd::kFileDistribution, server_cmd::kMemberLeft})
        hub.Router().Register(CommandKind::kServer, command, RunOn::kInterfaceThread,
                              [&](const RoutedCommand& c) {
                                  std::lock_guard<std::mutex> hold(lock);
                                  seen.emplace_back(c.word, c.body);
                              });
    const Bytes stop = BuildStopNotice(12, 7);
    Bytes relayedOther;
    {
        ByteWriter out;
        AppendRelayHeaderToGroup(out, kGroupWholeClass, MakeServerWord(server_cmd::kMemberLeft),
                                 12);
        out.WriteU32(1);
        relayedOther = out.Take();
    }
    sockaddr_in server = Address(0x7F000001, 5000);
    sockaddr_in stranger = Address(0x7F000001, 5001);
    int otherLink = 0;
    struct Case {
        const char* what;
        const Bytes& message;
        void* context;
        PacketSource via;
        bool taken;
    } cases[] = {
        {"on the server's link", stop, &hub.MainLink(), PacketSource::kServerLink, true},
        {"from the server's UDP endpoint", stop, &server, PacketSource::kUdp, true},
        {"from another UDP endpoint", stop, &stranger, PacketSource::kUdp, false},
        {"by multicast", stop, &stranger, PacketSource::kMulticast, false},
        {"on another TCP link", stop, &otherLink, PacketSource::kOtherLink, false},
        {"another server command inside a relay", relayedOther, &hub.MainLink(),
         PacketSource::kServerLink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> hold(lock);
            seen.clear();
        }
        Bytes m = c.message;
        hub.OnReceive(m.data(), static_cast<int>(m.size()), c.context, c.via);
        qttest::Settle();
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(c.taken ? 1u : 0u, seen.size());
        if (!c.taken) continue;
        EXPECT_EQ(kWordNoticeStop, seen[0].first);
        // The sender's id, then the file id.
        EXPECT_EQ(Bytes({12, 0, 0, 0, 7, 0, 0, 0}), seen[0].second);
    }
}

}  // namespace
