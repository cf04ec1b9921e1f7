// Helpers of the course player tests: a clock the test moves, recordings built in memory, a
// replay sink that notes what it was handed, a scripted browser, a video output that notes the
// frames, and a loopback HTTP server that serves one file with or without Range and
// Content-Length, or stalls.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "course_file_fixture.h"
#include "courseware/BrowserControl.h"
#include "player/PlayerVideoOutput.h"
#include "recording/CourseRecordFormat.h"
#include "recording/CourseReplaySink.h"

class CMainFrame;
class CPlayerConfig;

namespace pltest {

using Bytes = std::vector<BYTE>;

// The recording tests' clock, deliveries and replay sink serve the player's tests as well.
using rectest::Delivery;
using rectest::FakeClock;
using rectest::RecordingSink;
using rectest::WriteBytes;

struct Rec {
    DWORD time = 0;
    DWORD type = 0;
    Bytes data;
};

// "<tag>#<n>" padded with n-dependent bytes to size (at least the name).
Bytes Payload(DWORD type, int n, std::size_t size = 0);
// LENR(duration), stamped at the duration, and then the records.
Bytes BuildCourse(DWORD duration, const std::vector<Rec>& records);

class FakeBrowser : public BrowserControl {
  public:
    QWidget* Widget() override { return nullptr; }
    void SetEvents(Events events) override { events_ = std::move(events); }
    void Stop() override {}
    void Navigate(const QString& url, const QString& target) override {
        navigations.push_back({url, target});
    }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    QString LocationUrl() const override { return location; }
    void RaiseBefore(const QString& url, const QString& target) {
        if (events_.beforeNavigate) events_.beforeNavigate(url, target);
    }
    void RaiseComplete(const QString& url) {
        if (events_.navigateComplete) events_.navigateComplete(url);
    }

    std::vector<std::pair<QString, QString>> navigations;
    QString location;

  private:
    Events events_;
};

class FakeVideoOutput : public PlayerVideoOutput {
  public:
    void ShowVideoFrame(int channel, std::span<const BYTE> frame, DWORD senderId) override;
    bool VideoFullScreen(int channel) const override { return channel == fullScreenChannel; }
    void LeaveVideoFullScreen() override { ++leaves; }
    void ResetVideoWindows() override { ++resets; }
    void ShowSoundLevel(int level) override {
        lastLevel = level;
        ++levels;
    }
    void ClearSoundLevel() override { ++clears; }

    std::vector<int> Channels() const;

    int fullScreenChannel = -1;
    std::atomic<int> leaves{0}, resets{0}, levels{0}, clears{0}, lastLevel{-1};

  private:
    mutable std::mutex lock_;
    std::vector<int> channels_;
};

// Serves body at every path on 127.0.0.1.
class LoopbackHttpServer {
  public:
    struct Options {
        bool range = true;          // answer "Range: bytes=N-" with 206
        bool contentLength = true;  // send Content-Length (without it the body ends at close)
        // > 0: after the header and this many body bytes nothing more comes until Stop.
        std::size_t stallAfter = 0;
    };

    LoopbackHttpServer(Bytes body, Options options);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // http://127.0.0.1:<port><path>
    std::string Url(const std::string& path = "/Lessons/Lesson.kvc") const;
    int Requests() const { return requests_.load(); }
    int RangeRequests() const { return rangeRequests_.load(); }
    void Stop();

  private:
    void Accept();
    void Serve(int fd);

    Bytes body_;
    Options options_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> rangeRequests_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
};

// The player's frame as the tests show it: a fake browser, no voice, 1000 x 700; the dock
// state kept in dockStateFile when one is named.
std::unique_ptr<CMainFrame> ShowTestFrame(CPlayerConfig& config,
                                          const std::filesystem::path& dockStateFile = {});

}  // namespace pltest

namespace pltest {

// A screen frame body: a w x h cast area with one raw 24-bit block of one colour at (x, y).
Bytes ScreenFrame(int w, int h, int x, int y, int bw, int bh, BYTE r, BYTE g, BYTE b);

}  // namespace pltest
