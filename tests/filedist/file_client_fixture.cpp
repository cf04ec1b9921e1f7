#include "file_client_fixture.h"

#include <optional>

#include "protocol/ProtocolHeaders.h"

namespace filedisttest {

namespace {
constexpr BYTE kFileCommand = 22;
}

bool LinkedFiles::Join(UINT port, const std::string& login, const std::string& password,
                       BYTE receiveProtocol, DWORD classroom) {
    srvtest::LoginFields f(login, password);
    f.receiveProtocol = receiveProtocol;
    settings.receiveProtocol = receiveProtocol;
    settings.loginName = login;
    if (!link.Connect(port) || link.Login(f) != 0 || !link.Enter(classroom)) return false;
    settings.myId = srvtest::Get32(link.loginReply, 7);
    return true;
}

void LinkedFiles::Pump(const std::function<bool(BYTE sub, const std::vector<BYTE>& body)>& drop) {
    srvtest::Bytes m;
    while (link.inbox().Take([](const srvtest::Bytes&) { return true; }, &m, 0)) {
        const std::optional<RoutedMessage> routed = RouteMessage(m);
        if (!routed || !routed->IsServerCommand() || routed->Command() != kFileCommand) continue;
        const std::vector<BYTE> body(routed->body.begin(), routed->body.end());
        if (drop && drop(routed->SubCode(), body)) continue;
        distributor->OnFileDistribute(routed->SubCode(), body.data(),
                                      static_cast<int>(body.size()));
    }
}

}  // namespace filedisttest
