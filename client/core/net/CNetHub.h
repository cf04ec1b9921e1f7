// The network hub: owns every socket of the client, receives everything the transport library
// delivers, handles urgent messages at once on the socket's thread and queues the rest for the
// user-interface thread, sorts server commands from peer commands, relays class data to the
// classroom's multicast group, and keeps the heartbeat to the server.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "net/CNetPacket.h"
#include "platform/WindowMessages.h"
#include "transport/CConnectSocket.h"
#include "transport/CListenSocket.h"
#include "transport/CMultiCastSocket.h"
#include "transport/CUDPCastSocket.h"

// While set (the main frame is closing) every received message is dropped.
extern std::atomic<bool> g_bNetStopped;

// The main frame's side of peer commands: urgent ones (classes 0 and 1) are handed over by a
// direct call on the socket's thread; the others arrive as WM_USER+201 sent to the frame's
// message target on the user-interface thread, with lParam the CNetPacket*.
class PeerCommandSink {
  public:
    virtual ~PeerCommandSink() = default;
    virtual void OnPeerCommand(WPARAM wParam, CNetPacket* record) = 0;
};

// What the hub needs to know of the session (filled by login and classroom entry).
struct HubSession {
    DWORD myId = 0;
    bool loggedIn = false;
    // The server: TCP address and port for the second link, UDP endpoint for heartbeats.
    DWORD serverIp = 0;  // network byte order
    UINT serverTcpPort = 0;
    UINT serverUdpPort = 0;
    int proxyType = 0;
    DWORD proxyIp = 0;
    UINT proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    // Class data relayed to this member's LAN through the classroom's multicast group.
    bool relayToLan = false;
    UINT multicastPort = 0;  // network byte order
};

class CNetHub : public QObject, public MessageTarget {
  public:
    static constexpr UINT kDispatchMessage = WM_USER + 200;
    // The login result posted to the notify object: wParam = (result code << 16) | 1.
    static constexpr UINT kLoginResultMessage = WM_USER + 200;
    static constexpr UINT kPeerCommandMessage = WM_USER + 201;
    static constexpr int kDefaultHeartbeatMs = 30000;
    // The server counts as lost after this many heartbeat intervals without an answer.
    static constexpr int kMissedHeartbeats = 4;

    explicit CNetHub(QObject* parent = nullptr);
    ~CNetHub() override;

    // The one hub of the process (null when none exists).
    static CNetHub* Instance();

    // Starts the heartbeat timer at the configured interval.
    BOOL Create(int heartbeatMs = kDefaultHeartbeatMs);
    void SetHeartbeatInterval(int ms);
    int HeartbeatInterval() const { return heartbeatMs_; }

    // The receive callbacks to give to the sockets of the program.
    static void OnSocketReceive(BYTE* data, int len, void* context);     // TCP links, listener
    static void OnUdpReceive(BYTE* data, int len, void* context);        // the UDP socket
    static void OnMulticastReceive(BYTE* data, int len, void* context);  // multicast sockets
    static void OnUdpTest(DWORD, DWORD, UINT) {}

    void OnReceive(BYTE* data, int len, void* context, PacketSource via);

    CConnectSocket& MainLink() { return mainLink_; }
    CConnectSocket& SecondLink() { return secondLink_; }
    CConnectSocket& ScreenLink(int n) { return n == 1 ? screenLink1_ : screenLink2_; }
    CConnectSocket& VideoLink(int n) { return n == 1 ? videoLink1_ : videoLink2_; }
    CConnectSocket& AssistantLink() { return assistantLink_; }
    CListenSocket& Listener() { return listener_; }
    CUDPCastSocket& Udp() { return udp_; }
    CMultiCastSocket& ClassMulticast() { return classMulticast_; }
    CMultiCastSocket& AssistantSearch() { return assistantSearch_; }

    void SetSession(const HubSession& session);
    HubSession Session() const;
    void SetLoggedIn(bool loggedIn);

    // The main frame registers itself when created and clears itself (nulls) when destroyed.
    void SetMainFrame(QObject* frame, PeerCommandSink* sink);
    bool HasMainFrame() const { return sink_.load() != nullptr; }

    // Server commands (word, body after the word, length, the record they came in).
    using ServerCommandHandler =
        std::function<void(DWORD word, const BYTE* body, int len, const CNetPacket* record)>;
    void SetServerCommandHandler(ServerCommandHandler handler);
    // Where class data relayed to the LAN goes (default: the classroom's multicast group).
    void SetLanRelayForTesting(std::function<void(const BYTE*, int)> relay);
    void SetClockForTesting(std::function<std::uint32_t()> clock);

    // Requests to the server on the main link. Results are what CConnectSocket::Send returns.
    int SendEnterClassroom(DWORD classroomId);
    int SendOpenGroup(DWORD groupId, const std::vector<DWORD>& ids);
    int SendAddGroupMembers(DWORD groupId, const std::vector<DWORD>& ids);
    int SendRemoveGroupMembers(DWORD groupId, const std::vector<DWORD>& ids);
    int SendCloseGroup(DWORD groupId);
    int SetUsersFlag(const std::vector<DWORD>& ids, DWORD flagBit, BYTE set);
    int SetUserFlag(DWORD id, DWORD flagBit, BOOL set);
    // Connects the second link like the main link (private cells) and announces it with
    // command 30; the send result, or 0 when the link was not made.
    int OpenSecondLink();

