// A camera cast's way out that keeps what it is given, for the video tests.
#pragma once

#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

#include "video/VideoCastTransport.h"

namespace videotest {

using Bytes = std::vector<BYTE>;

class FakeCastTransport : public VideoCastTransport {
  public:
    struct Notice {
        DWORD target;
        COMMAND_WORD word;
        bool group;
    };
    struct GroupRequest {
        char kind;  // o(pen), a(dd), r(emove), c(lose)
        DWORD group;
        std::vector<DWORD> ids;
    };

    DWORD MyId() const override { return myId; }
    bool ConnectLinks(DWORD, WORD) override { return linksWork; }
    void CloseLinks() override {}
    void OpenGroup(DWORD g, const std::vector<DWORD>& ids) override { Group('o', g, ids); }
    void AddGroupMembers(DWORD g, const std::vector<DWORD>& ids) override { Group('a', g, ids); }
    void RemoveGroupMembers(DWORD g, const std::vector<DWORD>& ids) override { Group('r', g, ids); }
    void CloseGroup(DWORD g) override { Group('c', g, {}); }
    void NotifyMember(DWORD m, COMMAND_WORD w) override;
    void NotifyGroup(DWORD g, COMMAND_WORD w) override;
    bool AddUdpPeer(DWORD, DWORD* ip, WORD* port) override {
        *ip = 0x0100007F;
        *port = 0x3412;
        return true;
    }
    void RemoveUdpPeer(DWORD) override {}
    bool SendOnLinks(std::span<const BYTE> m) override;
    void SendUdpToServer(std::span<const BYTE> m, int) override { Sent(m, 's'); }
    void SendUdp(DWORD, WORD, std::span<const BYTE> m, int) override { Sent(m, 'd'); }
    void Record(std::span<const BYTE> body) override;

    // Waits (bounded) until at least n messages were sent.
    bool WaitForSent(std::size_t n, int timeoutMs = 10000);
    std::vector<std::pair<char, Bytes>> SentMessages();
    std::vector<Notice> Notices();
    std::vector<GroupRequest> Groups();

    DWORD myId = 7;
    bool linksWork = true;

  private:
    void Group(char kind, DWORD g, const std::vector<DWORD>& ids);
    void Sent(std::span<const BYTE> m, char how);

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<char, Bytes>> sent_;
    std::vector<Notice> notices_;
    std::vector<GroupRequest> groups_;
    std::size_t recorded_ = 0;
};

}  // namespace videotest
