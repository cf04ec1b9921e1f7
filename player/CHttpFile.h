// A course recording read over HTTP as a seekable byte stream, on libcurl.
//
// - One GET streams the file into a read-ahead buffer filled by a transfer thread; reads take
//   from it. The bytes already read stay in memory for a while (kKeepBehindBytes), so the
//   small steps back of a reader cost nothing.
// - A seek outside what is held starts a new transfer with a Range request from the target.
//   A server that ignores Range (200 instead of 206) is read from the start again and the
//   bytes before the target are skipped.
// - The size is the response's Content-Length; without one it is unknown until the end was
//   read (GetLength then reports kUnknownLength, so no record is taken for cut).
// - CancelIo (any thread) ends a waiting read or seek at once and every later one; Close
//   stops the transfer thread. No wait is without a bound or a way out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording/CRawFile.h"

struct CHttpFileAccess;

class CHttpFile : public CRawFile {
  public:
    // The length reported while the server did not tell it.
    static constexpr std::uint64_t kUnknownLength = std::uint64_t{1} << 62;
    // Read ahead up to this many bytes; the transfer pauses beyond it.
    static constexpr std::size_t kReadAheadBytes = 4u << 20;
    // Bytes behind the read point kept for seeks back.
    static constexpr std::size_t kKeepBehindBytes = 2u << 20;
    // A forward seek within this distance of what will arrive reads on instead of asking anew.
    static constexpr std::uint64_t kSkipAheadBytes = 1u << 20;
    // Connecting may take this long; a transfer that delivers nothing for kStallSeconds fails.
    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr long kStallSeconds = 30;

    CHttpFile();
    ~CHttpFile() override;

    // Starts the first transfer and waits for the response's header. FALSE when the address
    // cannot be fetched (no server, an error status, a scheme other than http or https).
    BOOL OpenUrl(const std::string& url);
    BOOL Open(const std::filesystem::path&, DWORD) override { return FALSE; }
    void Close() override;
    BOOL IsOpen() const override;
    std::uint64_t GetLength() const override;
    std::uint64_t GetPosition() const override;
    std::uint64_t Seek(std::int64_t offset, Origin origin) override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void*, std::size_t) override { return 0; }
    void CancelIo() override;

    // Content-Length of the first response, 0 when it had none.
    std::uint64_t ContentLength() const;
    // How many GET requests were made (tests: a seek inside the buffer makes none).
    int Requests() const;
    const std::string& Url() const { return url_; }

  private:
    friend struct CHttpFileAccess;

    // Starts a transfer delivering bytes from offset (a Range request when offset > 0).
    // Called with lock_ held; stops a running transfer first.
    void StartTransfer(std::unique_lock<std::mutex>& lock, std::uint64_t offset);
    void StopTransfer(std::unique_lock<std::mutex>& lock);
    void Transfer(std::uint64_t offset, std::uint64_t generation);
    // Waits until the header of the running transfer was handled; false on failure or cancel.
    bool WaitForHeader(std::unique_lock<std::mutex>& lock);

    // libcurl's callbacks.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t OnData(char* data, std::size_t size, std::size_t n, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);

    std::string url_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    bool open_ = false;

    // Per transfer (guarded by lock_).
    std::uint64_t generation_ = 0;
    bool stopTransfer_ = false;
    bool headerDone_ = false;
    bool transferDone_ = false;
    bool transferFailed_ = false;
    long status_ = 0;
    std::uint64_t transferStart_ = 0;  // file offset of the first byte of the body
    std::uint64_t skip_ = 0;           // body bytes still to drop (Range ignored)
    std::uint64_t headerLength_ = 0;   // Content-Length of this response, 0 when none

    // The bytes held: buffer_ holds file offsets [bufferStart_, bufferStart_ + size).
    std::deque<BYTE> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t contentLength_ = 0;  // of the first response
    std::uint64_t knownLength_ = 0;    // the size, once known (0: not yet)
    int requests_ = 0;
};
