#include "recording/CCourseFile.h"

BOOL CCourseFile::IsOpen() const {
    std::lock_guard lock(fileStateLock_);
    return Source().IsOpen();
}

std::filesystem::path CCourseFile::Path() const {
    std::lock_guard lock(fileStateLock_);
    return path_;
}
