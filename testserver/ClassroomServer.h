// The loopback classroom server: logs members in, keeps classrooms, members and groups,
// passes relayed messages on and answers heartbeats, over the TCP links of a CListenSocket
// and one UDP socket that is also the probe reflector. One lock guards all state; replies
// are queued on the links while it is held, so every member sees events in order.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CourseWebServer.h"
#include "ServerConfig.h"
#include "base/BaseTypes.h"

class WireReader;

class ClassAnnouncer;
class CClientSocket;
class CListenSocket;
class CUDPCastSocket;

class ClassroomServer {
  public:
    static constexpr int kDefaultHeartbeatMs = 5000;
    // A link must log in (or become a member's second link) within this time.
    static constexpr int kDefaultPreLoginMs = 15000;
    // Links not logged in beyond this many: the oldest are closed, so idle links cannot use
    // up the descriptors that logins need.
    static constexpr int kDefaultMaxPreLoginLinks = 256;
    // A member whose unsent messages grow past this has stopped reading and is logged out.
    static constexpr int kDefaultSendQueueKb = 16 * 1024;

    struct Options {
        std::string bindIp = "127.0.0.1";
        UINT tcpPort = 0;  // host order; 0 picks a free port
        int heartbeatMs = kDefaultHeartbeatMs;
        int packetSize = 1024;
        int preLoginMs = kDefaultPreLoginMs;
        int maxPreLoginLinks = kDefaultMaxPreLoginLinks;
        int sendQueueKb = kDefaultSendQueueKb;
        // The classroom list follows the login reply after this long (a slow server).
        int classListDelayMs = 0;
        bool verbose = false;
        // Serves the classrooms' course folders (stored uploads) over HTTP on the bind
        // address; the course address members get then names it.
        bool http = false;
        // Announce the classrooms on this search group (dotted, empty: no announcements) and
        // multicast each classroom's class traffic to its group, on 127.0.0.1 only.
        std::string announceGroup;
        UINT announcePort = 0;  // host order
        int announceMs = 1000;
    };

    ClassroomServer(ServerConfig config, Options options);
    ~ClassroomServer();
    ClassroomServer(const ClassroomServer&) = delete;
    ClassroomServer& operator=(const ClassroomServer&) = delete;

    // Opens the UDP socket and the listener. Only one server may run in a process (the
    // socket callbacks are plain functions and the reflector's own id is process-wide).
    bool Start(std::string* error);
    void Stop();
    // Bound ports, host order.
    UINT TcpPort() const;
    UINT UdpPort() const;
    // The course folders' HTTP port; 0 without --http.
    UINT HttpPort() const { return web_ ? web_->Port() : 0; }
    // Files the course folders served (tests).
    int HttpServed() const { return web_ ? web_->Served() : 0; }
    // The last test result a teacher reported for a classroom: {member id, score} pairs.
    std::vector<std::pair<DWORD, DWORD>> LastTestResult(DWORD classroom);

  private:
    struct Member {
        DWORD id = 0;
        const AccountConfig* account = nullptr;
        DWORD role = 2;
        DWORD flags = 0;
        DWORD speed = 0;
        DWORD sendProtocol = 0;
        DWORD receiveProtocol = 0;
        DWORD connectionType = 0;
        DWORD privateIp = 0;  // network byte order, as the member reported them
        UINT privatePort = 0;
        DWORD linkIp = 0;  // the main link's peer address
        DWORD udpIp = 0;   // learned public UDP endpoint
        UINT udpPort = 0;
        bool udpKnown = false;
        DWORD score = 0;
        DWORD classroom = 0;
        int kickoutMinutes = -1;
        CClientSocket* mainLink = nullptr;
        CClientSocket* secondLink = nullptr;
    };
    struct Classroom {
        ClassroomConfig config;
        std::vector<BYTE> classParams;  // always the fixed field size
        std::string notice;
        std::map<DWORD, std::set<DWORD>> groups;
        // Accounts sent out of the classroom and when they may come back.
        std::map<std::string, std::chrono::steady_clock::time_point> kickedUntil;
    };
    using Bytes = std::vector<BYTE>;
    using Clock = std::chrono::steady_clock;
    // A link that has not logged in, known by its peer so that a reused client counts anew.
    struct PendingLink {
        DWORD ip = 0;
        int port = 0;
        Clock::time_point since;
    };

