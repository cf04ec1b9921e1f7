// Sends a mail: to the class, to one member, or to several through a temporary group of my
// own ((my id << 24) | 3) that is opened on the server, given 300 ms, used, and closed again
// 300 ms later. The waits run on timers, so the user-interface thread never sleeps; a second
// group mail waits for the first to finish with the group.
#pragma once

#include <QObject>

#include <deque>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Clock.h"

class DiscussionSender;

class MailSender : public QObject {
  public:
    static constexpr int kGroupSettleMs = 300;

    explicit MailSender(DiscussionSender* sender, QObject* parent = nullptr);
    ~MailSender() override;

    // Sends text (UTF-8, already checked not to be empty) to the recipients; toAll sends to
    // the class whatever the ids are. False when there is no one to send to.
    bool Send(const std::vector<DWORD>& recipients, bool toAll, const std::string& text);

    void SetGroupSettleMs(int ms) { settleMs_ = ms; }
    void SetClock(MsClock clock) { clock_ = std::move(clock); }
    // A group mail is being sent.
    bool Busy() const { return busy_; }

  private:
    struct GroupMail {
        std::vector<DWORD> recipients;
        std::string text;
    };
    void StartNextGroupMail();

    DiscussionSender* sender_;
    MsClock clock_ = RealClock();
    int settleMs_ = kGroupSettleMs;
    std::deque<GroupMail> queue_;
    bool busy_ = false;
};
