// Stand-ins for the broadcast window's tests: a stream player that records what it is asked,
// and a link that keeps what is sent (and can hand stream pieces straight to a receiver).
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "reelcast/ReelcastLink.h"
#include "reelcast/StreamPlayer.h"

namespace reeltest {

class RecordingPlayer : public StreamPlayer {
  public:
    static constexpr int kStartBytes = 8;
    struct State {
        std::mutex lock;
        std::vector<std::string> calls;
        std::vector<BYTE> queue;
        std::vector<BYTE> head;
        // The first bytes of every added block, in the order of the "add" calls.
        std::vector<std::vector<BYTE>> addStarts;
        int openPos = -1;
        int seek = -1;
        bool open = false;
        bool paused = false;
        bool willEmpty = true;
        bool willFull = false;
        int left = -1, right = -1;
        std::vector<std::string> Calls() {
            std::lock_guard g(lock);
            return calls;
        }
    };
    explicit RecordingPlayer(std::shared_ptr<State> s) : s_(std::move(s)) {}
    void SetFileExt(const std::string& ext) override { Note("ext " + ext); }
    void EmptyBuffer() override {
        std::lock_guard g(s_->lock);
        s_->queue.clear();
        s_->calls.push_back("empty");
    }
    void AddBuffer(const BYTE* d, int n) override {
        std::lock_guard g(s_->lock);
        s_->queue.insert(s_->queue.end(), d, d + n);
        s_->calls.push_back("add " + std::to_string(n));
        s_->addStarts.emplace_back(d, d + std::min(n, kStartBytes));
    }
    void SetHead(const BYTE* h, int n) override {
        std::lock_guard g(s_->lock);
        s_->head.assign(h, h + n);
        s_->calls.push_back("head " + std::to_string(n));
    }
    void SetOpenPos(int p) override {
        std::lock_guard g(s_->lock);
        s_->openPos = p;
        s_->calls.push_back("openpos " + std::to_string(p));
    }
    bool OpenVideo(QRect, QWidget*) override {
        std::lock_guard g(s_->lock);
        s_->open = true;
        s_->calls.push_back("open");
        return true;
    }
    void CloseVideo() override {
        std::lock_guard g(s_->lock);
        s_->open = false;
        s_->calls.push_back("close");
    }
    void PlayVideo() override {
        std::lock_guard g(s_->lock);
        s_->paused = false;
        s_->calls.push_back("play");
    }
    void PauseVideo() override {
        std::lock_guard g(s_->lock);
        s_->paused = true;
        s_->calls.push_back("pause");
    }
    void Seek(int p) override {
        std::lock_guard g(s_->lock);
        s_->seek = p;
        s_->calls.push_back("seek " + std::to_string(p));
    }
    bool WillEmpty() const override {
        std::lock_guard g(s_->lock);
        return s_->willEmpty;
    }
    bool WillFull() const override {
        std::lock_guard g(s_->lock);
        return s_->willFull;
    }
    bool IsEmpty() const override {
        std::lock_guard g(s_->lock);
        return s_->queue.empty();
    }
    void FullScreenVideo(bool) override {}
    bool IsFullScreen() const override { return false; }
    void SetVolume(int l, int r) override {
        std::lock_guard g(s_->lock);
        s_->left = l;
        s_->right = r;
    }
    QImage CurrentPicture() const override { return {}; }
    void SetPictureCallback(std::function<void()>) override {}

  private:
    void Note(const std::string& c) {
        std::lock_guard g(s_->lock);
        s_->calls.push_back(c);
    }
    std::shared_ptr<State> s_;
};

class KeepingLink : public ReelcastLink {
  public:
    DWORD MyId() const override { return 7; }
    void SendMain(std::span<const BYTE> m) override {
        std::lock_guard g(lock);
        main.emplace_back(m.begin(), m.end());
    }
    void SendStream(std::span<const BYTE> m) override {
        std::function<void(std::span<const BYTE>)> to;
        {
            std::lock_guard g(lock);
            stream.emplace_back(m.begin(), m.end());
            bytes += static_cast<long long>(m.size());
            to = forward;
        }
        if (to) to(m);
    }
    int BandwidthKbps() const override { return bandwidth; }
    std::vector<std::vector<BYTE>> Main() {
        std::lock_guard g(lock);
        return main;
    }
    std::vector<std::vector<BYTE>> Stream() {
        std::lock_guard g(lock);
        return stream;
    }
    std::mutex lock;
    std::vector<std::vector<BYTE>> main;
    std::vector<std::vector<BYTE>> stream;
    long long bytes = 0;
    int bandwidth = 0;
    std::function<void(std::span<const BYTE>)> forward;
};

}  // namespace reeltest
