#include "courseware/CoursePacker.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>

#include "platform/CZipArchive.h"
#include "protocol/SafeFileName.h"

namespace course_pack {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kPackageNumberLimit = 1000000000;
constexpr int kLevel = CZipArchive::kDefaultLevel;
constexpr unsigned long kBufferSize = CZipArchive::kDefaultBufferSize;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool ContainsAny(const std::string& name, std::initializer_list<const char*> marks) {
    const std::string lower = Lower(name);
    return std::any_of(marks.begin(), marks.end(),
                       [&](const char* m) { return lower.find(m) != std::string::npos; });
}

bool AddFile(CZipArchive& zip, const fs::path& file, const fs::path& root) {
    const std::string entry = EntryNameFor(file, root);
    return zip.AddNewFile(file, entry.c_str(), kLevel, kBufferSize);
}

// Files below folder (symbolic links and special files skipped, never followed).
bool AddTree(CZipArchive& zip, const fs::path& folder, const fs::path& root, bool recurse) {
    std::error_code ec;
    std::vector<fs::path> subfolders;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_symlink(ec)) continue;
        if (entry.is_directory(ec)) {
            if (recurse) subfolders.push_back(entry.path());
        } else if (entry.is_regular_file(ec)) {
            if (!AddFile(zip, entry.path(), root)) return false;
        }
    }
    if (ec) return false;
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& sub : subfolders)
        if (!AddTree(zip, sub, root, true)) return false;
    return true;
}

template <typename Fill>
bool MakePackage(const fs::path& package, Fill fill) {
    std::error_code ec;
    try {
        CZipArchive zip;
        zip.Open(package, CZipArchive::zipCreate);
        if (!fill(zip)) {
            zip.Close();
            fs::remove(package, ec);
            return false;
        }
        zip.Close();
        return true;
    } catch (const CZipException&) {
        fs::remove(package, ec);
        return false;
    }
}

}  // namespace

bool IsOfficeFile(const std::string& name) {
    return ContainsAny(name, {".doc", ".ppt", ".xls", ".pps", ".ppa"});
}

bool IsWebFile(const std::string& name) {
    return ContainsAny(name, {".htm", ".html", ".xml", ".asp"});
}

std::int64_t NewPackageNumber() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::int64_t>(ms) % kPackageNumberLimit;
}

fs::path PackagePath(const fs::path& receiveDir, std::int64_t n) {
    return receiveDir / (std::to_string(n) + ".kvz");
}

std::string EntryNameFor(const fs::path& file, const fs::path& root) {
    const fs::path f = file.lexically_normal();
    if (!root.empty()) {
        const fs::path rel = f.lexically_relative(root.lexically_normal());
        bool inside = !rel.empty() && !rel.is_absolute();
        for (const auto& part : rel)
            if (part == "..") inside = false;
        if (inside) return rel.generic_string();
    }
    return f.filename().string();
}

bool PackSingleFile(const fs::path& file, const fs::path& package, std::string* entryName) {
    const std::string entry = MakeSafeFileName(file.filename().string());
    if (entry.empty()) return false;
    const bool ok = MakePackage(package, [&](CZipArchive& zip) {
        return zip.AddNewFile(file, entry.c_str(), kLevel, kBufferSize);
    });
    if (ok && entryName) *entryName = entry;
    return ok;
}

bool PackFolder(const fs::path& folder, const fs::path& package) {
    return MakePackage(package,
                       [&](CZipArchive& zip) { return AddTree(zip, folder, folder, true); });
}

bool PackWithSelection(const fs::path& page, const fs::path& root,
                       const std::vector<Selection>& selected, bool includeChildren,
                       const fs::path& package) {
    return MakePackage(package, [&](CZipArchive& zip) {
        if (!AddFile(zip, page, root)) return false;
        const std::string pageKey = Lower(page.lexically_normal().string());
        for (const Selection& s : selected) {
            if (Lower(s.path.lexically_normal().string()) == pageKey) continue;
            std::error_code ec;
            if (fs::is_symlink(s.path, ec)) continue;
            if (s.isFolder) {
                if (!AddTree(zip, s.path, root, includeChildren)) return false;
            } else if (!AddFile(zip, s.path, root)) {
                return false;
            }
        }
        return true;
    });
}

std::optional<std::string> UploadAddress(const std::string& courseUrl, const std::string& login,
                                         const std::string& sentFile, const std::string& name) {
    const std::string title = fs::path(sentFile).stem().string();
    std::string address = courseUrl + MakeSafeFileName(login) + "/" + title + "/" + name;
    if (address.size() > kMaxAddressLength) return std::nullopt;
    return address;
}

}  // namespace course_pack
