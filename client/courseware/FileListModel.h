// The list model of the file selection dialog: the rows of one folder, folders first, with
// their full paths and kinds. Listing never changes the process's current directory.
#pragma once

#include <string>
#include <vector>

#include "base/BaseTypes.h"

inline constexpr DWORD kFileRowFile = 0;
inline constexpr DWORD kFileRowFolder = 1;
// Longer folder paths are refused.
inline constexpr std::size_t kMaxListedPath = 4096;

struct FileRow {
    std::string path;  // full path
    std::string name;  // as shown
    DWORD kind = kFileRowFile;
};

class FileListModel {
  public:
    // Lists folder: its folders first, then its files, each in name order ("." and ".." are
    // never rows). A folder that cannot be listed leaves the model as it was: false.
    bool Fill(const std::string& folder);
    const std::vector<FileRow>& Rows() const { return rows_; }
    // The folder listed last, ending in "/".
    const std::string& CurrentFolder() const { return folder_; }

  private:
    std::vector<FileRow> rows_;
    std::string folder_;
};

// The folder one level up; the root stays the root.
std::string ParentFolder(const std::string& folder);
// The folder part of a path, up to and including its last "/".
std::string FolderPart(const std::string& path);
