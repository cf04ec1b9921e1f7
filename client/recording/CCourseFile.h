// The common leading part of the course recorder and the recording player: the path and the
// open file.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/BaseTypes.h"
#include "recording/CRawFile.h"

class CCourseFile {
  public:
    CCourseFile() = default;
    virtual ~CCourseFile() = default;
    CCourseFile(const CCourseFile&) = delete;
    CCourseFile& operator=(const CCourseFile&) = delete;

    // Whether a recording runs (recorder) or a file is being played (player).
    BOOL IsOpen() const;
    std::filesystem::path Path() const;

  protected:
    // Guards path_ and the open state as seen from other threads; the owners take it around
    // opening and closing.
    mutable std::mutex fileStateLock_;
    std::filesystem::path path_;
    CRawFile file_;
    // A source of another kind (the course player program's buffered file or HTTP reader)
    // used in place of file_ while set.
    std::unique_ptr<CRawFile> source_;

    // The file read or written: source_ when set, else file_.
    CRawFile& Source() { return source_ ? *source_ : file_; }
    const CRawFile& Source() const { return source_ ? *source_ : file_; }
};
