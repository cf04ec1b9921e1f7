// qv-testserver: the loopback classroom server for tests and local trials.
//   qv-testserver [--port N] [--config FILE] [--heartbeat-ms N] [--packet-size N]
//                 [--bind ADDRESS] [--prelogin-ms N] [--max-prelogin N]
//                 [--send-queue-kb N] [--classlist-delay-ms N] [--http] [--verbose]
//                 [--announce GROUP:PORT] [--announce-ms N]
// --announce: the classrooms are announced on that multicast group (127.0.0.1 only) and each
// classroom's class traffic is multicast to its own group, for course players.
// --http: the classrooms' course folders (stored uploads) are served over HTTP.
// Prints "ready TCPPORT UDPPORT" (with --http: "ready TCPPORT UDPPORT HTTPPORT") once it
// accepts connections; ends on SIGTERM or SIGINT.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ClassroomServer.h"
#include "ServerConfig.h"

namespace {

constexpr int kMaxHeartbeatMs = 3600 * 1000;
constexpr int kMaxPreLoginMs = 3600 * 1000;
constexpr int kMaxPreLoginLinks = 1000000;
constexpr int kMaxSendQueueKb = 4 * 1024 * 1024;
// Buffers above this are mapped on their own and go back to the system when freed; without
// a fixed value the allocator raises it after the first such free.
constexpr int kMmapThresholdBytes = 128 * 1024;

bool ParseInt(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

// default.ini beside the program, else the one in the source tree.
std::string DefaultConfig() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "default.ini";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return std::string(QV_TESTSERVER_SOURCE_DIR) + "/default.ini";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qv-testserver [--port N] [--config FILE] [--heartbeat-ms N] "
                 "[--packet-size N] [--bind ADDRESS] [--prelogin-ms N] [--max-prelogin N] "
                 "[--send-queue-kb N] [--classlist-delay-ms N] [--http] [--verbose] "
                 "[--announce GROUP:PORT] [--announce-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ClassroomServer::Options options;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        int value = 0;
        if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--http") {
            options.http = true;
        } else if (!next) {
            return Usage();
        } else if (arg == "--port" && ParseInt(next, 0, 65535, &value)) {
            options.tcpPort = static_cast<UINT>(value);
            ++i;
        } else if (arg == "--heartbeat-ms" && ParseInt(next, 1, kMaxHeartbeatMs, &value)) {
            options.heartbeatMs = value;
            ++i;
        } else if (arg == "--packet-size" && ParseInt(next, 1, 65535, &value)) {
            options.packetSize = value;
            ++i;
        } else if (arg == "--prelogin-ms" && ParseInt(next, 1, kMaxPreLoginMs, &value)) {
            options.preLoginMs = value;
            ++i;
        } else if (arg == "--max-prelogin" && ParseInt(next, 0, kMaxPreLoginLinks, &value)) {
            options.maxPreLoginLinks = value;
            ++i;
        } else if (arg == "--send-queue-kb" && ParseInt(next, 1, kMaxSendQueueKb, &value)) {
            options.sendQueueKb = value;
            ++i;
        } else if (arg == "--classlist-delay-ms" && ParseInt(next, 0, kMaxHeartbeatMs, &value)) {
            options.classListDelayMs = value;
            ++i;
        } else if (arg == "--announce-ms" && ParseInt(next, 1, kMaxHeartbeatMs, &value)) {
            options.announceMs = value;
            ++i;
        } else if (arg == "--announce") {
            const std::string groupAndPort = next;
            const auto colon = groupAndPort.rfind(':');
            if (colon == std::string::npos ||
                !ParseInt(groupAndPort.c_str() + colon + 1, 1, 65535, &value))
                return Usage();
            options.announceGroup = groupAndPort.substr(0, colon);
            options.announcePort = static_cast<UINT>(value);
            ++i;
        } else if (arg == "--config") {
            configPath = next;
            ++i;
        } else if (arg == "--bind") {
            options.bindIp = next;
            ++i;
        } else {
            return Usage();
        }
    }
    if (configPath.empty()) configPath = DefaultConfig();

    ServerConfig config;
    std::string error;
    if (!config.Load(configPath, &error)) {
        std::fprintf(stderr, "qv-testserver: %s\n", error.c_str());
        return 1;
    }

    // Every thread started from here on inherits the blocked signals; main waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A peer that vanishes must not end the server through a write.
    signal(SIGPIPE, SIG_IGN);
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);

    ClassroomServer server(std::move(config), options);
    if (!server.Start(&error)) {
        std::fprintf(stderr, "qv-testserver: %s\n", error.c_str());
        return 1;
    }
    if (server.HttpPort() != 0)
        std::printf("ready %u %u %u\n", server.TcpPort(), server.UdpPort(), server.HttpPort());
    else
        std::printf("ready %u %u\n", server.TcpPort(), server.UdpPort());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
