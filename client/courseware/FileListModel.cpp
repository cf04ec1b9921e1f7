#include "courseware/FileListModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool FileListModel::Fill(const std::string& folder) {
    if (folder.empty() || folder.size() > kMaxListedPath) return false;
    std::string base = folder;
    if (base.back() != '/') base += '/';

    std::error_code ec;
    fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    std::vector<FileRow> folders;
    std::vector<FileRow> files;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        FileRow row{base + name, name, isFolder ? kFileRowFolder : kFileRowFile};
        (isFolder ? folders : files).push_back(std::move(row));
    }
    auto byName = [](const FileRow& a, const FileRow& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);

    rows_ = std::move(folders);
    rows_.insert(rows_.end(), std::make_move_iterator(files.begin()),
                 std::make_move_iterator(files.end()));
    folder_ = base;
    return true;
}

std::string ParentFolder(const std::string& folder) {
    std::string text = fs::path(folder.empty() ? "/" : folder).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text == "/") return text;
    const std::size_t slash = text.find_last_of('/');
    // A relative name: nothing above it is known.
    if (slash == std::string::npos) return text + "/";
    return text.substr(0, slash + 1);
}

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
