// The player's live class receiver: the search socket on the search group and the class
// socket on the chosen class's group (both CMultiCastSocket, bound to the settings' BindIP,
// time-to-live 128), the list of announced classes with the announcement generation, and the
// hand-over of received peer messages as records: the same units the playback engine delivers
// (wParam = channel byte << 16 | track code, source id, data).
//
// Threads: the sockets' receive threads call in. Data messages of delivery class 0 or 1 are
// handed to the record handler at once on that thread; everything else (data of classes 2 and
// 3, and every announcement) is queued as an owned copy to the interface thread, at most
// kMaxQueuedPackets at a time (more are dropped). The list is guarded by the receiver's lock;
// the signals are emitted on the interface thread only.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "player/parts/LiveMessages.h"
#include "player/parts/PlayerSeams.h"

class CMultiCastSocket;

// What the receiver reads of the player's settings, asked for each time it is needed (a change
// takes effect with the next socket).
struct LiveSettings {
    std::string bindIp = "0.0.0.0";
    std::string searchGroup = "238.221.204.8";
    UINT searchPort = 13112;  // host order
    std::string userName;     // the admission test of closed classes
    DWORD hostId = 0;         // low 32 bits of this computer's host identifier
};

class CLiveClassReceiver : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTimeToLive = 128;
    static constexpr int kMaxQueuedPackets = 4096;

    using RecordHandler =
        std::function<void(DWORD wParam, DWORD sourceId, std::span<const BYTE> data)>;

    explicit CLiveClassReceiver(QObject* parent = nullptr);
    // Closes both sockets (their threads end) before anything else goes.
    ~CLiveClassReceiver() override;

    void SetSettingsSource(std::function<LiveSettings()> source);
    void SetRecordHandler(RecordHandler handler);
    // The seams above and whether they are filled.
    void ListSeams(PlayerSeams& out) const;
    // Messages are dropped while not ready (before the view's first update, from its end on).
    void SetReady(bool ready) { ready_.store(ready); }

    // Closes and creates the search socket on the search group; false when it cannot be made.
    bool StartSearch();
    bool IsSearching() const;
    // Closes the class socket and joins group:port (both network order). fromList remembers
    // them as the joined class, which a new generation without it leaves. The receiving flag
    // is set either way (a failed socket receives nothing).
    bool JoinClass(DWORD group, UINT port, bool fromList);
    // The same with a dotted address and a host-order port (the Login class dialog).
    bool JoinClass(const std::string& group, UINT hostPort);
    // Closes the class socket, forgets the joined class and clears the receiving flag.
    void LeaveClass();
    bool IsReceiving() const { return receiving_.load(); }
    DWORD JoinedGroup() const;
    UINT JoinedPort() const;

    std::vector<live::PLAYER_CLASS_ENTRY> Classes() const;
    int LastGeneration() const;

    // The receive callback's work (public for tests): one whole message.
    void OnMultiCastPacket(const BYTE* data, int length);
    // Waits until every queued packet has been handled (tests; interface thread).
    void DrainQueued();

  signals:
    // A class list offered classes, or a class information added one: the search dialog
    // closes and the class selection runs.
    void classAdded();
    // The list changed (the selection dialog refills itself).
    void classListChanged();
    // A new generation no longer lists the class being received: it was left (the view resets
    // its video windows and clears the whiteboard).
    void classLeft();
    // A class was joined (true) or left (false).
    void receivingChanged(bool receiving);

  private:
    static void Callback(BYTE* data, int length, void* context);
    void DecodePacket(const std::vector<BYTE>& message);
    void OnControlPacket(const live::LivePacket& packet);
    void OnDataPacket(const live::LivePacket& packet);
    void OnClassList(std::span<const BYTE> body);
    void OnClassInformation(BYTE generation, std::span<const BYTE> body);
    void AddEntry(const live::PLAYER_CLASS_ENTRY& entry);
    LiveSettings Settings() const;

    std::function<LiveSettings()> settings_;
    RecordHandler records_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> receiving_{false};
    std::atomic<int> queued_{0};

    mutable std::mutex lock_;  // the list, generation and joined class
    std::vector<live::PLAYER_CLASS_ENTRY> classes_;
    int generation_ = -1;
    DWORD joinedGroup_ = 0;
    UINT joinedPort_ = 0;

    std::unique_ptr<CMultiCastSocket> search_;
    std::unique_ptr<CMultiCastSocket> class_;
};
