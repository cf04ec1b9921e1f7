#include "platform/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr std::size_t kPasswdBufferBytes = 16 * 1024;

// An environment variable that holds an absolute path; relative values are ignored, as the
// base-directory convention asks.
fs::path AbsoluteEnvPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return fs::path(value);
}

fs::path HomeDir() {
    fs::path home = AbsoluteEnvPath("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(kPasswdBufferBytes);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return fs::path(result->pw_dir);
    }
    return fs::temp_directory_path();
}

bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

namespace AppPaths {

fs::path ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::path(".");
    return exe.parent_path();
}

fs::path ProgramDataDir() {
    const char* source = std::getenv("QV_SOURCE_DIR");
    if (source != nullptr && source[0] != '\0') return fs::path(source) / "resources";

    const fs::path exeDir = ExecutableDir();
    const fs::path candidates[] = {
        exeDir.parent_path() / "share" / std::string(kAppFolderName),  // installed
        exeDir / "resources",                                          // beside the program
        exeDir.parent_path().parent_path() / "resources",              // <checkout>/build*/bin
    };
    for (const fs::path& c : candidates) {
        if (IsDirectory(c)) return c.lexically_normal();
    }
    return exeDir;
}

fs::path ConfigDir() {
    fs::path base = AbsoluteEnvPath("XDG_CONFIG_HOME");
    if (base.empty()) base = HomeDir() / ".config";
    return base / std::string(kAppFolderName);
}

fs::path DataDir() {
    fs::path base = AbsoluteEnvPath("XDG_DATA_HOME");
    if (base.empty()) base = HomeDir() / ".local" / "share";
    return base / std::string(kAppFolderName);
}

fs::path RegistryFile() {
    return ConfigDir() / std::string(kRegistryFileName);
}

bool EnsureDir(const fs::path& dir) {
    if (dir.empty()) return false;
    if (IsDirectory(dir)) return true;
    // Create missing levels from the top down so each new level gets the private mode.
    fs::path partial;
    for (const fs::path& part : dir) {
        partial /= part;
        if (IsDirectory(partial)) continue;
        if (::mkdir(partial.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return false;
    }
    return IsDirectory(dir);
}

fs::path SeedConfigFile(std::string_view name) {
    const fs::path relative = FromStoredPath(name);
    if (relative.empty() || relative.is_absolute()) return {};
    for (const fs::path& part : relative) {
        if (part == "..") return {};
    }
    const fs::path target = ConfigDir() / relative;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return target;
    const fs::path source = ProgramDataDir() / relative;
    if (fs::is_regular_file(source, ec) && EnsureDir(target.parent_path())) {
        // skip_existing: another process may have seeded it in between.
        if (fs::copy_file(source, target, fs::copy_options::skip_existing, ec)) {
            // The user's copy is for writing, whatever the installed default's mode.
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, ec);
        }
    }
    return target;
}

fs::path FromStoredPath(std::string_view stored) {
    std::string text(stored);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return fs::path(text);
}

}  // namespace AppPaths
