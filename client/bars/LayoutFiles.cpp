#include "bars/LayoutFiles.h"

#include "platform/AppPaths.h"

namespace LayoutFiles {

namespace {
constexpr std::string_view kConfigFolder = "Config";
}

Folders Folders::Default() {
    return {AppPaths::ProgramDataDir() / kConfigFolder, AppPaths::ConfigDir() / kConfigFolder};
}

int PresetNumber(int count) {
    if (count < 4) return 4;
    if (count < 6) return 6;
    return 9;
}

bool IsUsableLoginName(std::string_view login) {
    if (login.empty() || login == "." || login == "..") return false;
    return login.find_first_of("/\\:") == std::string_view::npos &&
           login.find('\0') == std::string_view::npos;
}

std::filesystem::path GetLayoutFileName(const Folders& folders, int count, bool listForm,
                                        int screenHeight, bool dockSeatLeft) {
    std::string name = screenHeight > kSmallScreenHeight ? "layout" : "layout800";
    name += listForm ? "ListS" : "S";
    name += dockSeatLeft ? "L" : "R";
    name += std::to_string(PresetNumber(count));
    name += ".klt";
    return folders.shipped / name;
}

std::filesystem::path GetDefaultLayoutFileName(const Folders& folders, int kind,
                                               std::string_view login, int screenHeight,
                                               bool dockSeatLeft) {
    if ((kind == kOwnLayout || kind == kFreeLayout) && IsUsableLoginName(login))
        return folders.user / (std::string(login) + (kind == kOwnLayout ? "L.klt" : "F.klt"));
    std::string name = screenHeight > kSmallScreenHeight ? "default" : "default800";
    name += dockSeatLeft ? "L.klt" : "R.klt";
    return folders.shipped / name;
}

}  // namespace LayoutFiles
