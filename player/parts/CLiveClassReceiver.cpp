#include "player/parts/CLiveClassReceiver.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <thread>

#include "transport/CMultiCastSocket.h"

namespace {

constexpr int kReceive = 1;
constexpr int kPooledBuffers = 1;

// The callback of both sockets is a plain function: it finds the receiver here. The lock is
// held while a message is handled, so a receiver that unregisters itself is no longer used
// once Unregister returns.
std::mutex g_receiverLock;
CLiveClassReceiver* g_receiver = nullptr;

}  // namespace

CLiveClassReceiver::CLiveClassReceiver(QObject* parent) : QObject(parent) {
    std::lock_guard<std::mutex> guard(g_receiverLock);
    g_receiver = this;
}

CLiveClassReceiver::~CLiveClassReceiver() {
    ready_.store(false);
    {
        std::lock_guard<std::mutex> guard(g_receiverLock);
        if (g_receiver == this) g_receiver = nullptr;
    }
    // Outside the lock: a receive thread may be waiting for it, and closing joins it.
    if (search_) search_->Close();
    if (class_) class_->Close();
}

void CLiveClassReceiver::ListSeams(PlayerSeams& out) const {
    AddSeam(out, "CLiveClassReceiver", "settings_", settings_);
    AddSeam(out, "CLiveClassReceiver", "records_", records_);
}

void CLiveClassReceiver::SetSettingsSource(std::function<LiveSettings()> source) {
    settings_ = std::move(source);
}

void CLiveClassReceiver::SetRecordHandler(RecordHandler handler) {
    std::lock_guard<std::mutex> guard(g_receiverLock);
    records_ = std::move(handler);
}

LiveSettings CLiveClassReceiver::Settings() const {
    return settings_ ? settings_() : LiveSettings{};
}

bool CLiveClassReceiver::StartSearch() {
    const LiveSettings s = Settings();
    if (search_) search_->Close();
    search_ = std::make_unique<CMultiCastSocket>();
    if (!search_->Create(&CLiveClassReceiver::Callback, s.searchGroup.c_str(),
                         htons(static_cast<uint16_t>(s.searchPort)), s.bindIp.c_str(), kTimeToLive,
                         kReceive, kPooledBuffers)) {
        search_.reset();
        return false;
    }
    return true;
}

bool CLiveClassReceiver::IsSearching() const {
    return search_ != nullptr;
}

bool CLiveClassReceiver::JoinClass(DWORD group, UINT port, bool fromList) {
    const LiveSettings s = Settings();
    if (class_) class_->Close();
    class_ = std::make_unique<CMultiCastSocket>();
    const bool ok = class_->Create(&CLiveClassReceiver::Callback, group, port, s.bindIp.c_str(),
                                   kTimeToLive, kReceive, kPooledBuffers);
    if (fromList) {
        std::lock_guard<std::mutex> guard(lock_);
        joinedGroup_ = group;
        joinedPort_ = port;
    }
    receiving_.store(true);
    emit receivingChanged(true);
    return ok;
}

bool CLiveClassReceiver::JoinClass(const std::string& group, UINT hostPort) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, group.c_str(), &parsed) != 1 || hostPort == 0 || hostPort > 65535) {
        // Nothing to join; the player simply receives nothing, as with a failed socket.
        if (class_) class_->Close();
        receiving_.store(true);
        emit receivingChanged(true);
        return false;
    }
    return JoinClass(parsed.s_addr, htons(static_cast<uint16_t>(hostPort)), false);
}

void CLiveClassReceiver::LeaveClass() {
    if (class_) class_->Close();
    {
        std::lock_guard<std::mutex> guard(lock_);
        joinedGroup_ = 0;
        joinedPort_ = 0;
    }
    receiving_.store(false);
    emit receivingChanged(false);
}

DWORD CLiveClassReceiver::JoinedGroup() const {
    std::lock_guard<std::mutex> guard(lock_);
    return joinedGroup_;
}

UINT CLiveClassReceiver::JoinedPort() const {
    std::lock_guard<std::mutex> guard(lock_);
    return joinedPort_;
}

std::vector<live::PLAYER_CLASS_ENTRY> CLiveClassReceiver::Classes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return classes_;
}

int CLiveClassReceiver::LastGeneration() const {
    std::lock_guard<std::mutex> guard(lock_);
    return generation_;
}

