// The one place peer commands (codes 0 to 40) are checked and routed: commands from myself
// and commands while the program closes are dropped, every command counts only when the way it
// came proves its sender, the teacher's commands are taken only from teacher-side senders (the
// page commands also from the member in charge), each command goes to the handler registered
// for its code, and what was taken is appended to an open course recording under its record
// type.
//
// Who sent a command is what the way it came proves, never the id it claims alone: the server
// vouches for the sender of what it relays (its links and its own UDP endpoint); a datagram
// straight from a member counts only from the address and port the server announced for that
// member; the classroom's multicast group counts for what it carries in the server's relay form
// from the server's or a member's address; a member's own link to this program's listener
// counts for the member whose address it comes from; the cast computer is only its own link;
// sender 0 is only a recording replayed here. A command whose sender is not proven is dropped
// unrecorded. Handlers never check senders themselves: what they need of the sender comes with
// the command.
//
// Threads: the command fixes the thread, never the delivery class of the received word. The
// media streams (RunsOnSocketThread: video, voice, screen frames, cursor and annotations, the
// media-file stream, whiteboard records) are dispatched on the thread that received them and
// their handlers are made for any thread; every other command is dispatched on the
// user-interface thread, so its handler may touch windows. Dispatch called on another thread
// for such a command posts a copy there. The handler table is guarded: a handler may be set or
// cleared while commands arrive, and a cleared one is not called afterwards.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/BaseTypes.h"

class CUserList;

// One peer command as the handlers see it: valid during the call only.
struct PeerCommand {
    BYTE command = 0;
    BYTE subCode = 0;
    DWORD sender = 0;
    const BYTE* body = nullptr;
    int length = 0;
    // Set by the dispatch: the way the command came proves its sender, and the sender leads
    // the class (teacher side, member in charge, the cast computer or a local replay) / is on
    // the teacher side (the teacher, the assistant, the cast computer or a local replay).
    bool senderLeads = false;
    bool senderTeacherSide = false;
    // Set by the dispatch: the way the command came proves its sender.
    bool senderProven = false;
};

// How a peer command reached this program: what can prove who sent it.
struct PeerPath {
    enum class Kind : BYTE {
        kServerRelay,   // the server's main or second link, or the server's own UDP endpoint
        kDirectUdp,     // a datagram from another endpoint: address and port below
        kCastComputer,  // the link to the assistant's cast computer
        kMulticast,     // the classroom's multicast group (passed on by any member)
        kMemberLink,    // a member's TCP link to this program's listener: address below
        kOtherLink,     // any other TCP link
        kLocalReplay,   // a course recording replayed on this computer
    };
    Kind kind = Kind::kOtherLink;
    DWORD address = 0;  // network byte order (kDirectUdp, kMulticast, kMemberLink)
    WORD port = 0;      // network byte order
    // kMulticast: the message came in the server's relay form (a relay header naming the
    // sender), as the server feeds the group.
    bool serverRelayForm = false;

    static PeerPath ServerRelay() { return {Kind::kServerRelay, 0, 0}; }
    static PeerPath DirectUdp(DWORD address, WORD port) {
        return {Kind::kDirectUdp, address, port};
    }
    static PeerPath CastComputer() { return {Kind::kCastComputer, 0, 0}; }
    static PeerPath LocalReplay() { return {Kind::kLocalReplay, 0, 0}; }
    static PeerPath Multicast(DWORD address, WORD port, bool serverRelayForm) {
        return {Kind::kMulticast, address, port, serverRelayForm};
    }
    static PeerPath MemberLink(DWORD address) { return {Kind::kMemberLink, address, 0}; }
};

class PeerCommandDispatcher {
  public:
    static constexpr int kMaxCommand = 40;
    static constexpr DWORD kNotRecorded = 0xFFFFFFFF;
    // Sender ids with a meaning of their own.
    static constexpr DWORD kReplayedSender = 0;
    static constexpr DWORD kCastComputer = 0xFFFFFFFF;

    using Handler = std::function<void(const PeerCommand&)>;

    // What the dispatch reads of the session; every member may be empty (treated as "no").
    struct Session {
        std::function<DWORD()> myId;
        std::function<bool()> stopped;    // the program is closing
        std::function<bool()> recording;  // a course recording is open
        std::function<void(DWORD tag, const BYTE* body, int length)> writeRecord;
        // The remote video bar (1 to 8) that shows a member, 0 when none.
        std::function<int(DWORD member)> videoBarOf;
        std::function<bool()> adminMode;
        // This member is on the teacher side; the member it auditions now (0: none).
        std::function<bool()> teacherSide;
        std::function<DWORD()> auditionPartner;
        // The server's address (network order), whose multicast sends feed the class group.
        std::function<DWORD()> serverAddress;
        // Runs a task on the user-interface thread (queued); empty: the task runs at once.
        std::function<void(std::function<void()>)> postToInterface;
        // Whether the caller runs on the user-interface thread; empty: always.
        std::function<bool()> onInterfaceThread;
    };

    PeerCommandDispatcher(const CUserList& users, Session session);
    ~PeerCommandDispatcher();

