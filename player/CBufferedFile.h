// A read-only file through a 64 KB buffer, so that the many 4- and 16-byte header reads of the
// course engine do not each reach the file system. Reads larger than what is buffered are
// completed (records over 64 KB come back whole); a seek that lands inside the buffered bytes
// keeps them.
#pragma once

#include <vector>

#include "recording/CRawFile.h"

class CBufferedFile : public CRawFile {
  public:
    static constexpr std::size_t kBufferBytes = 65536;

    CBufferedFile();

    // Opens path for reading (access is ignored: this file only reads).
    BOOL Open(const std::filesystem::path& path, DWORD access = kGenericRead) override;
    void Close() override;
    std::uint64_t GetPosition() const override;
    std::uint64_t Seek(std::int64_t offset, Origin origin) override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void*, std::size_t) override { return 0; }

  private:
    std::size_t Buffered() const { return end_ - begin_; }

    std::vector<BYTE> buffer_;
    std::size_t begin_ = 0;  // next byte to deliver
    std::size_t end_ = 0;    // end of the bytes read into the buffer
};
