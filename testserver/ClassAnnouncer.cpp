#include "ClassAnnouncer.h"

#include <arpa/inet.h>

#include <chrono>

#include "ServerProtocol.h"
#include "WireWriter.h"
#include "transport/CMultiCastSocket.h"

using namespace qvserver;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Time-to-live 0: the datagrams stay on this host.
constexpr int kHostOnlyTtl = 0;
constexpr int kNoReceive = 0;
constexpr int kAnnouncePrivateCells = 0;
constexpr int kRepeatOnce = 1;
constexpr int kAnnouncePacketize = 1;
constexpr DWORD kCmdClassList = 29;
constexpr DWORD kCmdClassInformation = 37;
constexpr DWORD kOpenClass = 1;

}  // namespace

ClassAnnouncer::ClassAnnouncer() = default;

ClassAnnouncer::~ClassAnnouncer() {
    Stop();
}

bool ClassAnnouncer::Start(const ServerConfig& config, const std::string& group, UINT port,
                           int intervalMs, std::string* error) {
    intervalMs_ = intervalMs > 0 ? intervalMs : kDefaultIntervalMs;
    entries_.clear();
    for (const ClassroomConfig& c : config.classrooms) {
        // A classroom without a group cannot be watched: not announced.
        if (c.multicastGroup == 0 || c.multicastPort == 0) continue;
        Entry e;
        e.id = c.id;
        e.name = c.name;
        const AccountConfig* teacher = config.FindAccount(c.teacherLogin);
        e.teacher = teacher ? teacher->displayName : c.teacherLogin;
        e.group = c.multicastGroup;
        e.port = c.multicastPort;
        entries_.push_back(e);
    }
    search_ = std::make_unique<CMultiCastSocket>();
    if (!search_->Create(nullptr, group.c_str(), htons(static_cast<uint16_t>(port)), kLoopback,
                         kHostOnlyTtl, kNoReceive, kAnnouncePrivateCells)) {
        *error = "cannot open the search group " + group + ":" + std::to_string(port);
        search_.reset();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(castLock_);
        for (const Entry& e : entries_) {
            auto cast = std::make_unique<CMultiCastSocket>();
            if (!cast->Create(nullptr, e.group, e.port, kLoopback, kHostOnlyTtl, kNoReceive,
                              kAnnouncePrivateCells)) {
                *error = "cannot open the group of classroom " + std::to_string(e.id);
                return false;
            }
            classCasts_[e.id] = std::move(cast);
        }
    }
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        stop_ = false;
    }
    thread_ = std::thread(&ClassAnnouncer::Run, this);
    return true;
}

void ClassAnnouncer::Stop() {
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (search_) search_->Close();
    std::lock_guard<std::mutex> guard(castLock_);
    for (auto& [id, cast] : classCasts_)
        cast->Close();
    classCasts_.clear();
}

bool ClassAnnouncer::IsClassTraffic(DWORD relayWord, DWORD innerWord) {
    if (WordKind(relayWord) != kKindRelayGroup || WordKind(innerWord) != kKindPeer) return false;
    switch (WordCommand(innerWord)) {
        case 0:   // chat line
        case 1:   // whiteboard record
        case 2:   // video frame
        case 3:   // voice packet
        case 5:   // screen frame
        case 6:   // web page change
        case 7:   // screen cursor
        case 28:  // screen annotation
            return true;
        default:
            return false;
    }
}

void ClassAnnouncer::Cast(DWORD classroomId, const BYTE* data, int length) {
    std::lock_guard<std::mutex> guard(castLock_);
    auto it = classCasts_.find(classroomId);
    if (it == classCasts_.end()) return;
    it->second->Send(0, data, length, kRepeatOnce, kAnnouncePacketize);
}

std::vector<BYTE> ClassAnnouncer::ClassList() const {
    WireWriter w;
    w.U32(MakeWord(kKindServer, kCmdClassList, 0)).U32(static_cast<DWORD>(entries_.size()));
    for (const Entry& e : entries_) {
        w.U32(e.id)
            .Text(e.name, kNameBytes)
            .Text(e.teacher, kNameBytes)
            .U8(0)
            .NetAddress(e.group)
            .NetPort(e.port);
    }
    return w.Take();
}

std::vector<std::vector<BYTE>> ClassAnnouncer::ClassInformation() const {
    std::vector<std::vector<BYTE>> out;
    for (const Entry& e : entries_) {
        WireWriter w;
        w.U32(MakeWord(kKindServer, kCmdClassInformation, kGeneration))
            .U32(e.id)
            .NetAddress(e.group)
            .U32(e.port)  // the network-order port as a 32-bit value
            .Text(e.name, kNameBytes)
            .Text(e.teacher, kNameBytes)
            .U32(kOpenClass)
            .U32(0);
        out.push_back(w.Take());
    }
    return out;
}

void ClassAnnouncer::Run() {
    const std::vector<BYTE> list = ClassList();
    const std::vector<std::vector<BYTE>> information = ClassInformation();
    std::unique_lock<std::mutex> lock(wakeLock_);
    while (!stop_) {
        lock.unlock();
        for (const auto& message : information)
            search_->Send(0, message.data(), static_cast<int>(message.size()), kRepeatOnce,
                          kAnnouncePacketize);
        search_->Send(0, list.data(), static_cast<int>(list.size()), kRepeatOnce,
                      kAnnouncePacketize);
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stop_; });
    }
}
