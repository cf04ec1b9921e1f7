// The world the main frame's tests build: a private home for the settings, the client core
// around a fresh application data object, the frame with the part a test adds before it is
// created, and loopback peers that stand for the server on the hub's links.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClientContext.h"
#include "app/FrameVoicePart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/BaseTypes.h"
#include "config/CSysParam.h"
#include "courseware/BrowserControl.h"
#include "media/SoundDevice.h"
#include "protocol/UserRecord.h"
#include "server_messages_fixture.h"
#include "tcp_peer_fixture.h"
#include "temp_dir_fixture.h"

class CConnectSocket;

namespace frametest {

using Bytes = std::vector<BYTE>;

// The classroom most frame tests use: a teacher and two students.
constexpr DWORD kTeacherId = 1;
constexpr DWORD kStudentId = 11;
constexpr DWORD kOtherStudentId = 12;
constexpr DWORD kAssistantId = 2;
// Tests whose member in focus is the second student account, beside the third one.
constexpr DWORD kSecondStudentId = 12;
constexpr DWORD kThirdStudentId = 13;
// How long a test waits for what should come.
constexpr int kWaitMs = 5000;
// How long "nothing more comes" is watched.
constexpr int kQuietMs = 400;
// The voice coder id whose blocks travel as plain PCM: no coder library involved.
constexpr int kCopyCodec = 4;

// A 2x2 screen frame, all pixels of that red, as the screen broadcast sends it.
Bytes SmallFrame(BYTE red);

// A sound output that opens and takes nothing: what is queued stays queued.
class StuckOutput : public ISoundOutput {
  public:
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t*, int) override { return 0; }
    void Close() override { open_ = false; }

  private:
    bool open_ = false;
};

// Voice devices with stuck outputs, no capture, the default coders and that mixer (none
// when empty).
VoiceDevices FakeDevices(MixerFactory mixer = {});

// A voice packet body: codec, count, block size, then count blocks of the given sample.
Bytes VoiceBody(int count, std::int16_t sample = 4000, int codec = kCopyCodec);

// A member record with that id, role and flags, everything else zero.
USER_RECORD Member(DWORD id, DWORD role, DWORD flags = 0);
// Adds that record to the classroom's member list; returns what was added.
USER_RECORD AddMember(DWORD id, DWORD role, DWORD flags = 0);
// Adds the member shown as "member<id>", a teacher for kTeacherId and a student otherwise.
void AddNamedMember(DWORD id, DWORD flags);

// A browser that does nothing and is at no address.
class NullBrowser : public BrowserControl {
  public:
    QWidget* Widget() override { return nullptr; }
    void SetEvents(Events) override {}
    void Stop() override {}
    void Navigate(const QString&, const QString&) override {}
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    QString LocationUrl() const override { return {}; }
};

// A peer command as the link hands it to the dispatcher; an empty body comes without bytes.
PeerCommand MakePeerCommand(BYTE command, BYTE subCode, DWORD sender, const Bytes& body);

// The little-endian word at an offset; the caller checks the length.
DWORD U32At(const Bytes& b, std::size_t at);
// A relayed peer command as the server reads it: relay word, target, sender, inner word,
// the sender again, then the body.
Bytes Relay(DWORD relayWord, DWORD target, DWORD me, DWORD inner, const Bytes& body);
// The request to set or clear one flag of one member.
Bytes FlagRequest(DWORD bit, BYTE set, DWORD id);

// A loopback peer standing for the server on one link of the hub.
class LoopbackServer {
  public:
    // The packet header in front of every message.
    static constexpr std::size_t kHeaderBytes = 9;

    // Connects the link to this peer and takes the connection; false when the link could not
    // be made.
    bool Connect(CConnectSocket& link);
    // The next frame's payload as read, packet header included.
    std::optional<Bytes> NextFrame(int timeoutMs);
    // The next message without its packet header: nothing on time-out or a shorter frame.
    std::optional<Bytes> NextMessage(int timeoutMs);

  private:
    testpeer::LoopbackListener listener_;
    testpeer::RawConnection peer_;
};

struct Recorded {
    DWORD tag;
    Bytes body;
};

// The frame's world. The settings go to a private home; the application data object is
// fresh, with the program's data folder and the "Normal" skin; the screen is 1024 x 768 with
// a 30-pixel panel. A test sets the member and the classroom, connects the links it needs,
// then makes the frame with its part and creates it.
struct World {
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The member in focus: his record in the settings and the hub's session.
    void SetMe(DWORD id, DWORD role, DWORD flags = kUserFlagLoggedIn | kUserFlagInClassroom);
    // After the frame is created: waits for the classroom selection it opens shortly after,
    // puts it away and rebuilds the member list, so that it does not come in a test's middle.
    void PutAwayClassroomSelection();

    // The hub's links connected to loopback servers (mainServer, secondServer).
    bool ConnectMainLink();
    bool ConnectSecondLink();

    // The frame, not yet created.
    void NewFrame();
    // A part made from the frame and args, added before the frame is created.
    template <class P, class... Args>
    P* AddPart(Args&&... args) {
        auto owned = std::make_unique<P>(*frame, std::forward<Args>(args)...);
        P* part = owned.get();
        frame->AddPart(std::move(owned));
        return part;
    }
    // The frame with that part, not yet created.
    template <class P, class... Args>
    P* MakeFrame(Args&&... args) {
        NewFrame();
        return AddPart<P>(std::forward<Args>(args)...);
    }
    // The course recorder's seams: recording while `recording`, records kept in `records`.
    void HookRecorder();
    std::vector<Recorded> Records();

    // As relayed by the server (sender 0: replayed here).
    bool Dispatch(BYTE command, BYTE subCode, DWORD sender, const Bytes& body = {});

    testfs::TempDir home;
    testfs::ScopedEnv config{"XDG_CONFIG_HOME", home.Path().string()};
    testfs::ScopedEnv data{"XDG_DATA_HOME", (home.Path() / "data").string()};
    srvmsgtest::ClientWorld world;
    ClientContext context{SysParam(), world.hub, world.handler};
    std::optional<LoopbackServer> mainServer;
    std::optional<LoopbackServer> secondServer;
    FrameScreen screen{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738)};
    std::atomic<bool> recording{false};
    std::mutex recordLock;
    std::vector<Recorded> records;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace frametest
