#include "app/PeerCommandDispatcher.h"

#include <cstdint>

#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"

namespace {

// The commands whose handlers this thread is running (bit n: command n): a handler that
// clears its own command's handler does not wait for itself.
thread_local std::uint64_t t_inHandler = 0;

std::uint64_t Bit(std::size_t command) {
    return std::uint64_t{1} << command;
}

// Commands that switch what the whole class sees: the teacher side's or the member in
// charge's.
bool LeaderCommand(int command) {
    switch (command) {
        case 6:   // courseware page sync
        case 16:  // courseware page
        case 17:  // whiteboard page
        case 40:  // video window layout
            return true;
        default:
            return false;
    }
}

// Commands that change another member's computer or the class: the teacher side's alone.
bool AlwaysGated(int command) {
    switch (command) {
        case 13:  // allow speaking
        case 20:  // admin mode
        case 22:  // program share
        case 23:  // kicked out
        case 25:  // remote command
        case 27:  // lock, unlock, restart, shut down
        case 31:  // powers mask
        case 32:  // power request
        case 34:  // screen-cast permission
        case 35:  // remote media setting
        case 38:  // set as speaker
        case 39:  // speak mode
        case 18:  // media-file broadcast window
        case 19:  // media-file broadcast stream and control
            return true;
        default:
            return false;
    }
}

}  // namespace

PeerCommandDispatcher::PeerCommandDispatcher(const CUserList& users, Session session)
    : users_(users), session_(std::move(session)) {}

PeerCommandDispatcher::~PeerCommandDispatcher() = default;

void PeerCommandDispatcher::SetHandler(int command, Handler handler) {
    if (command < 0 || command > kMaxCommand) return;
    const auto index = static_cast<std::size_t>(command);
    std::shared_ptr<const Handler> next;
    if (handler) next = std::make_shared<const Handler>(std::move(handler));
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        handlers_[index].swap(next);
    }
    // A call of the old handler under way on another thread ends before the caller may free
    // what it uses.
    if (!(t_inHandler & Bit(index))) std::unique_lock<std::shared_mutex> wait(callLocks_[index]);
}

bool PeerCommandDispatcher::RunsOnSocketThread(int command) {
    switch (command) {
        case 1:   // whiteboard records (the window queues them for itself)
        case 2:   // video frames
        case 3:   // voice packets
        case 5:   // screen frames
        case 7:   // screen cursor
        case 19:  // media-file broadcast stream
        case 28:  // screen annotation commands
            return true;
        default:
            return false;
    }
}

PeerCommandDispatcher::Gate PeerCommandDispatcher::GateOf(int command, int subCode) {
    if (command == 15) return subCode == 0 || subCode == 1 ? Gate::kTeacherSide : Gate::kNone;
    if (command == 26) return subCode == 1 ? Gate::kTeacherSide : Gate::kTutoredMember;
    if (command == 33) return Gate::kAuditionParty;   // audition
    if (command == 10) return Gate::kLeaderOrCaster;  // screen broadcast started / stopped
    if (command == 21) return Gate::kController;      // remote keyboard and mouse input
    if (AlwaysGated(command)) return Gate::kTeacherSide;
    if (LeaderCommand(command)) return Gate::kLeader;
    return Gate::kNone;
}

DWORD PeerCommandDispatcher::CommandToRecordType(int command) {
    switch (command) {
        case 0:
            return Tag("TEXT");
        case 1:
            return Tag("EWBR");
        case 2:
            return Tag("VID1");
        case 3:
            return Tag("VOIC");
        case 5:
            return Tag("SCRN");
        case 6:
            return Tag("WEBR");
        case 7:
            return Tag("MKEY");
        case 28:
            return Tag("SEWB");
        default:
            return kNotRecorded;
    }
}