    // Sets or clears (empty) the handler of a command; any thread. When it returns, a call of
    // the handler it replaced that was under way has finished (unless called from inside a
    // call of that command's handler). Socket-thread handlers never wait for the interface
    // thread, so the wait always ends.
    void SetHandler(int command, Handler handler);
    // The thread a command's handler runs on: true for the media streams (the receiving
    // socket's thread), false for everything else (the user-interface thread).
    static bool RunsOnSocketThread(int command);
    // The course recorder: whether a recording is open and how a record is written (both
    // called from any thread). Set before commands arrive.
    void SetRecorder(std::function<bool()> recording,
                     std::function<void(DWORD tag, const BYTE* body, int length)> writeRecord) {
        session_.recording = std::move(recording);
        session_.writeRecord = std::move(writeRecord);
    }
    // The remote video bar (1 to 8) that shows a member, 0 when none.
    void SetVideoBarLookup(std::function<int(DWORD member)> lookup) {
        session_.videoBarOf = std::move(lookup);
    }
    // The audition's other party (0: none), for the audition messages' sender rule.
    void SetAuditionPartner(std::function<DWORD()> partner) {
        session_.auditionPartner = std::move(partner);
    }
    // Direct datagrams of the command count only from an address the server announced for
    // their sender (any port: a member's media may leave from a socket of its own).
    void SetAddressChecked(int command) {
        if (command >= 0 && command <= kMaxCommand)
            addressChecked_[static_cast<std::size_t>(command)] = true;
    }
    // The command's handler appends its own records (it alone knows which of them count),
    // so the dispatch does not record it again.
    void SetRecordedByHandler(int command) {
        if (command >= 0 && command <= kMaxCommand)
            recordedByHandler_[static_cast<std::size_t>(command)] = true;
    }
    // Steps of the dispatch; returns whether the command passed the checks. path is how the
    // command came (the hub's record of it).
    bool Dispatch(const PeerCommand& command, const PeerPath& path);

    // Who may send a command (besides being proven): anyone, the teacher side only, the
    // teacher side and the member in charge, those and the member allowed to cast his screen
    // (the cast's start and stop notice), (the answers of remote tutoring) the member tutored
    // from here, the audition's parties (a start from the teacher side to a student;
    // everything else only from the member auditioned or auditioning now), or (remote input)
    // the member given control of this computer now.
    enum class Gate {
        kNone,
        kTeacherSide,
        kLeader,
        kLeaderOrCaster,
        kTutoredMember,
        kAuditionParty,
        kController
    };
    // The member tutored from here, -1 when none (any thread). Unset: any proven sender.
    void SetTutoredMember(std::function<int()> tutored) { tutored_ = std::move(tutored); }
    // The member whose remote input drives this computer now (the viewer controlling it, or
    // the partner a program is shared with), kNobody when none; asked on the user-interface
    // thread. Unset: nobody.
    static constexpr DWORD kNobody = 0xFFFFFFFF;
    void SetRemoteController(std::function<DWORD()> controller) {
        controller_ = std::move(controller);
    }
    static Gate GateOf(int command, int subCode);
    // Only the teacher side (or, for the page commands, the member in charge) may send these
    // (command 15 only with sub-codes 0 and 1, command 26 with sub-code 1; its answers only
    // from the member tutored).
    static bool IsGated(int command, int subCode) {
        return GateOf(command, subCode) != Gate::kNone;
    }
    // Whether the path proves the claimed sender of the command: relayed by the server (which
    // vouches for the id of a member), a datagram from the endpoint the server announced for
    // that member (for an address-checked command any port of an announced address), the
    // multicast group in the server's relay form from the server's or a member's address, the
    // member's own link to the listener from his announced address, the cast computer on its
    // own link, sender 0 replayed here.
    bool SenderProven(DWORD sender, const PeerPath& path, int command = -1) const;
    // The record type a command is recorded under, kNotRecorded when it is not.
    static DWORD CommandToRecordType(int command);
    // The four letters of a record type as stored: the first letter in the lowest byte.
    static constexpr DWORD Tag(const char (&letters)[5]) {
        return static_cast<DWORD>(static_cast<BYTE>(letters[0])) |
               static_cast<DWORD>(static_cast<BYTE>(letters[1])) << 8 |
               static_cast<DWORD>(static_cast<BYTE>(letters[2])) << 16 |
               static_cast<DWORD>(static_cast<BYTE>(letters[3])) << 24;
    }

  private:
    bool DispatchHere(const PeerCommand& command, const PeerPath& path);
    bool IsTeacherSideSender(DWORD sender) const;
    bool HoldsCastPermission(DWORD sender) const;
    bool AnnouncedForAnyMember(DWORD address) const;
    bool IsLeader(DWORD sender) const;
    bool AuditionPartyAllowed(const PeerCommand& command) const;
    bool AddressAnnounced(DWORD sender, DWORD address) const;
    void RecordPeerCommand(const PeerCommand& command);

    const CUserList& users_;
    Session session_;
    std::function<int()> tutored_;
    std::function<DWORD()> controller_;
    // The member allowed to cast whose start notice passed last: his stop notice passes once
    // even when his permission is gone by then.
    std::atomic<DWORD> permittedCaster_{kNobody};
    // Handlers are shared so that a call runs on its own reference; the table lock is held
    // only to copy one out. A running call holds its command's call lock shared, which
    // SetHandler takes whole after the swap.
    mutable std::mutex tableLock_;
    std::array<std::shared_ptr<const Handler>, kMaxCommand + 1> handlers_{};
    std::array<std::shared_mutex, kMaxCommand + 1> callLocks_{};
    std::array<bool, kMaxCommand + 1> recordedByHandler_{};
    std::array<bool, kMaxCommand + 1> addressChecked_{};
};
