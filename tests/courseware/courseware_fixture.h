// Helpers of the courseware tests: a scripted browser that records what the pane asks of it and
// raises its events on demand, and a pane wired to a recording send and record tap.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "courseware/BrowserControl.h"
#include "courseware/CCourseList.h"
#include "courseware/CKvExplorer.h"

namespace cwtest {

// A course list record with those fields, everything else zero.
COURSE_ITEM Record(DWORD id, DWORD type, DWORD parent, const char* name, std::string source = "",
                   DWORD kind = 0);

class FakeBrowser : public BrowserControl {
  public:
    struct Call {
        std::string op;  // "stop", "navigate", "back", "forward", "refresh"
        QString url;
        QString target;
    };

    QWidget* Widget() override { return nullptr; }
    void SetEvents(Events events) override { events_ = std::move(events); }
    void Stop() override { calls.push_back({"stop", {}, {}}); }
    void Navigate(const QString& url, const QString& targetFrame) override {
        calls.push_back({"navigate", url, targetFrame});
    }
    void GoBack() override { calls.push_back({"back", {}, {}}); }
    void GoForward() override { calls.push_back({"forward", {}, {}}); }
    void Refresh() override { calls.push_back({"refresh", {}, {}}); }
    QString LocationUrl() const override { return location; }

    // The browser's events, as a real one would raise them.
    void RaiseBefore(const QString& url, const QString& target) {
        if (events_.beforeNavigate) events_.beforeNavigate(url, target);
    }
    void RaiseComplete(const QString& url) {
        if (events_.navigateComplete) events_.navigateComplete(url);
    }
    // The navigation calls only.
    std::vector<Call> Navigations() const;

    std::vector<Call> calls;
    QString location;

  private:
    Events events_;
};

// A pane on a FakeBrowser whose sends and records are kept.
struct PaneRig {
    explicit PaneRig(ExplorerState initial);
    ~PaneRig();

    ExplorerState state;
    std::vector<std::vector<BYTE>> sent;
    std::vector<std::vector<BYTE>> recorded;
    std::vector<QString> addresses;
    FakeBrowser* browser = nullptr;  // owned by the pane
    std::unique_ptr<CKvExplorer> pane;
};

// A received body for page, frame page and target frame.
std::vector<BYTE> SyncBody(const std::string& page, const std::string& frame,
                           const std::string& target);

}  // namespace cwtest
