#include "video_fixture.h"

#include <chrono>

namespace videotest {

void FakeCastTransport::NotifyMember(DWORD m, COMMAND_WORD w) {
    std::lock_guard<std::mutex> g(lock_);
    notices_.push_back({m, w, false});
}

void FakeCastTransport::NotifyGroup(DWORD grp, COMMAND_WORD w) {
    std::lock_guard<std::mutex> g(lock_);
    notices_.push_back({grp, w, true});
}

bool FakeCastTransport::SendOnLinks(std::span<const BYTE> m) {
    Sent(m, 'l');
    return true;
}

void FakeCastTransport::Record(std::span<const BYTE>) {
    std::lock_guard<std::mutex> g(lock_);
    ++recorded_;
}

void FakeCastTransport::Group(char kind, DWORD grp, const std::vector<DWORD>& ids) {
    std::lock_guard<std::mutex> g(lock_);
    groups_.push_back({kind, grp, ids});
}

void FakeCastTransport::Sent(std::span<const BYTE> m, char how) {
    {
        std::lock_guard<std::mutex> g(lock_);
        sent_.emplace_back(how, Bytes(m.begin(), m.end()));
    }
    changed_.notify_all();
}

bool FakeCastTransport::WaitForSent(std::size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return sent_.size() >= n; });
}

std::vector<std::pair<char, Bytes>> FakeCastTransport::SentMessages() {
    std::lock_guard<std::mutex> g(lock_);
    return sent_;
}

std::vector<FakeCastTransport::Notice> FakeCastTransport::Notices() {
    std::lock_guard<std::mutex> g(lock_);
    return notices_;
}

std::vector<FakeCastTransport::GroupRequest> FakeCastTransport::Groups() {
    std::lock_guard<std::mutex> g(lock_);
    return groups_;
}

}  // namespace videotest
