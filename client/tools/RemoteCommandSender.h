// Sends one message to chosen students through the server's temporary group 6: the group is
// opened with their ids, the message follows once the server has had time to form it, and the
// group is closed a moment later. Remote commands (REMOTE_COMMAND_MSG) wait 300 ms and close
// 100 ms after; the computer-control message (lock, unlock, restart, shut down) waits 500 ms
// and closes 300 ms after. There is only one group 6: a sequence asked for while another runs
// waits for it, so two never interleave. The steps run on timers of the interface thread;
// nothing waits on it.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <vector>

#include "base/BaseTypes.h"

class RemoteCommandSender : public QObject {
  public:
    static constexpr int kGroupSetUpMs = 300;
    static constexpr int kBeforeCloseMs = 100;
    static constexpr int kControlSetUpMs = 500;
    static constexpr int kControlBeforeCloseMs = 300;

    struct Link {
        std::function<void(DWORD group, const std::vector<DWORD>& ids)> openGroup;
        std::function<void(DWORD group, DWORD innerWord, const std::vector<BYTE>& body)>
            sendToGroup;
        std::function<void(DWORD group)> closeGroup;
    };

    explicit RemoteCommandSender(Link link, QObject* parent = nullptr)
        : QObject(parent), link_(std::move(link)) {}

    // A remote command (peer command 25).
    void Send(const std::vector<DWORD>& targets, std::vector<BYTE> body);
    // Any message to group 6 with its own spacing.
    void SendSequence(const std::vector<DWORD>& targets, DWORD innerWord, std::vector<BYTE> body,
                      int setUpMs, int beforeCloseMs);
    // Sequences not finished yet (the running one included).
    int Pending() const { return static_cast<int>(queue_.size()); }

  private:
    struct Sequence {
        std::vector<DWORD> targets;
        DWORD innerWord = 0;
        std::vector<BYTE> body;
        int setUpMs = 0;
        int beforeCloseMs = 0;
    };
    void StartFront();

    Link link_;
    std::deque<Sequence> queue_;
};
