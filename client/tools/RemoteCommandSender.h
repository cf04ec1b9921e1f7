// Sends one REMOTE_COMMAND_MSG to chosen students: the server's temporary group 6 is opened
// with their ids, the message follows 300 ms later (the server needs the group first), and
// the group is closed another 100 ms later. The steps run on timers of the interface thread;
// nothing waits on it.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

#include "base/BaseTypes.h"

class RemoteCommandSender : public QObject {
  public:
    static constexpr int kGroupSetUpMs = 300;
    static constexpr int kBeforeCloseMs = 100;

    struct Link {
        std::function<void(DWORD group, const std::vector<DWORD>& ids)> openGroup;
        std::function<void(DWORD group, DWORD innerWord, const std::vector<BYTE>& body)>
            sendToGroup;
        std::function<void(DWORD group)> closeGroup;
    };

    explicit RemoteCommandSender(Link link, QObject* parent = nullptr)
        : QObject(parent), link_(std::move(link)) {}

    void Send(const std::vector<DWORD>& targets, std::vector<BYTE> body);

  private:
    Link link_;
};
