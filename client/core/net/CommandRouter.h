// The command router: one table from (kind, command) to the handlers that take that command,
// each with the thread it runs on. The hub hands every received server and peer command to
// it; features register what they handle and nothing else reaches them.
//
// Threads. A handler registered to run on the socket thread is called at once on the thread
// that delivers the command, serialised with every other socket-thread handler; it must never
// wait for the user-interface thread. A handler that runs on the interface thread gets a copy:
// the command is queued by value and a posted message drains the queue there, in the order of
// delivery. RunOn::kByCommand asks the registration's own rule, which reads the command and its
// sub-code: the delivery class of the received word never chooses a thread. No lock of the router
// is held while an interface-thread handler runs, and none is ever held while a thread waits for
// another, so handlers may register, unregister, deliver and close sockets freely.
//
// A command without a handler of its own goes to the kind's default handler when one is
// registered; otherwise it is dropped.
#pragma once

#include <netinet/in.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "net/CNetPacket.h"
#include "platform/WindowMessages.h"
#include "protocol/ProtocolHeaders.h"

enum class CommandKind : BYTE {
    kServer = kKindServerCommand,
    kPeer = kKindPeerCommand,
};

enum class RunOn {
    kSocketThread,
    kInterfaceThread,
    kByCommand,  // the registration's rule (command, sub-code) says whether on the socket thread
};

// For RunOn::kByCommand: true when the command runs on the socket thread.
using ThreadRule = std::function<bool(BYTE command, BYTE subCode)>;

// One received command, owning a copy of its bytes.
struct RoutedCommand {
    CommandKind kind = CommandKind::kServer;
    // The word that governs delivery (the inner word of a relayed message).
    COMMAND_WORD word = 0;
    // Peer commands: the sender's member id; server commands: 0.
    DWORD source = 0;
    // Server commands: the body after the word. Peer commands: the payload after the sender id.
    std::vector<BYTE> body;
    // How it arrived: the receiving link (compared, never used), or the UDP/multicast sender.
    PacketSource via = PacketSource::kServerLink;
    const void* link = nullptr;
    sockaddr_in from{};
    // It came in the relay form (kinds 2 and 3).
    bool relayed = false;

    BYTE Command() const { return WordCommand(word); }
    BYTE SubCode() const { return WordSubCode(word); }
    BYTE DeliveryClass() const { return WordClass(word); }
    int Length() const { return static_cast<int>(body.size()); }
    const BYTE* Data() const { return body.data(); }
};

using CommandHandler = std::function<void(const RoutedCommand&)>;

class CommandRouter : public QObject, public MessageTarget {
  public:
    // Posted to the router itself to drain the interface-thread queue.
    static constexpr UINT kDrainMessage = WM_USER + 200;
    using Registration = int;

    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    // Adds a handler of one command; several handlers of one command run in the order they
    // were registered. Returns the registration to remove it with.
    Registration Register(CommandKind kind, BYTE command, RunOn runOn, CommandHandler handler);
    // The handler of every command of the kind that has none of its own; with
    // RunOn::kByCommand, rule chooses the thread of each command (empty: the interface thread).
    Registration RegisterDefault(CommandKind kind, RunOn runOn, CommandHandler handler,
                                 ThreadRule rule = {});
    // Removes a registration. When it returns, no socket-thread call of that handler is still
    // running (unless called from inside one).
    void Unregister(Registration registration);
    bool HasHandler(CommandKind kind, BYTE command) const;

    // Routes one command; any thread. On the router's own thread the interface-thread
    // handlers run at once too.
    void Deliver(RoutedCommand command);
    // While this answers true (the program is closing), nothing is delivered and what is
    // queued is dropped.
    void SetStopped(std::function<bool()> stopped);
    // Drops everything queued for the interface thread.
    void DropQueued();
    std::size_t QueuedCount() const;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    struct Entry {
        Registration id;
        RunOn runOn;
        CommandHandler handler;
        ThreadRule rule;
    };
    using EntryList = std::vector<std::shared_ptr<const Entry>>;
    static constexpr int kDefaultKey = 0x100;  // above every command byte

    static int Key(CommandKind kind, int command) {
        return (static_cast<int>(kind) << 12) | command;
    }
    EntryList Handlers(const RoutedCommand& command) const;
    static bool OnSocketThread(const Entry& entry, const RoutedCommand& command);
    void CallOnSocketThread(const Entry& entry, const RoutedCommand& command);
    void Drain();

    bool Stopped() const;

    mutable std::mutex tableLock_;
    std::map<int, EntryList> table_;
    std::function<bool()> stopped_;
    Registration nextId_ = 1;

    // Held while a socket-thread handler runs; owner_ tells a handler's own thread apart.
    std::mutex socketHandlerLock_;
    std::atomic<std::thread::id> owner_{};

    mutable std::mutex queueLock_;
    std::deque<RoutedCommand> queue_;
};