    static void OnTcpMessage(BYTE* data, int length, void* context);
    static void OnUdpMessage(BYTE* data, int length, void* context);
    static void OnProbe(DWORD userId, DWORD ipv4Address, UINT port);

    void HandleTcp(CClientSocket* link, const BYTE* data, int length);
    void HandleTcpLocked(CClientSocket* link, const BYTE* data, int length);
    void HandleUdp(const sockaddr_in& from, const BYTE* data, int length);
    void HandleUdpLocked(const sockaddr_in& from, const BYTE* data, int length);
    void HandleProbe(DWORD id, DWORD ip, UINT port);
    void LinkLost(CClientSocket* link);

    void Login(CClientSocket* link, DWORD word, const BYTE* data, int length);
    void MediaRelay(CClientSocket* link, const BYTE* data, int length);
    void RegisterSecondLink(CClientSocket* link, const BYTE* data, int length);
    void VideoLinkFrame(CClientSocket* link, const BYTE* data, int length);
    void ServerCommand(Member& m, CClientSocket* link, DWORD word, const BYTE* data, int length);
    void Relay(Member& m, const BYTE* data, int length);
    void Enter(Member& m, DWORD classroomId);
    void LeaveClassroom(Member& m);
    void Logout(Member& m);
    void Groups(Member& m, DWORD command, const BYTE* data, int length);
    void Flags(Member& m, const BYTE* data, int length);
    void Feature(Member& m, const BYTE* data, int length);
    void Kick(Member& m, DWORD subCode, const BYTE* data, int length);
    void ClassParams(Member& m, const BYTE* data, int length);
    void Notice(Member& m, const BYTE* data, int length);
    void LearnUdpAddress(Member& m, DWORD ip, UINT port);
    // File distribution (ClassroomFiles.cpp).
    void Files(Member& m, DWORD word, const BYTE* data, int length);
    void FileRequest(Member& m, const BYTE* data, int length);
    void FilePiece(Member& m, const BYTE* data, int length);
    void FileEnd(Member& m, DWORD subCode, const BYTE* data, int length);
    void FileRerequest(Member& m, const BYTE* data, int length);
    void FileReply(Member& m, BYTE status, DWORD fileId);
    void PushPiece(const std::vector<CClientSocket*>& links, DWORD fileId, DWORD offset,
                   const BYTE* piece, std::size_t length);
    void MakeRoomForFile(std::size_t bytes);

    Member* FindMember(DWORD id);
    // Reads n member ids; change is given each one listed in m's classroom, and the ids of
    // those it changed (returned true for) are returned.
    std::vector<DWORD> ForListedMembers(WireReader& r, DWORD n, const Member& m,
                                        const std::function<bool(Member&)>& change);
    Member* MemberOfLink(CClientSocket* link);
    Classroom* FindClassroom(DWORD id);
    std::vector<Member*> MembersIn(DWORD classroomId);
    bool IsTeacherSide(const Member& m) const;
    bool IsClassTeacher(const Member& m, const Classroom& c) const;
    DWORD EffectiveRole(const Member& m) const;
    bool PeerAllowed(DWORD peerAddress) const;

