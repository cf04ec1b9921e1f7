// The upload of one file to the classroom server, the logic of the "Send file" dialog: checks
// and the upload request, the server's replies, the paced send thread, the notices to the
// class, stopping. Lives on the interface thread; only the send thread runs elsewhere, and it
// talks back through queued calls.
//
// Upload: idle → requested (request sent) → sending (accepted, thread running) → sent (end
// request and notice) → done on the server's "complete"; or stopped at any time.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "base/BaseTypes.h"
#include "filedist/FileDistServices.h"

class QWidget;

namespace filedist {

class FileUploader : public QObject {
  public:
    // More cells than this waiting on the main link hold the thread back.
    static constexpr int kMaxQueuedCells = 20;
    static constexpr int kQueueWaitMs = 10;
    // The thread starts this long after the server accepted the upload.
    static constexpr int kStartDelayMs = 500;
    // Progress goes to the dialog after every this many pieces.
    static constexpr int kProgressEveryPieces = 5;
    // Pieces are paced against the upload's own clock (start + bytes sent at the rate), so the
    // rounding of each pause does not add up. After a hold-up longer than this (a full send
    // queue, the stop question) the clock restarts instead of catching up in a burst.
    static constexpr int kMaxCatchUpMs = 100;

    struct Events {
        // Bytes sent of size, and the percentage (interface thread).
        std::function<void(std::uint64_t sent, std::uint64_t size, int percent)> progress;
        // The dialog's title should change.
        std::function<void(const QString& title)> title;
        // The upload is over one way or another; the dialog closes.
        std::function<void()> closed;
    };

    explicit FileUploader(FileDistServices services, QObject* parent = nullptr);
    ~FileUploader() override;
    FileUploader(const FileUploader&) = delete;
    FileUploader& operator=(const FileUploader&) = delete;

    void SetEvents(Events events) { events_ = std::move(events); }
    // The owner of message boxes (the dialog).
    void SetMessageOwner(QWidget* owner) { owner_ = owner; }

    // The transfer mode: 0 plain file (the teacher's own send), 1 course file, 2 test paper,
    // 3 course package, 4 printed pages.
    void SetMode(BYTE mode) { mode_ = mode; }
    BYTE Mode() const { return mode_; }

    // Checks the file and sends the upload request (the dialog's Send, and SetPath). False
    // when refused; the reason was shown, and for a mode other than 0 the dialog closes.
    bool Start(const std::string& path);
    // A reply of the server (sub-code 0 or 2) or a relayed end (5) while this member is in
    // charge.
    void OnServerReply(BYTE subCode, const BYTE* body, int len);
    // Stop button (closing false: asks first) or closing the dialog (no question). False when
    // the user chose to go on.
    bool Stop(bool closing);

    bool IsBusy() const { return requested_ && !finished_; }
    bool IsRunning() const { return running_.load(); }
    // The server holds the whole file (accepted and completed, or had it already).
    bool OnServer() const { return onServer_; }
    // The name the file has on the server (below the course address).
    const std::string& UploadName() const { return uploadName_; }
    DWORD FileId() const { return fileId_; }
    std::uint64_t Size() const { return size_; }

  private:
    void SendThread(std::string path, int speedBps, int bandwidthKbps);
    // Waits up to ms or until stopped; false when stopped.
    bool Pause(int ms);
    // Waits until the time or until stopped; false when stopped.
    bool PauseUntil(std::chrono::steady_clock::time_point due);
    void SetPaused(bool paused);
    void StartThread();
    void JoinThread();
    void OnSent();
    void OnComplete();
    void Refuse(const QString& text);
    int Send(const std::vector<BYTE>& message);
    void Close();

    FileDistServices services_;
    Events events_;
    QWidget* owner_ = nullptr;
    BYTE mode_ = 0;
    std::string path_;
    std::string uploadName_;
    std::uint64_t size_ = 0;
    DWORD fileId_ = 0;
    bool requested_ = false;
    bool finished_ = false;
    bool onServer_ = false;
    bool distributeByMulti_ = false;
    DWORD myId_ = 0;

    std::atomic<bool> running_{false};
    // The thread sent the end request; the notice to the class is sent once, on the interface
    // thread, whichever comes first: the thread's report or the server's "complete".
    std::atomic<bool> endRequested_{false};
    bool noticeSent_ = false;
    // Set while the user is asked whether to stop: the thread waits.
    std::atomic<bool> paused_{false};
    std::mutex waitLock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace filedist
