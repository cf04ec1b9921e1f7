// The media broadcast's file streamer. On the sender it opens the file (an MPEG program
// stream, a Video CD track or an MP3), keeps its head, reads it in logical bytes (a Video CD
// track's sector user data only) and cuts what it sends into pieces. On a receiver it puts
// the head together from the pieces that arrive.
//
// Threads: the sender's feed thread and interface thread call it under the dialog's stream
// lock; a receiver's network and interface threads likewise.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "reelcast/ReelcastMessages.h"

class ReelcastLink;

class CReelcastFile {
  public:
    static constexpr int kHeadBufferSize = 101304;
    static constexpr int kMp3HeadBytes = 1024;
    static constexpr int kSenderPieceSize = 1536;
    static constexpr int kDefaultReceiverPieceSize = 2048;
    static constexpr int kMaxPieceSize = 60000;
    static constexpr int kScanBytes = 0x80000;
    static constexpr int kNoPackDataStart = 65924;
    static constexpr int kSectorBytes = 2352;
    static constexpr int kSectorUserBytes = 2324;
    static constexpr int kDefaultSendSpeed = 3;
    static constexpr int kPauseMs = 2;
    // Classes at or above this bandwidth (or without one) get the short pause every few
    // pieces; below it the pieces are spread to the bandwidth.
    static constexpr int kFastClassKbps = 2048;

    CReelcastFile();
    virtual ~CReelcastFile();
    CReelcastFile(const CReelcastFile&) = delete;
    CReelcastFile& operator=(const CReelcastFile&) = delete;

    // The file type of a path by its extension (".mpg" 0, ".dat" 1, ".mp3" 2, any case);
    // -1 for any other.
    static int TypeOfPath(const std::string& path);

    // Opens the file for sending. False when its type is not one of the three, it cannot be
    // opened (openError then runs with the path) or an MPEG file has no sequence header near
    // its start.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Up to n logical bytes from the position; 0 at the end or on an error.
    int Read(BYTE* buffer, int n);
    // Moves the position (clamped to the file) and tells the class.
    void Seek(int position);
    void SendControl(BYTE op, DWORD arg);
    // Cuts len bytes into pieces and sends them; false when the pauses between them were cut
    // short (the broadcast stops).
    bool SendData(BYTE type, const BYTE* data, int len, int offset);
    bool SendHead();

    // Receiver: a head piece; false (nothing stored) when it does not lie inside the head.
    bool StoreHeadPiece(int offset, const BYTE* data, int len);
    // Every byte of the head has arrived (whatever the pieces' sizes).
    bool IsHeadComplete() const { return covered_ == reelcast::kHeadSize; }
    void ClearPieceMap();
    void SetPacketSize(int n);
    int PacketSize() const { return pieceSize_.load(); }

    int GetPosition() const { return position_; }
    int GetLength() const { return length_; }
    const BYTE* GetHead() const { return head_.data(); }
    int FileType() const { return type_; }
    int DataStart() const { return dataStart_; }
    void SetFileType(int type) { type_ = type; }
    void SetLength(int length) { length_ = length; }
    const std::string& Path() const { return path_; }

    void SetLink(ReelcastLink* link) { link_ = link; }
    void SetSendSpeed(int packets) { sendSpeed_ = packets > 0 ? packets : kDefaultSendSpeed; }
    // Sleeps the pauses between pieces; false when the wait was cut short.
    void SetSleeper(std::function<bool(int ms)> sleep) { sleep_ = std::move(sleep); }
    void SetOpenError(std::function<void(const std::string& path)> report) {
        openError_ = std::move(report);
    }
    // Pieces sent so far.
    long long PacketsSent() const { return packetsSent_.load(); }

  private:
    bool FindDataStart();
    void ReadHead();
    bool Pause(int ms);

    ReelcastLink* link_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string path_;
    BYTE extension_[reelcast::kExtensionBytes] = {};
    int type_ = 0;
    int length_ = 0;
    int position_ = 0;
    int dataStart_ = 0;
    // Set from the interface thread, read by the feed thread while it sends.
    std::atomic<int> pieceSize_{kSenderPieceSize};
    std::atomic<int> sendSpeed_{kDefaultSendSpeed};
    // Counted by the feed thread, read by the window.
    std::atomic<long long> packetsSent_{0};
    std::vector<BYTE> head_;
    std::vector<bool> got_;
    int covered_ = 0;
    std::function<bool(int)> sleep_;
    std::function<void(const std::string&)> openError_;
};
