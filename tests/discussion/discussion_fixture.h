// Helpers of the discussion tests: a sender that records what would go out (and can hand it to
// another side), a voice control that records its calls, and a classroom of members with a
// fixed clock.
#pragma once

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"
#include "discussion/DiscussionSender.h"
#include "discussion/PrivateVoiceControl.h"
#include "protocol/CUserList.h"

class CForumView;
class PrivateTalkRequests;

namespace disctest {

struct SentMessage {
    enum class Kind { kServer, kPeer, kOpenGroup, kCloseGroup };
    Kind kind = Kind::kServer;
    std::vector<BYTE> bytes;     // kServer, kPeer
    DWORD ip = 0;                // kPeer
    UINT port = 0;               // kPeer
    DWORD group = 0;             // groups
    std::vector<DWORD> members;  // kOpenGroup
};

class FakeSender : public DiscussionSender {
  public:
    explicit FakeSender(DWORD myId) : myId_(myId) {}
    DWORD MyId() const override { return myId_; }
    int SendToServer(std::span<const BYTE> message) override;
    int SendToPeer(DWORD ip, UINT port, std::span<const BYTE> message) override;
    int OpenGroup(DWORD group, const std::vector<DWORD>& members) override;
    int CloseGroup(DWORD group) override;

    // Every server message is also handed to this (a peer wired back to back).
    std::function<void(const std::vector<BYTE>&)> onServer;

    std::vector<SentMessage> sent;
    std::vector<std::vector<BYTE>> ServerMessages() const;
    void Clear() { sent.clear(); }

  private:
    DWORD myId_;
};

class FakeVoice : public PrivateVoiceControl {
  public:
    bool StartPrivateVoice(const USER_RECORD& peer) override {
        started.push_back(peer.id);
        return true;
    }
    void StopPrivateVoice(DWORD peerId, bool keepMicrophone) override {
        stopped.push_back(peerId);
        keptMicrophone.push_back(keepMicrophone);
    }
    void FollowPeer(const USER_RECORD& peer) override { followed.push_back(peer.id); }

    std::vector<DWORD> started;
    std::vector<DWORD> stopped;
    std::vector<bool> keptMicrophone;
    std::vector<DWORD> followed;
};

USER_RECORD MakeMember(DWORD id, const std::string& login, const std::string& display,
                       DWORD role = kRoleStudent, DWORD flags = 0);

// A classroom: me and the other members in one list, a fixed clock, the sounds played.
class Classroom {
  public:
    explicit Classroom(DWORD myId = 1, DWORD myRole = kRoleTeacher);
    DiscussionEnvironment Env();
    void Add(const USER_RECORD& member) { members.Add(member); }
    void Remove(DWORD id) { members.RemoveAt(members.IndexOf(id)); }
    USER_RECORD* Find(DWORD id) { return members.FindUser(id); }

    CUserList members;
    USER_RECORD me;
    DWORD powers = 0;
    bool showInfo = false;
    QDateTime now{QDate(2026, 12, 17), QTime(9, 8, 7)};
    std::vector<std::pair<UINT, bool>> sounds;
    int soundStops = 0;
};

// One member's discussion: his classroom, sender and private voice, and the forum view and
// talk requests MakeViews makes on them once the classroom is as the test wants it.
struct DiscussionSide {
    explicit DiscussionSide(DWORD myId = 1, DWORD myRole = kRoleTeacher);
    ~DiscussionSide();
    void MakeViews();

    Classroom room;
    DiscussionEnvironment env;
    FakeSender sender;
    FakeVoice voice;
    std::unique_ptr<CForumView> forum;
    std::unique_ptr<PrivateTalkRequests> talks;
};

// The payload of a relayed message after its 20-byte relay header, and the header's fields.
struct Relay {
    DWORD relayWord = 0;
    DWORD target = 0;
    DWORD sender = 0;
    DWORD innerWord = 0;
    std::vector<BYTE> payload;
};
Relay ReadRelay(const std::vector<BYTE>& message);

std::vector<BYTE> Bytes(std::string_view text, bool nul = true);

}  // namespace disctest
