// The harness of the benchmarks that run a class: bare transport members logged in to the
// loopback qv-testserver (see bench_server.h), real programs started beside this one with
// their output read, and the waits for a state, each bounded.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "bench_server.h"

class CConnectSocket;

namespace benchsrv {

// The monotonic clock in nanoseconds.
long long NowNs();
// The program named name in the folder of the running one.
std::filesystem::path Beside(const char* name);

// A member of a class over one loopback link, as a bare transport client: what arrives is
// handed to the handler on the link's receive thread (whole message: its first word, then
// for relays the target, the sender, the inner word and the body at 20), after the member
// list is noted.
class ClassMember {
  public:
    using Handler = std::function<void(const BYTE* data, int length)>;
    explicit ClassMember(Handler onMessage = {});
    ~ClassMember();
    ClassMember(const ClassMember&) = delete;
    ClassMember& operator=(const ClassMember&) = delete;

    bool Connect(UINT port);
    // Connects, logs in and enters the classroom, then waits for the member list.
    bool Enter(UINT port, const std::string& login, DWORD room, const std::string& password = "x",
               int waitMs = 10000);
    // Sends one message (several threads may send at once); the bytes it takes on the wire,
    // 0 when the link refused it.
    int Send(std::span<const BYTE> message);
    int Send(const Bytes& message) { return Send(std::span<const BYTE>(message)); }
    // Waits for the classroom's member list (bounded); true when it came.
    bool WaitMemberList(int waitMs = 10000);
    void Close();

  private:
    static void OnReceive(BYTE* data, int length, void* context);
    Handler onMessage_;
    std::unique_ptr<CConnectSocket> socket_;
    std::mutex sendLock_;
    std::atomic<bool> memberList_{false};
};

// The kind of a message from its first word (1 server command, 2 relay to one, 3 to a group)
// and a server command's number.
inline DWORD KindOf(const BYTE* data) {
    return (Get32(data) >> 16) & 0xF;
}
inline DWORD CommandOf(const BYTE* data) {
    return (Get32(data) >> 8) & 0xFF;
}

// A program started with its standard output on a pipe (standard error to /dev/null).
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string text;  // what it has printed so far
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }
    // Reads what is there, waiting at most ms.
    void Read(int ms);
    // Reads until text holds what (bounded); true when it does.
    bool WaitText(const std::string& what, int ms = 10000);
    // Asks it to end, kills it after 5 s.
    void Stop();
};
// Starts argv[0] with env added to this program's environment.
bool Spawn(Child* c, const std::vector<std::string>& argv,
           const std::vector<std::string>& env = {});

// The environment of a client program run headless for a benchmark: its own home, sound on
// ALSA's null device, the state printed on its output (the test driver's state line), and
// the driver's script (settings and steps, see client/app/TestDriver.h).
std::vector<std::string> ProgramEnv(const std::string& home, const std::string& script = "");
// The last complete state line of a program's output ("state: ..."), or empty.
std::string LastState(const std::string& text);

}  // namespace benchsrv
