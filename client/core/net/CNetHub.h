// The network hub: owns every socket of the client, receives everything the transport library
// delivers, relays class data to the classroom's multicast group, checks who may have sent a
// server command, and hands every command to its router (CommandRouter), which runs it on the
// thread its handler asks for. The hub keeps the connection's own commands (login reply,
// heartbeat answer, second link, lost connection) and the heartbeat to the server.
//
// No lock of the hub is held while a handler runs or while a socket reports a loss, so the
// interface thread may close any socket at any time without waiting for a receive thread that
// waits for it.
//
// Entering a classroom: members greet a newcomer as soon as the server names him to them, and
// their greeting may come by UDP or on the second link before the main link's entry reply and
// member list have been read here (different sockets, different threads). So from the entry
// request until the member list is delivered, what members send (peer commands and relayed
// notices) is held and then delivered in its order after the list, where its senders are
// known. A refused entry releases it too; it is held at most kMaxHoldMs and kMaxHeld commands.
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
#include "net/CommandRouter.h"
#include "platform/WindowMessages.h"
#include "transport/CConnectSocket.h"
#include "transport/CListenSocket.h"
#include "transport/CMultiCastSocket.h"
#include "transport/CUDPCastSocket.h"

// While set (the main frame is closing) every received message is dropped.
extern std::atomic<bool> g_bNetStopped;

// The main frame's side of peer commands that have no handler of their own in the router:
// each is handed over by a direct call, on the socket's thread when the sink says the command
// runs there (never because of the delivery class of the received word), else on the
// user-interface thread after what was queued before it.
class PeerCommandSink {
  public:
    virtual ~PeerCommandSink() = default;
    virtual void OnPeerCommand(WPARAM wParam, CNetPacket* record) = 0;
    // Whether the command is taken on the receiving socket's thread; any thread.
    virtual bool PeerCommandOnSocketThread(BYTE command, BYTE subCode) const {
        (void)command;
        (void)subCode;
        return false;
    }
};

// What the hub and the socket threads need to know of the session (filled by login and
// classroom entry): a locked copy, so that no socket thread reads the data object.
struct HubSession {
    DWORD myId = 0;
    DWORD myRole = 0;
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

class CSysParam;

// Where the classroom's multicast traffic goes after entering a classroom.
struct ClassNetwork {
    DWORD multicastGroup = 0;  // network byte order
    UINT multicastPort = 0;    // network byte order
    std::string bindIp;
    bool receiveByMulticast = false;
    bool relayToLan = false;
    // An assistant also listens on the assistant-search port of the group.
    bool assistantSearch = false;
    UINT assistantSearchPort = 0;  // as configured
    DWORD bandwidthKbps = 0;
};

class CNetHub : public QObject {
  public:
    // Events to the main frame (wParam: event code).
    static constexpr UINT kDispatchMessage = WM_USER + 200;
    // The login result posted to the notify object: wParam = (result code << 16) | 1.
    static constexpr UINT kLoginResultMessage = WM_USER + 200;
    static constexpr int kDefaultHeartbeatMs = 30000;
    // The server counts as lost after this many heartbeat intervals without an answer.
    static constexpr int kMissedHeartbeats = 4;

    static constexpr int kMulticastTtl = 128;

    explicit CNetHub(CSysParam& param, QObject* parent = nullptr);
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

    // Whether a datagram came from the server's own UDP endpoint (what it sends there it
    // relays or answers itself).
    bool IsServerEndpoint(const sockaddr_in& from) const;

    // Commands from members are held at most this long after an entry request (the member list
    // follows the reply at once unless the server dropped the request), and at most this many.
    static constexpr std::uint32_t kMaxHoldMs = 10000;
    static constexpr std::size_t kMaxHeld = 1024;
    // How many commands are held now (waiting for the member list).
    std::size_t HeldCount() const;

    // The table every server and peer command goes through.
    CommandRouter& Router() { return router_; }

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

    // The main frame registers itself when created and clears itself (nulls) when destroyed;
    // it becomes the router's default handler of peer commands.
    void SetMainFrame(QObject* frame, PeerCommandSink* sink);
    bool HasMainFrame() const { return sink_.load() != nullptr; }