    Bytes MemberRecord(const Member& m) const;
    Bytes ClassroomRecord(const Classroom& c);
    void SendTcp(CClientSocket* link, const Bytes& message);
    // One message to many links: one shared frame cell for all of them, on the links' stream
    // `stream` (0: the server's own messages).
    void SendTcp(std::vector<CClientSocket*> links, const BYTE* data, int length,
                 unsigned stream = 0);
    static unsigned RelayStream(DWORD sender, DWORD inner);
    static DWORD RelayGroup(DWORD inner);
    void NoteBacklog(CClientSocket* link);
    void LogOutSlowReaders();
    void SendUdp(DWORD ip, UINT port, const Bytes& message);
    // Relays by UDP leave from sender threads, never from a receive thread holding the lock
    // (a paced screen frame to a member took the server half a second): class traffic (chat,
    // whiteboard, commands) from one thread, media (camera video, screen frames, broadcast
    // streams) from kMediaSenders threads; each member gets each kind in its order.
    static constexpr int kMediaSenders = 4;
    // Media waiting for one member beyond this is dropped (he cannot take it by UDP anyway).
    static constexpr std::size_t kMaxMediaQueueBytes = 32u * 1024 * 1024;
    void QueueUdpRelay(DWORD ip, UINT port, DWORD inner, std::shared_ptr<const Bytes> message);
    void ClassSender();
    void MediaSender();
    void StopUdpSenders();
    void SendToClassroom(DWORD classroomId, const Bytes& message, DWORD except);
    void SendToLoggedIn(const Bytes& message);
    // The classroom's changed record (its member count) to every logged-in member.
    void AnnounceClassroom(const Classroom& room);
    void Drop(const char* why);

    static void Housekeeping(ClassroomServer* self);
    void SweepLinks();
    void SendClassroomList(CClientSocket* link);
    void SendDelayedLists(Clock::time_point now);

    ServerConfig config_;
    Options options_;
    DWORD bindAddress_ = 0;  // network byte order
    std::unique_ptr<CListenSocket> listener_;
    std::unique_ptr<CUDPCastSocket> udp_;
    std::unique_ptr<ClassAnnouncer> announcer_;

    std::mutex lock_;
    std::map<DWORD, std::vector<std::pair<DWORD, DWORD>>> testResults_;  // under lock_
    std::map<DWORD, Member> members_;
    // The minutes a kicked member reported, by account (the member may leave before the kick).
    std::map<std::string, int> reportedKickMinutes_;
    std::map<CClientSocket*, DWORD> mainLinks_;
    std::map<CClientSocket*, DWORD> secondLinks_;
    // Video links: unregistered links tied to the member whose video frame came first on them.
    std::map<CClientSocket*, DWORD> videoLinks_;
    // Media links (screen data): links that never logged in and carry only relays of the
    // logged-in member they name, from that member's address.
    std::map<CClientSocket*, DWORD> mediaLinks_;
    std::map<DWORD, Classroom> classrooms_;
    std::map<CClientSocket*, PendingLink> pending_;
    // Classroom lists held back for a while after the login reply (classListDelayMs).
    std::map<CClientSocket*, Clock::time_point> delayedLists_;
    // Refused links, closed once their reply has left.
    std::map<CClientSocket*, Clock::time_point> closing_;
    std::set<DWORD> slowReaders_;
    // Uploaded files by id, kept in memory (bounded; see FileProtocol.h).
    struct StoredFile {
        DWORD owner = 0;
        DWORD classroom = 0;
        std::string name;
        bool byMulticast = false;
        bool complete = false;
        int mode = 0;
        std::vector<BYTE> data;
        std::vector<bool> have;  // per piece
    };
    std::map<DWORD, StoredFile> files_;
    std::unique_ptr<CourseWebServer> web_;
    DWORD nextFileId_ = 1;
    int maxQueuedFrames_ = 0;
    // Until then the sweeps hand freed memory back to the system.
    Clock::time_point trimUntil_;
    bool running_ = false;

    struct UdpJob {
        DWORD ip = 0;
        UINT port = 0;
        std::shared_ptr<const Bytes> message;
    };
    using Endpoint = std::pair<DWORD, UINT>;
    struct MediaQueue {
        std::deque<UdpJob> jobs;
        std::size_t bytes = 0;
        bool busy = false;  // a sender thread is sending its front job
    };
    std::mutex udpLock_;
    std::condition_variable udpWake_;
    std::deque<UdpJob> classJobs_;
    std::map<Endpoint, MediaQueue> mediaJobs_;
    Endpoint mediaCursor_{0, 0};  // the endpoint served last; the next one after it goes next
    bool udpStop_ = false;
    std::vector<std::thread> udpSenders_;

    std::mutex sweepLock_;
    std::condition_variable sweepWake_;
    bool sweepStop_ = false;
    std::thread sweeper_;
};
