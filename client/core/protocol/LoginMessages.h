// The login request the client sends, the login reply it reads, and the result codes the
// connecting dialog shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

struct LoginRequestFields {
    std::string loginName;
    std::string password;
    BYTE networkSpeed = 0;     // index of the network-speed preset
    BYTE connectionType = 0;   // 0 direct, 1 gateway, 2 SOCKS5 proxy
    BYTE receiveProtocol = 0;  // 0 TCP, 1 UDP, 2 multicast
    BYTE sendProtocol = 0;     // 0 TCP, 1 UDP
    DWORD localIp = 0;         // network byte order
    WORD localUdpPort = 0;     // network byte order
    DWORD hostId = 0;          // low 32 bits of the adapter address
    // Only when a host program started the client: the host field of the command line.
    std::optional<std::string> hostField;
};

// Login name and password each hold at most this many bytes (the field keeps a terminator).
constexpr std::size_t kLoginTextLimit = 31;

// The whole message, header word included: 82 bytes, or 114 with the host field. It holds the
// password: wipe it (WipeBytes) once it is sent.
std::vector<BYTE> BuildLoginRequest(const LoginRequestFields& fields);
void WipeBytes(std::vector<BYTE>& bytes);
void WipeString(std::string& text);

struct LoginReply {
    BYTE status = 0;
    // Status 0 only:
    WORD serverUdpPort = 0;  // network byte order
    BYTE role = 0;           // 1 teacher, 2 student, 3 assistant
    DWORD memberId = 0;
    std::string displayName;
    DWORD myIp = 0;          // network byte order, as the server sees it
    WORD screenUdpPort = 0;  // network byte order
    DWORD heartbeatMs = 0;
    WORD packetSize = 0;
    WORD latestVersion = 0;
    bool updateCompulsory = false;
    std::optional<BYTE> receiveProtocol;  // raw; taken only when below 3
    std::optional<BYTE> sendProtocol;     // raw; taken only when below 3
    std::optional<DWORD> hostClassroom;   // started by a host program
};

// Reads a login reply (word and the body after it). Nothing when the word is not a login reply
// or a status-0 body is too short for its fields.
std::optional<LoginReply> ParseLoginReply(DWORD word, const BYTE* body, int length,
                                          bool hostStarted);

// Result codes of a connect attempt.
enum LoginResult : int {
    kResultLoggedIn = 0,
    kResultCannotConnect = 1,
    kResultAlreadyLoggedIn = 2,
    kResultBadPassword = 3,
    kResultTimeOut = 4,
    kResultBadVersion = 5,
    kResultNoSuchUser = 6,
    kResultBadHostId = 7,
    kResultUserLimit = 8,
    kResultDisabled = 9,
    kResultRefused = 10,  // a status the client does not know
};

// The result for a login status; a status the client does not know is a refusal.
int LoginResultForStatus(BYTE status);
// The English text of a result (the translation key), empty for success.
const char* LoginResultText(int result);