    // One heartbeat tick (timer 1): sends the heartbeat and notices an overdue answer.
    void OnTimer();
    // A heartbeat answer (or the login reply) restarts the count.
    void NoteServerAlive();

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- login and connection ----
    // Logs out first when logged in, then starts the connect thread, which connects to the
    // server of the settings, sends the login request and waits for the reply; the result
    // code reaches notify as kLoginResultMessage. A connect thread still running is stopped
    // (its waits are interrupted) and joined first.
    void Connect(QObject* notify);
    // Forgets the notify object, interrupts a connect in progress and joins the thread,
    // closes the main link and the UDP socket and clears my flags.
    void Disconnect();
    // A teacher first sends its class settings (27); then the logout (2), a short wait for it
    // to leave, and every link is closed.
    void Logout();
    // The login reply (server command 1), on the user-interface thread: stores what it
    // carries and releases the connect thread.
    void OnLoginReply(DWORD word, const BYTE* body, int len);
    bool IsConnecting() const;
    // Status of the last login reply (-1 before the first).
    int LoginStatus() const;

    // Asks whether to update to a newer version (true: yes). The application installs one
    // that goes through the translated message boxes; by default the dialog service asks.
    void SetUpdatePrompt(std::function<bool()> prompt);
    // Starts the updater program and ends this one.
    void SetUpdaterStarter(std::function<void()> starter);
    // Called after a login reply of status 0 has been taken in (the main frame restarts its
    // timers on a reconnection).
    void SetLoggedInHook(std::function<void()> hook);
    // The received-files folder before the login name is added (set from the settings at
    // the first login).
    std::string ReceiveBaseFolder() const { return receiveBase_; }

  private:
    struct ConnectRequest;
    void OnSocketClosed(void* context);
    void Dispatch(CNetPacket* record);
    void OnServerCommand(DWORD word, const BYTE* body, int len, const CNetPacket* record);
    void OnAppCommand(DWORD word, const BYTE* body, int len);
    bool ServerMayHaveSent(const CNetPacket& record, BYTE command) const;
    int SendGroupRequest(BYTE command, DWORD groupId, const std::vector<DWORD>& ids);
    int SendToServer(const std::vector<BYTE>& message);
    void DrainQueue();
    void StopConnectThread();
    void ConnectThread(std::shared_ptr<ConnectRequest> request);
    void PrepareAfterLogin();
    void CloseLinksAfterLogout();
    void ReleaseLoginWait(bool aborted);
    void ClearMyFlags();

    CConnectSocket mainLink_;
    CConnectSocket screenLink1_;
    CConnectSocket screenLink2_;
    CConnectSocket videoLink1_;
    CConnectSocket videoLink2_;
    CConnectSocket secondLink_;
    CListenSocket listener_;
    CUDPCastSocket udp_;
    CMultiCastSocket classMulticast_;
    CConnectSocket assistantLink_;
    CMultiCastSocket assistantSearch_;

    // Held while a received message is copied and, for urgent ones, handled.
    std::mutex lock_;
    mutable std::mutex sessionLock_;
    HubSession session_;

    std::mutex queueLock_;
    std::deque<std::unique_ptr<CNetPacket>> queue_;

    std::atomic<QObject*> frame_{nullptr};
    std::atomic<PeerCommandSink*> sink_{nullptr};
    ServerCommandHandler serverHandler_;
    std::function<void(const BYTE*, int)> lanRelay_;
    std::function<std::uint32_t()> clock_;

    QTimer timer_;
    int heartbeatMs_ = kDefaultHeartbeatMs;
    std::atomic<std::uint32_t> lastAlive_{0};

    // The connect thread and its login wait: released by the reply, by Disconnect, or by the
    // loss of the main link while waiting.
    std::thread connectThread_;
    mutable std::mutex loginLock_;
    std::condition_variable loginCv_;
    bool loginReleased_ = false;
    bool connectAborted_ = false;
    bool connectRunning_ = false;
    bool waitingForReply_ = false;
    int loginStatus_ = -1;
    QObject* notify_ = nullptr;  // guarded by loginLock_; posts to a gone object are dropped
    // Set by the reply, done by the connect thread before it reports the result: the UDP
    // probe of the server (blocks for seconds) and the second link.
    bool probeServer_ = false;
    bool openSecondLink_ = false;
    // Learned by the connect thread, taken into the settings by the reply (network order).
    std::atomic<DWORD> resolvedServerIp_{0};
    std::atomic<DWORD> requestLocalIp_{0};

    std::function<bool()> updatePrompt_;
    std::function<void()> updaterStarter_;
    std::function<void()> loggedInHook_;
    std::string receiveBase_;
};
