#include "server_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "transport/CConnectSocket.h"
#include "transport/CUDPCastSocket.h"

namespace srvtest {

namespace {
constexpr int kStopWaitMs = 5000;
constexpr int kPollStepMs = 20;
constexpr int kMaxUdpInboxes = 8;
}  // namespace

std::string TestConfig(const std::string& serverSection) {
    // Test data only: these passwords exist for the tests.
    // The first of duplicate keys counts: the caller's settings go first.
    return "[Server]\n" + serverSection +
           "\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nText=second\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=-5\nCourse=lessons\n"
           "Notice=Hello class\nClassParams=params-text\n"
           "[Classroom2]\nId=2\nName=Room Two\nTeacher=nobody\nCapacity=5\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
           "[AccountA]\nLogin=assistant\nPassword=apw\nName=Assistant A\nId=2\nRole=3\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n"
           "[AccountS3]\nLogin=s3\nPassword=p3\nName=Student Three\nId=13\nRole=2\n"
           "[AccountOff]\nLogin=off\nPassword=po\nId=20\nDisabled=1\n"
           "[AccountHost]\nLogin=pinned\nPassword=ph\nId=21\nHostId=0x12345678\n"
           "[AccountUdp]\nLogin=udp\nPassword=pu\nId=22\nReceiveProtocol=1\n";
}

DWORD Loopback() {
    return htonl(INADDR_LOOPBACK);
}

DWORD Word(DWORD kind, DWORD command, DWORD subCode, DWORD cls) {
    return (1u << 24) | (cls << 20) | (kind << 16) | (command << 8) | subCode;
}

void Put32(Bytes& b, DWORD v) {
    for (int s = 0; s < 32; s += 8)
        b.push_back(static_cast<BYTE>(v >> s));
}

Bytes SinglePacket(const Bytes& message) {
    Bytes b;
    Put32(b, 0x000055AD);
    b.push_back(0x30);
    Put32(b, 0);
    b.insert(b.end(), message.begin(), message.end());
    return b;
}

void Put16(Bytes& b, WORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

void PutText(Bytes& b, const std::string& text, size_t size) {
    for (size_t k = 0; k < size; ++k)
        b.push_back(k < text.size() ? text[k] : 0);
}

DWORD Get32(const Bytes& b, size_t o) {
    if (o + 4 > b.size()) return 0xDEADBEEF;
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<DWORD>(b[o + 3]) << 24);
}

WORD Get16(const Bytes& b, size_t o) {
    if (o + 2 > b.size()) return 0xBEEF;
    return static_cast<WORD>(b[o] | (b[o + 1] << 8));
}

std::string GetText(const Bytes& b, size_t o, size_t size) {
    std::string s;
    for (size_t k = 0; k < size && o + k < b.size() && b[o + k]; ++k)
        s += static_cast<char>(b[o + k]);
    return s;
}

DWORD CommandOf(const Bytes& m) {
    return m.size() < 4 ? 0xFFFFFFFF : (Get32(m, 0) >> 8) & 0xFF;
}

DWORD KindOf(const Bytes& m) {
    return m.size() < 4 ? 0xFFFFFFFF : (Get32(m, 0) >> 16) & 0xF;
}

DWORD SubCodeOf(const Bytes& m) {
    return m.size() < 4 ? 0xFFFFFFFF : Get32(m, 0) & 0xFF;
}

Bytes LoginRequest(const LoginFields& f) {
    Bytes b;
    Put32(b, f.hostProgram ? 0x01212600 : 0x01210000);
    PutText(b, f.login, 32);
    PutText(b, f.password, 32);
    b.push_back(2);  // network speed
    b.push_back(static_cast<BYTE>(f.receiveProtocol & 0xF));
    DWORD local = Loopback();
    b.insert(b.end(), reinterpret_cast<BYTE*>(&local), reinterpret_cast<BYTE*>(&local) + 4);
    WORD port = static_cast<WORD>(f.localPortNet);
    b.insert(b.end(), reinterpret_cast<BYTE*>(&port), reinterpret_cast<BYTE*>(&port) + 2);
    b.push_back(f.versionByte);
    Put32(b, f.hostId);
    b.push_back(f.sendProtocol);
    if (f.hostProgram) PutText(b, f.hostField, 32);
    return b;
}

Bytes Command(DWORD command, std::initializer_list<DWORD> values, DWORD subCode) {
    Bytes b;
    Put32(b, Word(1, command, subCode));
    for (DWORD v : values)
        Put32(b, v);
    return b;
}

Bytes Relay(DWORD kind, DWORD target, DWORD sender, DWORD innerWord, DWORD senderAgain,
            const Bytes& payload) {
    Bytes b;
    Put32(b, kind == 2 ? 0x01220000 : 0x01230000);
    Put32(b, target);
    Put32(b, sender);
    Put32(b, innerWord);
    Put32(b, senderAgain);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// ---- ServerProcess ----

std::string ServerProcess::Binary() {
    if (const char* env = std::getenv("QV_TESTSERVER"); env && *env) return env;
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "qv-testserver")
        .string();
}

std::filesystem::path ClientBinary() {
    return std::filesystem::path(ServerProcess::Binary()).parent_path() / "Quorvel";
}

ServerProcess::~ServerProcess() {
    Stop();
}

std::string RandomGroup() {
    std::random_device rd;
    return "239.255." + std::to_string(rd() % 256) + "." + std::to_string(1 + rd() % 254);
}

UINT RandomPort() {
    std::random_device rd;
    return 20000 + rd() % 30000;
}

UINT UnusedUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    UINT port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

std::string ServerProcess::OwnMulticast(const std::string& config) {
    // Every classroom that names the shared test group gets a group and port of this server's
    // own: programs of tests running side by side never hear each other's class traffic (a
    // socket bound to a port hears every group joined on it, hence the port too). The group
    // follows from the port, which no other socket held when it was chosen.
    std::istringstream in(config);
    std::string out;
    std::string line;
    UINT port = 0;
    // Built by appending: GCC 12 warns wrongly (-Warray-bounds) on the concatenated form.
    std::string sharedGroupLine = "MulticastGroup=";
    sharedGroupLine.append(kSharedTestGroup, std::char_traits<char>::length(kSharedTestGroup));
    std::string sharedPortLine = "MulticastPort=";
    sharedPortLine.append(std::to_string(kSharedTestPort));
    while (std::getline(in, line)) {
        if (line.rfind("[", 0) == 0) port = 0;
        const bool group = line == sharedGroupLine;
        const bool groupPort = line == sharedPortLine;
        if ((group || groupPort) && port == 0) {
            port = UnusedUdpPort();
            if (port == 0) port = kSharedTestPort;
            if (classPort_ == 0) classPort_ = port;
        }
        if (group) {
            const std::string address =
                "239.255." + std::to_string(port >> 8) + "." + std::to_string(port & 0xFF);
            line = "MulticastGroup=";
            line.append(address);
            // The first classroom's group, only where its group line was the shared one (a
            // config that names a group of its own keeps it, and it is not this).
            if (port == classPort_ && classGroup_.empty()) classGroup_ = address;
        } else if (groupPort) {
            line = "MulticastPort=";
            line.append(std::to_string(port));
        }
        out += line + "\n";
    }
    return out;
}

bool ServerProcess::Start(const std::string& config, const std::vector<std::string>& extraArgs) {
    char pattern[] = "/tmp/qv-tsrv-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir_ = pattern;
    const std::string configPath = dir_ + "/server.ini";
    classGroup_.clear();
    classPort_ = 0;
    std::ofstream(configPath) << OwnMulticast(config);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {Binary(), "--port", "0", "--config", configPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int log = -1;
    if (captureLog_)
        log = ::open((dir_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (log >= 0) dup2(log, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (log >= 0) close(log);
    if (pid_ < 0) {
        close(out[0]);
        return false;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, kPollStepMs * 10) <= 0) continue;
        char buf[128];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    unsigned tcp = 0, udp = 0, http = 0;
    if (std::sscanf(line.c_str(), "ready %u %u %u", &tcp, &udp, &http) < 2 || tcp == 0 || udp == 0)
        return false;
    tcpPort_ = tcp;
    udpPort_ = udp;
    httpPort_ = http;
    return true;
}

std::string ServerProcess::Log() const {
    std::ifstream in(dir_ + "/server.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ServerProcess::Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

void ServerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < kStopWaitMs && !ended; waited += kPollStepMs) {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

// ---- Inbox ----

void Inbox::Push(const BYTE* data, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    items_.emplace_back(data, data + length);
    arrived_.notify_all();
}

bool Inbox::Take(const std::function<bool(const Bytes&)>& pred, Bytes* out, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (pred(*it)) {
                if (out) *out = std::move(*it);
                items_.erase(it);
                return true;
            }
        if (arrived_.wait_until(guard, deadline) == std::cv_status::timeout) {
            for (auto it = items_.begin(); it != items_.end(); ++it)
                if (pred(*it)) {
                    if (out) *out = std::move(*it);
                    items_.erase(it);
                    return true;
                }
            return false;
        }
    }
}

int Inbox::CountAfter(const std::function<bool(const Bytes&)>& pred, int quietMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& m : items_)
        n += pred(m) ? 1 : 0;
    return n;
}

int Inbox::CountBefore(const std::function<bool(const Bytes&)>& counted,
                       const std::function<bool(const Bytes&)>& marker, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto scan = [&] {
        int n = 0;
        for (const auto& m : items_) {
            if (marker(m)) return n;
            n += counted(m) ? 1 : 0;
        }
        return -1;
    };
    int n = scan();
    while (n < 0 && arrived_.wait_until(guard, deadline) == std::cv_status::no_timeout)
        n = scan();
    return n < 0 ? scan() : n;
}

void Inbox::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    items_.clear();
}

std::function<bool(const Bytes&)> IsServer(DWORD command) {
    return [command](const Bytes& m) { return KindOf(m) == 1 && CommandOf(m) == command; };
}

// ---- Member ----

Member::Member() : socket_(std::make_unique<CConnectSocket>()) {
    socket_->SetUserData(this);
}

Member::~Member() {
    Release();
    socket_->Close();
}

void Member::Hold() {
    std::lock_guard<std::mutex> guard(holdLock_);
    held_ = true;
}

void Member::Release() {
    {
        std::lock_guard<std::mutex> guard(holdLock_);
        held_ = false;
    }
    released_.notify_all();
}

void Member::WhileHeld() {
    std::unique_lock<std::mutex> guard(holdLock_);
    released_.wait_for(guard, std::chrono::milliseconds(kWaitMs), [this] { return !held_; });
}

void Member::OnReceive(BYTE* data, int length, void* context) {
    auto* socket = static_cast<CConnectSocket*>(context);
    if (!socket || !data) return;
    auto* member = static_cast<Member*>(socket->GetUserData());
    member->WhileHeld();
    member->inbox_.Push(data, length);
}

bool Member::Connect(UINT tcpPortHost) {
    return socket_->Create(&Member::OnReceive, Loopback(),
                           htons(static_cast<uint16_t>(tcpPortHost)), 0, 0, 0, "", "", 0) != 0;
}

bool Member::Send(const Bytes& message) {
    return socket_->Send(message.data(), static_cast<int>(message.size()), 1, 0, 1) > 0;
}

bool Member::SendWhole(const Bytes& message) {
    const Bytes packet = SinglePacket(message);
    return socket_->Send(packet.data(), static_cast<int>(packet.size()), 0, 0, 1) > 0;
}

int Member::Login(const LoginFields& f) {
    if (!Send(LoginRequest(f))) return -1;
    if (!inbox_.Take(IsServer(1), &loginReply, kWaitMs)) return -1;
    const int status = static_cast<int>(SubCodeOf(loginReply));
    if (status == 0 && !inbox_.Take(IsServer(11), &classroomList, kWaitMs)) return -1;
    return status;
}

bool Member::Enter(DWORD classroomId) {
    return Send(Command(3, {classroomId})) && inbox_.Take(IsServer(4), &enterReply, kWaitMs) &&
           inbox_.Take(IsServer(13), &memberList, kWaitMs);
}

bool Member::Sync() {
    return Send(Command(17, {Get32(loginReply, 7)})) && inbox_.Take(IsServer(18), nullptr, kWaitMs);
}

Inbox& UdpInbox(int n) {
    static Inbox inboxes[kMaxUdpInboxes];
    return inboxes[n % kMaxUdpInboxes];
}

bool OpenUdp(CUDPCastSocket& socket, RECEIVE_CALLBACK cb) {
    socket.SetBindIP("127.0.0.1");
    return socket.Create(cb, nullptr, 0, nullptr, CUDPSocket::kModeDirect, "", 0, "", "", 1) != 0;
}

}  // namespace srvtest