void CLiveClassReceiver::Callback(BYTE* data, int length, void* /*sender*/) {
    std::lock_guard<std::mutex> guard(g_receiverLock);
    if (g_receiver) g_receiver->OnMultiCastPacket(data, length);
}

void CLiveClassReceiver::OnMultiCastPacket(const BYTE* data, int length) {
    if (!ready_.load() || !data || length < static_cast<int>(kHeaderWordSize)) return;
    const std::span<const BYTE> message(data, static_cast<std::size_t>(length));
    const std::optional<live::LivePacket> packet = live::ClassifyLivePacket(message);
    if (!packet) return;
    // The media streams (video, voice, screen frames of the senders) are handled on this
    // thread; announcements and the rest go to the interface thread, which drives the dialogs.
    if (packet->OnReceiveThread()) {
        OnDataPacket(*packet);
        return;
    }
    if (queued_.fetch_add(1) >= kMaxQueuedPackets) {
        queued_.fetch_sub(1);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, copy = std::vector<BYTE>(message.begin(), message.end())] {
            queued_.fetch_sub(1);
            DecodePacket(copy);
        },
        Qt::QueuedConnection);
}

void CLiveClassReceiver::DecodePacket(const std::vector<BYTE>& message) {
    if (!ready_.load()) return;
    const std::optional<live::LivePacket> packet = live::ClassifyLivePacket(message);
    if (!packet) return;
    if (packet->kind == live::LivePacket::Kind::kControl)
        OnControlPacket(*packet);
    else
        OnDataPacket(*packet);
}

void CLiveClassReceiver::OnDataPacket(const live::LivePacket& packet) {
    if (records_) records_(packet.RecordParam(), packet.sourceId, packet.data);
}

void CLiveClassReceiver::OnControlPacket(const live::LivePacket& packet) {
    switch (packet.Command()) {
        case live::kCmdClassList:
            OnClassList(packet.body);
            break;
        case live::kCmdClassInformation:
            OnClassInformation(packet.SubCode(), packet.body);
            break;
        default:
            break;
    }
}

void CLiveClassReceiver::OnClassList(std::span<const BYTE> body) {
    const std::vector<live::PLAYER_CLASS_ENTRY> entries = live::ParseClassList(body);
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const live::PLAYER_CLASS_ENTRY& e : entries) {
            bool listed = false;
            for (live::PLAYER_CLASS_ENTRY& have : classes_) {
                if (have.classId == e.classId) {
                    have.flag = e.flag;
                    listed = true;
                    break;
                }
            }
            if (!listed && classes_.size() < live::kMaxClasses) classes_.push_back(e);
        }
    }
    emit classListChanged();
    // A class list offers its classes even when all were listed already.
    if (!entries.empty()) emit classAdded();
}

void CLiveClassReceiver::OnClassInformation(BYTE generation, std::span<const BYTE> body) {
    bool left = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (generation != generation_) {
            generation_ = generation;
            // A class joined from the list that the ending generation no longer lists is
            // over. A class joined by its typed address is not in any list and stays.
            if (receiving_.load() && joinedGroup_ != 0) {
                bool listed = false;
                for (const live::PLAYER_CLASS_ENTRY& e : classes_)
                    listed =
                        listed || (e.groupAddress == joinedGroup_ && e.groupPort == joinedPort_);
                left = !listed;
            }
            classes_.clear();
        }
    }
    if (left) {
        LeaveClass();
        emit classLeft();
    }
    const std::optional<live::ClassInformation> info = live::ParseClassInformation(body);
    if (!info) {
        emit classListChanged();
        return;
    }
    const LiveSettings s = Settings();
    if (!live::Admits(*info, s.hostId, s.userName)) {
        emit classListChanged();
        return;
    }
    AddEntry(info->entry);
}

void CLiveClassReceiver::AddEntry(const live::PLAYER_CLASS_ENTRY& entry) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const live::PLAYER_CLASS_ENTRY& have : classes_)
            if (have.classId == entry.classId) return;
        if (classes_.size() >= live::kMaxClasses) return;
        classes_.push_back(entry);
    }
    emit classListChanged();
    emit classAdded();
}

void CLiveClassReceiver::DrainQueued() {
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(10);
    while (queued_.load() > 0 && steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}
