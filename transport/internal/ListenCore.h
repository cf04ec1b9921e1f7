// The working state of one open CListenSocket: the listening socket, the three client arrays
// and the accept, receive-dispatch and send-dispatch threads. Shared with those threads, so
// that a listener closed or destroyed from inside a receive callback stays sound until the
// receive thread has returned from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"
#include "transport/internal/MemCell.h"
#include "transport/internal/SocketUtil.h"
#include "transport/internal/ThreadExit.h"

class CClientSocket;
class CListenSocket;
class CMemCellPool;

namespace bmnet {

class ClientConnection;

class ListenCore : public std::enable_shared_from_this<ListenCore> {
  public:
    // Back-off after an accept that failed for want of resources (descriptors, memory).
    static constexpr int kAcceptBackoffMs = 50;
    // Socket reads for one connection before the receive thread serves the others.
    static constexpr int kReadBudget = 256;
    static constexpr int kMaxEventsPerWait = 64;
    // Bytes one link may send before the next link with data waiting has its turn.
    static constexpr int kLinkTurnBytes = 64 * 1024;

    ListenCore(CListenSocket* owner, RECEIVE_CALLBACK callback, RAW_RECEIVE_CALLBACK raw,
               int useSendThread, int usePool);
    ~ListenCore();
    ListenCore(const ListenCore&) = delete;
    ListenCore& operator=(const ListenCore&) = delete;

    // Opens the listening socket and starts the threads; false when anything fails (the
    // caller then stops the core).
    bool Start(DWORD bindIp, UINT port);
    // Stops the threads, then deletes every client. On the receive thread itself the thread
    // is left to end by itself on return from the callback and deletes the clients then.
    // True when called from the dispatch thread itself (inside a callback): that thread is
    // detached and signals DispatchExit() when it is done.
    bool Stop();
    std::shared_ptr<ThreadExit> DispatchExit() const { return dispatchExit_; }

    bool Running() const { return running_.load(); }
    UINT Port() const { return port_; }
    CMemCellPool* Pool() const { return pool_; }
    int UsePool() const { return usePool_; }

    int Send(CClientSocket* client, const BYTE* data, int len, int packetize, int force);
    int SendToAll(const BYTE* data, int len, int packetize, int force);
    int Send(std::vector<CClientSocket*>& clients, const BYTE* data, int len, int packetize,
             int force);
    void Disconnect(CClientSocket* client);
    void FreeSktClt(CClientSocket* client);

    // A new connection for the receive thread to serve.
    void PostReceive(const std::shared_ptr<ClientConnection>& connection);
    // A connection with cells queued while no send was going on.
    void PostSend(const std::shared_ptr<ClientConnection>& connection);

    int ActiveCount();
    int ClosedCount();
    int ReusableCount();
    std::vector<CClientSocket*> ActiveClients();

    using ConnectionMap = std::unordered_map<std::uint64_t, std::shared_ptr<ClientConnection>>;
    // The receive thread's periodic sweep of the connections' incomplete messages.
    struct AssemblySweep {
        std::uint32_t lastMs = 0;
        bool done = false;     // a sweep has run, so lastMs counts
        bool pending = false;  // some connection may hold entries
    };
    // When some connection may hold entries and kAssemblySweepIntervalMs has passed since the
    // last sweep (or none ran yet), sweeps the expired entries of every connection at nowMs
    // and notes whether any still holds some.
    static void SweepAssemblies(ConnectionMap& connections, std::uint32_t nowMs,
                                AssemblySweep& sweep);
    // The connection a client holds now, or null.
    static std::shared_ptr<ClientConnection> ConnectionOf(CClientSocket* client);

  private:
    static void AcceptThread(std::shared_ptr<ListenCore> self);
    static void DispatchThread(std::shared_ptr<ListenCore> self);
    static void SendThread(std::shared_ptr<ListenCore> self);
    static void OnPayload(ClientConnection& connection, MemCell* payload);

    void AcceptOne(int fd, const sockaddr_in& peer);
    int SendLocked(std::vector<CClientSocket*>& clients, const BYTE* data, int len, int packetize,
                   int force);
    void DisconnectLocked(CClientSocket* client);
    void EvictClosedLocked();
    // After the loss notice: the client closes and waits for reuse, unless it was closed or
    // reused meanwhile.
    void ReleaseLost(CClientSocket* client, ClientConnection* connection);
    void DeleteAllClients();

    // One wait of a dispatch thread on pollFd: the wake-up is drained, events of connections
    // not in the map are dropped, a connection closed by its owner leaves the map and the poll
    // set, and each other event goes to serve(connection, events) until the listener stops.
    // False when the wait failed for good.
    // timeoutMs bounds the wait (-1: none).
    template <typename Serve>
    bool ServeEvents(int pollFd, WakeEvent& wake, ConnectionMap& connections, Serve serve,
                     int timeoutMs = -1);
    // Takes a connection out of a dispatch thread's map and poll set.
    static void Forget(int pollFd, ConnectionMap& connections,
                       const std::shared_ptr<ClientConnection>& connection);

    // Receive thread helpers.
    // Forget on the receive thread: the connection's incomplete messages are freed at once.
    void ForgetReading(ConnectionMap& connections,
                       const std::shared_ptr<ClientConnection>& connection);
    void DispatchPending(ConnectionMap& connections);
    void Lose(ConnectionMap& connections, const std::shared_ptr<ClientConnection>& connection);
    void WriteFromDispatch(ConnectionMap& connections,
                           const std::shared_ptr<ClientConnection>& connection);
    // One turn of the connection; true when it has more to send and no wait for space.
    bool WriteFromSendThread(ConnectionMap& armed,
                             const std::shared_ptr<ClientConnection>& connection);

    CListenSocket* const owner_;
    const RECEIVE_CALLBACK callback_;
    const RAW_RECEIVE_CALLBACK raw_;
    const bool useSendThread_;
    const int usePool_;
    CMemCellPool* const pool_;

    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    UniqueFd listenFd_;
    UINT port_ = 0;
    WakeEvent acceptWake_;
    WakeEvent dispatchWake_;
    WakeEvent sendWake_;
    UniqueFd dispatchPoll_;
    UniqueFd sendPoll_;

    // Guards the client arrays; held while a message is offered to clients.
    std::mutex clientLock_;
    std::vector<CClientSocket*> active_;
    std::vector<CClientSocket*> closed_;
    std::vector<CClientSocket*> reusable_;
    // Clients deleted by the receive thread between two waits, never while in use.
    std::vector<CClientSocket*> doomed_;
    std::unordered_set<CClientSocket*> known_;

    // Guards the requests to the two dispatch threads.
    std::mutex requestLock_;
    std::vector<std::shared_ptr<ClientConnection>> newConnections_;
    std::vector<std::shared_ptr<ClientConnection>> dispatchSends_;
    std::vector<std::shared_ptr<ClientConnection>> threadSends_;

    // Guards the thread handles between their start and a Stop on any thread.
    std::mutex threadLock_;
    std::thread acceptThread_;
    std::thread dispatchThread_;
    std::thread sendThread_;
    std::atomic<bool> deleteClientsOnExit_{false};
    std::shared_ptr<ThreadExit> dispatchExit_ = std::make_shared<ThreadExit>();
};

}  // namespace bmnet
