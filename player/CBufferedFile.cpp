#include "player/CBufferedFile.h"

#include <algorithm>
#include <cstring>

CBufferedFile::CBufferedFile() : buffer_(kBufferBytes) {}

BOOL CBufferedFile::Open(const std::filesystem::path& path, DWORD) {
    begin_ = end_ = 0;
    return CRawFile::Open(path, kGenericRead);
}

void CBufferedFile::Close() {
    begin_ = end_ = 0;
    CRawFile::Close();
}

std::uint64_t CBufferedFile::GetPosition() const {
    return CRawFile::GetPosition() - Buffered();
}

std::uint64_t CBufferedFile::Seek(std::int64_t offset, Origin origin) {
    if (!IsOpen()) return 0;
    const std::uint64_t filePos = CRawFile::GetPosition();
    std::int64_t target = offset;
    if (origin == kCurrent) target = static_cast<std::int64_t>(GetPosition()) + offset;
    if (origin == kEnd) target = static_cast<std::int64_t>(GetLength()) + offset;
    if (target < 0) return GetPosition();
    // Inside what was read into the buffer: only the read point moves.
    const std::uint64_t bufferStart = filePos - end_;
    const auto t = static_cast<std::uint64_t>(target);
    if (t >= bufferStart && t <= filePos) {
        begin_ = static_cast<std::size_t>(t - bufferStart);
        return t;
    }
    begin_ = end_ = 0;
    return CRawFile::Seek(target, kBegin);
}

std::size_t CBufferedFile::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<BYTE*>(buffer);
    std::size_t delivered = 0;
    while (delivered < count) {
        if (Buffered() == 0) {
            const std::size_t wanted = count - delivered;
            if (wanted >= kBufferBytes) {
                // Straight into the caller's memory: no copy through the buffer.
                const std::size_t got = CRawFile::Read(out + delivered, wanted);
                delivered += got;
                begin_ = end_ = 0;
                break;
            }
            begin_ = 0;
            end_ = CRawFile::Read(buffer_.data(), kBufferBytes);
            if (end_ == 0) break;
        }
        const std::size_t take = std::min(Buffered(), count - delivered);
        std::memcpy(out + delivered, buffer_.data() + begin_, take);
        begin_ += take;
        delivered += take;
    }
    return delivered;
}
