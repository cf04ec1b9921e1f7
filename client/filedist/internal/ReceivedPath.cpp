#include "filedist/internal/ReceivedPath.h"

#include <string>
#include <vector>

#include "protocol/SafeFileName.h"

namespace filedist {

namespace {

constexpr char kPartialSuffix[] = ".qvpart";

bool IsPlainLevel(std::string_view level) {
    if (level.empty() || level.size() > kMaxKeptLevelLength) return false;
    if (level == "." || level == "..") return false;
    for (char c : level) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (!kept) return false;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> ReceivedFilePath(const std::filesystem::path& base,
                                                      std::string_view name) {
    if (base.empty()) return std::nullopt;
    name = name.substr(0, name.find('\0'));
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view level = name.substr(start, end - start);
        if (!level.empty()) {
            std::string kept = IsPlainLevel(level) ? std::string(level) : MakeSafeFileName(level);
            if (!kept.empty()) levels.push_back(std::move(kept));
        }
        start = end + 1;
    }
    if (levels.empty() || levels.size() > static_cast<std::size_t>(kMaxNameLevels))
        return std::nullopt;
    std::filesystem::path out = base;
    for (const std::string& level : levels)
        out /= level;
    return out;
}

std::filesystem::path PartialFilePath(const std::filesystem::path& finalPath) {
    std::filesystem::path partial = finalPath;
    partial += kPartialSuffix;
    return partial;
}

}  // namespace filedist
