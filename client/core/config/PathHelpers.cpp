#include "config/PathHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

constexpr std::string_view kSeparators = "/\\";
// Deeper trees are not deleted: a bound on the recursion, far beyond any real folder.
constexpr int kMaxDeleteDepth = 256;

std::size_t FileNameStart(std::string_view path) {
    const std::size_t sep = path.find_last_of(kSeparators);
    return sep == std::string_view::npos ? 0 : sep + 1;
}

// Owns one descriptor.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Empties the folder open as dirFd; entries are looked at without following links.
bool DeleteContents(int dirFd, int depth) {
    if (depth > kMaxDeleteDepth) return false;
    std::vector<std::string> names;
    {
        Fd listFd(::dup(dirFd));
        if (listFd.Get() < 0) return false;
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd.Get()));
        if (!dir) return false;
        listFd.Release();  // now owned by dir
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
    }
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;  // gone in the meantime
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Get() < 0 || !DeleteContents(sub.Get(), depth + 1)) {
                ok = false;
                continue;
            }
            ok = ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dirFd, name.c_str(), 0) == 0 && ok;
        }
    }
    return ok;
}

}  // namespace

std::string GetPathExt(std::string_view path) {
    const std::string_view name = path.substr(FileNameStart(path));
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string GetPathFileName(std::string_view path) {
    return std::string(path.substr(FileNameStart(path)));
}

std::string GetPathTitle(std::string_view path) {
    const std::string_view name = path.substr(FileNameStart(path));
    return std::string(name.substr(0, name.rfind('.')));
}

std::string GetPathDir(std::string_view path) {
    return std::string(path.substr(0, FileNameStart(path)));
}

bool CreateDirectoryTree(std::string_view path) {
    if (path.empty()) return false;
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.back() != '/') text.push_back('/');
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '/' || text[i - 1] == '/' || text[i - 1] == ':') continue;
        std::error_code ec;
        std::filesystem::create_directory(text.substr(0, i), ec);  // existing ones stay
    }
    std::error_code ec;
    return std::filesystem::is_directory(text, ec);
}

bool DeleteDirectoryTree(std::string_view dir) {
    // A trailing separator would make the system resolve a link in the last level: drop it.
    while (dir.size() > 1 && dir.back() == '/')
        dir.remove_suffix(1);
    if (dir.empty() || dir == "/") return false;
    const std::string path(dir);
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    const bool emptied = DeleteContents(fd.Get(), 0);
    return emptied && ::rmdir(path.c_str()) == 0;
}

std::vector<std::size_t> SplitString(std::string& text, int count, char sep) {
    std::vector<std::size_t> starts;
    if (count <= 0) return starts;
    const std::size_t length = text.size();
    starts.push_back(0);
    for (std::size_t i = 0; i < length && starts.size() < static_cast<std::size_t>(count); ++i) {
        if (text[i] == sep) {
            text[i] = '\0';
            starts.push_back(i + 1);
        }
    }
    starts.resize(static_cast<std::size_t>(count), length);
    return starts;
}

bool FindInDWordArray(std::span<const DWORD> values, DWORD value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}
