// A thin file handle with 64-bit sizes and positions, under the course recorder, the
// recording player and the course player program's buffered reader (which derives from it).
// Reads and writes complete what the system delivers in pieces; errors give short counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/BaseTypes.h"

class CRawFile {
  public:
    // Access of Open.
    static constexpr DWORD kGenericRead = 0x80000000;
    static constexpr DWORD kGenericWrite = 0x40000000;
    // Origins of Seek.
    enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };

    CRawFile() = default;
    virtual ~CRawFile();
    CRawFile(const CRawFile&) = delete;
    CRawFile& operator=(const CRawFile&) = delete;

    // kGenericRead opens an existing file for reading (others may read it too);
    // kGenericWrite creates or truncates the file for writing, held exclusively against other
    // writers of this program. FALSE when already open, for any other access, or when the
    // file cannot be opened. Records the size.
    virtual BOOL Open(const std::filesystem::path& path, DWORD access);
    virtual void Close();
    virtual BOOL IsOpen() const { return fd_ >= 0; }
    // The size taken by Open (writes do not update it).
    virtual std::uint64_t GetLength() const { return length_; }
    virtual std::uint64_t GetPosition() const;
    // The new position; the old one when the move is impossible (before the start).
    virtual std::uint64_t Seek(std::int64_t offset, Origin origin);
    // Bytes read; 0 at the end of the file or on error.
    virtual std::size_t Read(void* buffer, std::size_t count);
    // Bytes written; short on error.
    virtual std::size_t Write(const void* buffer, std::size_t count);
    // Ends a read or seek that waits on a slow source (another thread calls it while one runs);
    // later calls fail at once. Nothing for files, whose reads do not wait.
    virtual void CancelIo() {}

    // Writes at an absolute offset without moving the position.
    std::size_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
    // Cuts the file to size bytes (used to drop a record that was only half written).
    bool Truncate(std::uint64_t size);

  protected:
    int fd_ = -1;
    std::uint64_t length_ = 0;
};

// The same interface over bytes in memory: the readers' fuzz targets and tests, and sources
// already held whole.
class CMemoryFile : public CRawFile {
  public:
    explicit CMemoryFile(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

    BOOL Open(const std::filesystem::path&, DWORD) override { return FALSE; }
    void Close() override { closed_ = true; }
    BOOL IsOpen() const override { return closed_ ? FALSE : TRUE; }
    std::uint64_t GetLength() const override { return bytes_.size(); }
    std::uint64_t GetPosition() const override { return position_; }
    std::uint64_t Seek(std::int64_t offset, Origin origin) override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void*, std::size_t) override { return 0; }

  private:
    std::vector<BYTE> bytes_;
    std::uint64_t position_ = 0;
    bool closed_ = false;
};