bool PeerCommandDispatcher::SenderProven(DWORD sender, const PeerPath& path, int command) const {
    switch (path.kind) {
        case PeerPath::Kind::kLocalReplay:
            return sender == kReplayedSender;
        case PeerPath::Kind::kCastComputer:
            return sender == kCastComputer;
        case PeerPath::Kind::kServerRelay:
            // The server passes on only what a logged-in member sent as itself.
            return sender != kReplayedSender && sender != kCastComputer;
        case PeerPath::Kind::kDirectUdp: {
            if (sender == kReplayedSender || sender == kCastComputer) return false;
            // A member's media may leave from a socket of its own: any port of his address.
            if (command >= 0 && command <= kMaxCommand &&
                addressChecked_[static_cast<std::size_t>(command)])
                return AddressAnnounced(sender, path.address);
            if (path.port == 0) return false;
            std::optional<USER_RECORD> member;
            {
                auto lock = users_.Lock();
                member = users_.CopyUser(sender);
            }
            if (!member) return false;
            // The endpoint the server saw, or the one the member reported and the server
            // passed on (a computer on the same network sends from that one).
            auto matches = [&path](DWORD address, DWORD port) {
                return address != 0 && (port & 0xFFFF) != 0 && address == path.address &&
                       static_cast<WORD>(port & 0xFFFF) == path.port;
            };
            return matches(member->publicAddress, member->publicPort) ||
                   matches(member->privateAddress, member->privatePort);
        }
        case PeerPath::Kind::kMulticast: {
            // The group as the server feeds it (itself, or a member passing its relays on):
            // the relay form naming a member, sent from the server's or a member's address.
            if (!path.serverRelayForm || sender == kReplayedSender || sender == kCastComputer)
                return false;
            {
                auto lock = users_.Lock();
                if (!users_.CopyUser(sender)) return false;
            }
            const DWORD server = session_.serverAddress ? session_.serverAddress() : 0;
            return path.address != 0 &&
                   (path.address == server || AnnouncedForAnyMember(path.address));
        }
        case PeerPath::Kind::kMemberLink:
            // A link a member opened to this program's listener: his announced address.
            if (sender == kReplayedSender || sender == kCastComputer) return false;
            return AddressAnnounced(sender, path.address);
        case PeerPath::Kind::kOtherLink:
            return false;
    }
    return false;
}

bool PeerCommandDispatcher::AnnouncedForAnyMember(DWORD address) const {
    if (address == 0) return false;
    auto lock = users_.Lock();
    for (int i = 0; i < users_.GetSize(); ++i) {
        const USER_RECORD* u = users_.GetAt(i);
        if (u && (u->publicAddress == address || u->privateAddress == address)) return true;
    }
    return false;
}

bool PeerCommandDispatcher::HoldsCastPermission(DWORD sender) const {
    auto lock = users_.Lock();
    const USER_RECORD* u = users_.FindUser(sender);
    return u && (u->flags & kUserFlagScreenCastAllowed) != 0;
}

bool PeerCommandDispatcher::AddressAnnounced(DWORD sender, DWORD address) const {
    if (address == 0) return false;
    std::optional<USER_RECORD> member;
    {
        auto lock = users_.Lock();
        member = users_.CopyUser(sender);
    }
    return member && (address == member->publicAddress || address == member->privateAddress);
}

bool PeerCommandDispatcher::IsTeacherSideSender(DWORD sender) const {
    if (sender == kCastComputer || sender == kReplayedSender) return true;
    auto lock = users_.Lock();
    return users_.IsTeacherSideUser(sender);
}

bool PeerCommandDispatcher::IsLeader(DWORD sender) const {
    if (IsTeacherSideSender(sender)) return true;
    auto lock = users_.Lock();
    return users_.IsUserInCharge(sender);
}

bool PeerCommandDispatcher::AuditionPartyAllowed(const PeerCommand& command) const {
    const DWORD partner = session_.auditionPartner ? session_.auditionPartner() : 0;
    if (partner != 0 && command.sender == partner) return true;
    // A student is asked to an audition by the teacher side; a teacher-side member opens
    // audition dialogs only himself.
    const bool meTeacherSide = session_.teacherSide && session_.teacherSide();
    return command.subCode == 0 && !meTeacherSide && command.sender != kCastComputer &&
           command.sender != kReplayedSender && IsTeacherSideSender(command.sender);
}

bool PeerCommandDispatcher::Dispatch(const PeerCommand& command, const PeerPath& path) {
    if (RunsOnSocketThread(command.command) || !session_.onInterfaceThread ||
        session_.onInterfaceThread() || !session_.postToInterface)
        return DispatchHere(command, path);
    // A command of the user-interface thread that reached another one (a replay, a caller
    // that did not ask): its copy is dispatched there. Whether it counts is known only then.
    if (session_.stopped && session_.stopped()) return false;
    auto body = std::make_shared<std::vector<BYTE>>();
    if (command.body && command.length > 0)
        body->assign(command.body, command.body + command.length);
    PeerCommand copy = command;
    session_.postToInterface([this, copy, body, path]() mutable {
        copy.body = body->data();
        copy.length = static_cast<int>(body->size());
        DispatchHere(copy, path);
    });
    return true;
}

