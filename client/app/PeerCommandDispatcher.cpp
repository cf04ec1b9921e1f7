#include "app/PeerCommandDispatcher.h"

#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"

namespace {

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
            return true;
        default:
            return false;
    }
}

}  // namespace

PeerCommandDispatcher::PeerCommandDispatcher(const CUserList& users, Session session)
    : users_(users), session_(std::move(session)) {}

void PeerCommandDispatcher::SetHandler(int command, Handler handler) {
    if (command < 0 || command > kMaxCommand) return;
    handlers_[static_cast<std::size_t>(command)] = std::move(handler);
}

bool PeerCommandDispatcher::IsGated(int command, int subCode) {
    if (command == 15) return subCode == 0 || subCode == 1;
    if (command == 26) return subCode == 1;
    return AlwaysGated(command);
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

bool PeerCommandDispatcher::IsTeacherSideSender(DWORD sender) const {
    if (sender == kCastComputer) return true;
    auto lock = users_.Lock();
    return users_.IsTeacherSideUser(sender);
}

bool PeerCommandDispatcher::Dispatch(const PeerCommand& command) {
    if (session_.stopped && session_.stopped()) return false;
    if (session_.myId && command.sender == session_.myId() && command.sender != kReplayedSender)
        return false;
    if (IsGated(command.command, command.subCode) && !IsTeacherSideSender(command.sender))
        return false;
    if (command.command <= kMaxCommand) {
        const Handler& handler = handlers_[command.command];
        if (handler) handler(command);
    }
    RecordPeerCommand(command);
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