    // Joins the classroom's multicast group (as receiver, LAN relay, or both) and, for an
    // assistant, the assistant-search port; sets the classroom's bandwidth for every socket.
    // False when a multicast socket the class needs could not be opened (a bad or taken
    // address): the member gets nothing by multicast, the links to the server still work.
    bool EnterClassNetwork(const ClassNetwork& network);
    // The lost-connection handling of the connection itself, raised once per session by the
    // loss of the main link or by heartbeat silence: every link closes and the member is
    // logged out; then the router's other handlers of the command run. Any thread.
    void RaiseConnectionLost();
    // The login reply's handler (OnLoginReply unless replaced, by tests logging in by hand).
    void SetLoginReplyHandler(std::function<void(DWORD word, const BYTE* body, int len)> handler);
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
    // A peer command relayed by the server to one member or to a group (the whole class is
    // kGroupWholeClass), from my id, on the main link: inner word, then the body.
    int SendPeerToUser(DWORD targetId, COMMAND_WORD innerWord, const BYTE* body = nullptr,
                       int len = 0);
    int SendPeerToGroup(DWORD groupId, COMMAND_WORD innerWord, const BYTE* body = nullptr,
                        int len = 0);
    // A whole server command (word and body) on the main link.
    int SendServerMessage(const std::vector<BYTE>& message) { return SendToServer(message); }
    int SetUserFlag(DWORD id, DWORD flagBit, BOOL set);
    // Connects the second link like the main link (private cells) and announces it with
    // command 30; the send result, or 0 when the link was not made.
    int OpenSecondLink();

    // One heartbeat tick (timer 1): sends the heartbeat and notices an overdue answer.
    void OnTimer();
    // A heartbeat answer (or the login reply) restarts the count.
    void NoteServerAlive();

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
    // Starts the updater program: true once it runs (the hub then ends this program), false
    // when it could not be started (the starter has told the user; the login goes on).
    void SetUpdaterStarter(std::function<bool()> starter);
    // Called after a login reply of status 0 has been taken in (the main frame restarts its
    // timers on a reconnection).
    void SetLoggedInHook(std::function<void()> hook);
    // The received-files folder before the login name is added (set from the settings at
    // the first login).
    std::string ReceiveBaseFolder() const { return receiveBase_; }

  private:
    struct ConnectRequest;
    void RegisterConnectionCommands();
    void OnSocketClosed(void* context);
    void OnAppCommand(const RoutedCommand& command);
    // Drops what is held for the member list and closes the main, screen and video links.
    void DropHeldAndCloseServerLinks();
    void CloseLinksOnLoss();
    bool ServerMayHaveSent(PacketSource via, const sockaddr_in& from, BYTE command) const;
    int SendGroupRequest(BYTE command, DWORD groupId, const std::vector<DWORD>& ids);
    int SendToServer(const std::vector<BYTE>& message);
    void StopConnectThread();
    void ConnectThread(std::shared_ptr<ConnectRequest> request);
    void PrepareAfterLogin();
    void CloseLinksAfterLogout();
    void ReleaseLoginWait(bool aborted);
    bool StartUpdater();
    void ClearMyFlags();
    // Holds a command from a member while the member list is awaited (true: held).
    bool HoldForMembers(RoutedCommand& command);
    // Delivers what is held, in order, and stops holding.
    void ReleaseHeld();
    void DropHeld();

    CSysParam& param_;
    CommandRouter router_;
    CommandRouter::Registration frameRegistration_ = 0;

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

    mutable std::mutex sessionLock_;
    HubSession session_;

    std::atomic<QObject*> frame_{nullptr};
    std::atomic<PeerCommandSink*> sink_{nullptr};
    std::function<void(DWORD, const BYTE*, int)> loginReplyHandler_;
    // Serialises the receive threads' sends to the multicast group; nothing else is done
    // under it.
    std::mutex relayLock_;
    std::function<void(const BYTE*, int)> lanRelay_;
    std::function<std::uint32_t()> clock_;

    // Commands from members held between the entry request and the member list. One thread
    // at a time empties the queue (releasing_), so what was held keeps its order.
    mutable std::mutex heldLock_;
    bool awaitingMembers_ = false;
    bool releasing_ = false;
    std::uint32_t awaitingSince_ = 0;
    std::deque<RoutedCommand> held_;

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
    std::function<bool()> updaterStarter_;
    std::function<void()> loggedInHook_;
    std::string receiveBase_;
};