bool PeerCommandDispatcher::DispatchHere(const PeerCommand& command, const PeerPath& path) {
    if (session_.stopped && session_.stopped()) return false;
    if (session_.myId && command.sender == session_.myId() && command.sender != kReplayedSender)
        return false;
    // Sender 0 is a recording replayed on this computer: from anywhere else it is forged.
    if ((command.sender == kReplayedSender) != (path.kind == PeerPath::Kind::kLocalReplay))
        return false;
    // Every command counts only as its proven sender's.
    if (!SenderProven(command.sender, path, command.command)) return false;
    switch (GateOf(command.command, command.subCode)) {
        case Gate::kNone:
            break;
        case Gate::kTeacherSide:
            if (!IsTeacherSideSender(command.sender)) return false;
            break;
        case Gate::kLeader:
            if (!IsLeader(command.sender)) return false;
            break;
        case Gate::kLeaderOrCaster:
            if (IsLeader(command.sender)) break;
            if (HoldsCastPermission(command.sender)) {
                // His stop notice may come after the server has taken his permission back.
                if (command.subCode != 0) {
                    permittedCaster_.store(command.sender);
                } else {
                    DWORD caster = command.sender;
                    permittedCaster_.compare_exchange_strong(caster, kNobody);
                }
                break;
            }
            if (command.subCode != 0) return false;
            {
                DWORD caster = command.sender;
                if (!permittedCaster_.compare_exchange_strong(caster, kNobody)) return false;
            }
            break;
        case Gate::kTutoredMember:
            if (tutored_) {
                const int tutored = tutored_();
                if (tutored < 0 || static_cast<DWORD>(tutored) != command.sender) return false;
            }
            break;
        case Gate::kAuditionParty:
            if (!AuditionPartyAllowed(command)) return false;
            break;
        case Gate::kController: {
            const DWORD controller = controller_ ? controller_() : kNobody;
            if (controller == kNobody || controller != command.sender) return false;
            break;
        }
    }
    PeerCommand taken = command;
    taken.senderProven = true;
    taken.senderTeacherSide = IsTeacherSideSender(command.sender);
    taken.senderLeads = taken.senderTeacherSide || IsLeader(command.sender);
    if (taken.command <= kMaxCommand) {
        const auto index = static_cast<std::size_t>(taken.command);
        std::shared_lock<std::shared_mutex> calling(callLocks_[index]);
        std::shared_ptr<const Handler> handler;
        {
            std::lock_guard<std::mutex> guard(tableLock_);
            handler = handlers_[index];
        }
        if (handler) {
            const std::uint64_t outer = t_inHandler;
            t_inHandler |= Bit(index);
            (*handler)(taken);
            t_inHandler = outer;
        }
    }
    RecordPeerCommand(taken);
    return true;
}

void PeerCommandDispatcher::RecordPeerCommand(const PeerCommand& command) {
    if (!session_.recording || !session_.recording() || !session_.writeRecord) return;
    // Voice and page changes are written by their own handlers.
    if (command.command == 3 || command.command == 6) return;
    if (command.command <= kMaxCommand && recordedByHandler_[command.command]) return;
    DWORD tag = kNotRecorded;
    if (command.command == 2) {
        // A video frame is recorded only from a member who may cast it now, under the
        // number of the bar that shows it.
        std::optional<USER_RECORD> member;
        {
            auto lock = users_.Lock();
            member = users_.CopyUser(command.sender);
        }
        if (!member) return;
        const bool admin = session_.adminMode && session_.adminMode();
        const DWORD needed = admin ? kUserFlagVideoCasting : kUserFlagInCharge;
        if (!(member->flags & needed)) return;
        const int bar = session_.videoBarOf ? session_.videoBarOf(command.sender) : 0;
        if (bar < 1 || bar > 8) return;
        tag = Tag("VID1") + (static_cast<DWORD>(bar - 1) << 24);
    } else {
        tag = CommandToRecordType(command.command);
    }
    if (tag == kNotRecorded) return;
    session_.writeRecord(tag, command.body, command.length);
}
