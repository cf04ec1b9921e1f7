#include "recording/CRawFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <algorithm>

CRawFile::~CRawFile() {
    // Not the virtual Close: a derived part is already gone here.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

BOOL CRawFile::Open(const std::filesystem::path& path, DWORD access) {
    if (fd_ >= 0) return FALSE;
    int fd = -1;
    if (access == kGenericRead) {
        // A missing file is an error: reading never creates files.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } else if (access == kGenericWrite) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Only one writer at a time; truncate once we hold the file. A new, empty file is
            // left alone: truncating it would make some file systems flush it whole at close.
            struct stat held {};
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
                (held.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
                ::close(fd);
                fd = -1;
            }
        }
    } else {
        return FALSE;
    }
    if (fd < 0) return FALSE;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FALSE;
    }
    fd_ = fd;
    length_ = static_cast<std::uint64_t>(st.st_size);
    return TRUE;
}

void CRawFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::uint64_t CRawFile::GetPosition() const {
    if (fd_ < 0) return 0;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::uint64_t CRawFile::Seek(std::int64_t offset, Origin origin) {
    if (fd_ < 0) return 0;
    const int whence = origin == kBegin ? SEEK_SET : origin == kCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return at < 0 ? GetPosition() : static_cast<std::uint64_t>(at);
}

std::size_t CRawFile::Read(void* buffer, std::size_t count) {
    if (fd_ < 0 || !buffer) return 0;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t CRawFile::Write(const void* buffer, std::size_t count) {
    if (fd_ < 0 || !buffer) return 0;
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t CRawFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
    if (fd_ < 0 || !buffer) return 0;
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool CRawFile::Truncate(std::uint64_t size) {
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

std::uint64_t CMemoryFile::Seek(std::int64_t offset, Origin origin) {
    const std::int64_t base = origin == kBegin     ? 0
                              : origin == kCurrent ? static_cast<std::int64_t>(position_)
                                                   : static_cast<std::int64_t>(bytes_.size());
    const std::int64_t target = base + offset;
    if (target >= 0) position_ = static_cast<std::uint64_t>(target);
    return position_;
}

std::size_t CMemoryFile::Read(void* buffer, std::size_t count) {
    if (closed_ || !buffer || position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}
