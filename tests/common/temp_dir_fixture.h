// A private folder for one test, removed with everything in it when the test ends, and
// environment variables set for the test's duration only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testfs {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) a variable and restores the previous state on destruction.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Writes text to a file, creating its folder.
void WriteFile(const std::filesystem::path& path, const std::string& text);
// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// Where screenshots go: the folder QV_SCREENSHOT_DIR names (made when missing), else the
// fallback folder.
std::filesystem::path ScreenshotDir(const TempDir& fallback);

}  // namespace testfs
