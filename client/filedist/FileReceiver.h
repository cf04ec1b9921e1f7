// One file pushed by the server, the logic of the "Receiving file" dialog: takes the info
// notice, writes the pieces at their offsets into the received-files folder, keeps a bitmap of
// the pieces it has, asks the server again for missing pieces after a silence, and reports the
// whole file. Interface thread only.
//
// The file is written under a partial name and renamed to its own name only when every piece
// is there, so a stopped or broken transfer never looks like a received file.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "filedist/FileDistServices.h"

namespace filedist {

class FileReceiver : public QObject {
  public:
    static constexpr int kTickMs = 1000;
    // Silent ticks after which missing pieces are asked for again.
    static constexpr int kSilentTicks = 3;
    static constexpr int kProgressEveryPieces = 50;

    struct Events {
        // Offset of the last piece written and the size (interface thread).
        std::function<void(std::uint64_t offset, std::uint64_t size)> progress;
        // The whole file is at FilePath().
        std::function<void()> finished;
        // The file could not be completed (the partial file could not be renamed).
        std::function<void()> failed;
    };

    // receiveDir: the received-files folder; maxSize: the largest file taken.
    FileReceiver(FileDistServices services, std::filesystem::path receiveDir, std::uint64_t maxSize,
                 QObject* parent = nullptr);
    ~FileReceiver() override;
    FileReceiver(const FileReceiver&) = delete;
    FileReceiver& operator=(const FileReceiver&) = delete;

    void SetEvents(Events events) { events_ = std::move(events); }

    // A file-distribution message: sub-code 0 info (body after the sender id), 1 piece (the
    // whole body), 2 and 5 end (body after the sender id). False when it concerns another
    // file, or, for an info, when it is refused (bad name or size, target not writable).
    bool OnFileMessage(BYTE subCode, const BYTE* body, int len);
    // One tick of the silence timer (run by the timer; tests call it directly).
    void Tick();
    void SetTickIntervalMs(int ms);

    DWORD FileId() const { return fileId_; }
    const std::string& FileName() const { return name_; }  // as sent
    BYTE Mode() const { return mode_; }
    std::uint64_t Size() const { return size_; }
    bool HasTarget() const { return fd_ >= 0; }
    bool IsDone() const { return done_; }
    // Where the file is when done.
    const std::filesystem::path& FilePath() const { return finalPath_; }
    // Where the file is written until it is whole.
    const std::filesystem::path& PartialPath() const { return partialPath_; }
    std::size_t PieceCount() const { return pieceCount_; }
    std::size_t MissingCount() const { return pieceCount_ - have_; }

  private:
    bool OnInfo(const BYTE* body, int len);
    bool OnPiece(const BYTE* body, int len);
    bool OnEnd(const BYTE* body, int len);
    void Finish();
    void CloseTarget();

    FileDistServices services_;
    std::filesystem::path receiveDir_;
    std::uint64_t maxSize_;
    Events events_;
    QTimer timer_;

    DWORD fileId_ = 0;
    std::string name_;
    BYTE mode_ = 0;
    std::uint64_t size_ = 0;
    std::size_t pieceCount_ = 0;
    std::vector<BYTE> have_bitmap_;
    std::size_t have_ = 0;
    int silence_ = 0;
    bool done_ = false;
    int fd_ = -1;
    std::filesystem::path finalPath_;
    std::filesystem::path partialPath_;
};

}  // namespace filedist
