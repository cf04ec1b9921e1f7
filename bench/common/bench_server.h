// What the benchmarks share for talking to the loopback classroom server: little-endian message
// building, the raw login and enter-classroom messages, starting qv-testserver (the program
// beside the running one) with a config the caller writes, and percentile figures.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/BaseTypes.h"

namespace benchsrv {

using Bytes = std::vector<BYTE>;

void Put32(Bytes& b, DWORD v);
DWORD Get32(const BYTE* p);
// Text in a fixed-size field, cut or filled with zeros.
void PutText(Bytes& b, const std::string& text, size_t size);

// The login request a real client sends from loopback (login version 4).
Bytes LoginRequest(const std::string& login, const std::string& password = "x");
// A classroom command: the command number and its one value.
Bytes Command(DWORD command, DWORD value);
// Enter the classroom `room` (classroom command 3).
Bytes EnterCommand(DWORD room);

struct Server {
    pid_t pid = -1;
    UINT tcpPort = 0;
    UINT udpPort = 0;
    std::string dir;  // the server's temporary folder, holding server.ini
};

struct StartOptions {
    std::vector<std::string> extraArgs;  // after "--port 0 --config <file>"
    std::string dirPattern = "/tmp/qv-bench-XXXXXX";
    int waitMs = 5000;  // for the "ready <tcp> <udp>" line
};

// Writes `config` to server.ini in a new temporary folder, starts qv-testserver on free ports
// and reads its ports. On failure the caller still calls StopServer.
bool StartServer(Server* s, const std::string& config, const StartOptions& options = {});
// Ends the server and removes its folder.
void StopServer(Server* s);
// StartServer; when it fails, says "the server did not start" and ends what was started.
bool StartServerOrSay(Server* s, const std::string& config);

// The value at fraction p of the sorted values (rounded down); `empty` when there are none.
double Percentile(std::vector<double> v, double p, double empty = 0);
// The middle value (the upper one of an even count); 0 when there are none.
double Median(std::vector<double> v);

}  // namespace benchsrv
