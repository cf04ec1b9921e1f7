#include "protocol/LoginMessages.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "protocol/ServerCommands.h"

namespace {

constexpr std::size_t kTextField = 32;
constexpr std::size_t kHostField = 32;
constexpr BYTE kRequestMarker = 4;
constexpr std::size_t kReplyOptionalBytes = 2;

std::string Limited(const std::string& text) {
    return text.substr(0, Utf8PrefixLength(text, kLoginTextLimit));
}

}  // namespace

std::vector<BYTE> BuildLoginRequest(const LoginRequestFields& f) {
    ByteWriter out;
    out.WriteU32(f.hostField ? server_cmd::kWordHostLogin : server_cmd::kWordLogin);
    std::string name = Limited(f.loginName);
    std::string password = Limited(f.password);
    out.WriteFixedText(name, kTextField);
    out.WriteFixedText(password, kTextField);
    WipeString(password);
    out.WriteU8(f.networkSpeed);
    out.WriteU8(static_cast<BYTE>(((f.connectionType & 0x0F) << 4) | (f.receiveProtocol & 0x0F)));
    out.WriteNetU32(f.localIp);
    out.WriteNetU16(f.localUdpPort);
    out.WriteU8(kRequestMarker);
    out.WriteU32(f.hostId);
    out.WriteU8(f.sendProtocol);
    if (f.hostField) out.WriteFixedText(*f.hostField, kHostField);
    return out.Take();
}

void WipeBytes(std::vector<BYTE>& bytes) {
    volatile BYTE* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

void WipeString(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

std::optional<LoginReply> ParseLoginReply(DWORD word, const BYTE* body, int length,
                                          bool hostStarted) {
    if (WordKind(word) != kKindServerCommand || WordCommand(word) != server_cmd::kLoginReply)
        return std::nullopt;
    LoginReply reply;
    reply.status = WordSubCode(word);
    if (reply.status != server_cmd::kLoginOk) return reply;
    if (!body || length < static_cast<int>(server_cmd::kLoginReplyBaseSize)) return std::nullopt;
    ByteReader in(body, static_cast<std::size_t>(length));
    reply.serverUdpPort = in.ReadNetU16();
    reply.role = in.ReadU8();
    reply.memberId = in.ReadU32();
    reply.displayName = in.ReadFixedText(kTextField);
    reply.myIp = in.ReadNetU32();
    reply.screenUdpPort = in.ReadNetU16();
    reply.heartbeatMs = in.ReadU32();
    reply.packetSize = in.ReadU16();
    reply.latestVersion = in.ReadU16();
    reply.updateCompulsory = in.ReadU8() == 1;
    // The optional protocol bytes come before a host program's classroom; with that classroom
    // the body is 58 bytes without them and 60 with them.
    const std::size_t hostBytes = hostStarted ? 4 : 0;
    if (in.Remaining() >= kReplyOptionalBytes + hostBytes) {
        reply.receiveProtocol = in.ReadU8();
        reply.sendProtocol = in.ReadU8();
    }
    if (hostStarted) {
        if (in.Remaining() < 4) return std::nullopt;
        reply.hostClassroom = in.ReadU32();
    }
    if (!in.Ok()) return std::nullopt;
    return reply;
}

int LoginResultForStatus(BYTE status) {
    switch (status) {
        case server_cmd::kLoginOk:
            return kResultLoggedIn;
        case server_cmd::kLoginBadPassword:
            return kResultBadPassword;
        case server_cmd::kLoginAlreadyLoggedIn:
            return kResultAlreadyLoggedIn;
        case server_cmd::kLoginBadVersion:
            return kResultBadVersion;
        case server_cmd::kLoginNoSuchUser:
            return kResultNoSuchUser;
        case server_cmd::kLoginBadHostId:
            return kResultBadHostId;
        case server_cmd::kLoginUserLimit:
            return kResultUserLimit;
        case server_cmd::kLoginDisabled:
            return kResultDisabled;
        default:
            return kResultRefused;
    }
}

const char* LoginResultText(int result) {
    switch (result) {
        case kResultLoggedIn:
            return "";
        case kResultCannotConnect:
            return "Can not connect the server!";
        case kResultAlreadyLoggedIn:
            return "The user has logined!";
        case kResultTimeOut:
            return "Time out to connect the server!";
        case kResultBadVersion:
            return "The version you used is not accord with the server!";
        case kResultNoSuchUser:
            return "The user not exist!";
        case kResultBadHostId:
            return "The user hardwave ID error!";
        case kResultUserLimit:
            return "The user number has reached the server limited!";
        case kResultDisabled:
            return "The account is disabled this time!";
        default:
            return "Incorrect user name or password!";
    }
}
