#include "app/FrameWhiteboardSession.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"

namespace {

// How peer command 1 travels: relayed to the whole class, delivery class 1.
constexpr DWORD kClassTarget = 0xFFFFFFFD;
constexpr DWORD kBoardRecordWord = 0x01140100;
constexpr DWORD kPackageNameWord = 0x01311608;
constexpr int kSendRepeat = 1;
constexpr int kPacketized = 1;
constexpr int kNoBandwidthLimit = 0;

bool OnInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

FrameWhiteboardSession::FrameWhiteboardSession(ClientContext& context) : context_(context) {}

BoardConfig FrameWhiteboardSession::ReadConfig() const {
    const CSysParam& p = context_.param;
    BoardConfig c;
    c.receiveDir = p.m_szReceiveDir;
    c.imageQuality = p.m_nImageQuality >= 1 && p.m_nImageQuality <= 100 ? p.m_nImageQuality
                                                                        : kDefaultImageQuality;
    c.wbColor = p.m_crWBColor;
    c.ownUserId = p.m_Me.id;
    c.pasteBmpLimit = p.m_bPasteBmpLimit != 0;
    c.pasteBmpScale = p.m_bPasteBmpScale != 0;
    c.pasteWidth = p.m_szPasteBmp.cx;
    c.pasteHeight = p.m_szPasteBmp.cy;
    c.printRate = static_cast<DWORD>(std::max(p.m_nPrintRate, 0));
    c.autoHideTools = p.m_bAutoHideTools != 0;
    return c;
}

void FrameWhiteboardSession::Refresh() {
    const CSysParam& p = context_.param;
    Copy c;
    c.rights.inClassroom = (p.m_Me.flags & kUserFlagInClassroom) != 0;
    c.rights.inCharge = p.IsInCharge() != 0;
    c.rights.memberFlags = p.m_Me.flags;
    c.rights.adminMode = p.m_bAdminMode != 0;
    c.rights.role = static_cast<int>(p.m_Me.role);
    c.myId = p.m_Me.id;
    c.sendProtocol = p.m_Me.sendProtocol;
    c.multicastPort = static_cast<UINT>(p.m_nMulticastPort);
    std::lock_guard<std::mutex> guard(lock_);
    copy_ = c;
}

FrameWhiteboardSession::Copy FrameWhiteboardSession::Snapshot() {
    // The interface thread owns the data object and reads it fresh; other threads take the
    // copy it left.
    if (OnInterfaceThread()) Refresh();
    std::lock_guard<std::mutex> guard(lock_);
    return copy_;
}

BoardRights FrameWhiteboardSession::Rights() {
    return Snapshot().rights;
}

bool FrameWhiteboardSession::IsTeacher() {
    return Snapshot().rights.role == static_cast<int>(kRoleTeacher);
}

void FrameWhiteboardSession::SendToClass(const BYTE* record, int length) {
    if (!record || length <= 0) return;
    const Copy c = Snapshot();
    ByteWriter out;
    AppendRelayHeaderToGroup(out, kClassTarget, kBoardRecordWord, c.myId);
    out.WriteBytes(record, static_cast<std::size_t>(length));
    const std::vector<BYTE>& bytes = out.Bytes();
    const int size = static_cast<int>(bytes.size());
    CNetHub& hub = context_.hub;
    if (c.sendProtocol != kProtocolTcp || !hub.SecondLink().IsConnected()) {
        const HubSession session = hub.Session();
        hub.Udp().Send(session.serverIp, session.serverUdpPort, bytes.data(), size, kSendRepeat,
                       kPacketized, kNoBandwidthLimit);
    } else {
        hub.SecondLink().Send(bytes.data(), size, kPacketized, kNoBandwidthLimit, FALSE);
    }
    if (context_.param.m_bRelayActive.load())
        hub.ClassMulticast().Send(c.multicastPort, bytes.data(), size, kSendRepeat, kPacketized);
}

void FrameWhiteboardSession::SendPackageName(DWORD userId, const std::vector<BYTE>& body) {
    if (body.empty()) return;
    context_.hub.SendPeerToUser(userId, kPackageNameWord, body.data(),
                                static_cast<int>(body.size()));
}

DWORD FrameWhiteboardSession::JoinedMember(WPARAM wParam, LPARAM lParam) {
    if ((wParam & 0xFFFF) != ServerMessageHandler::kEventMemberJoined || !lParam) return 0;
    return reinterpret_cast<const USER_RECORD*>(lParam)->id;
}
