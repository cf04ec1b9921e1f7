// Names of the window-layout files. The shipped layouts (for a number of video windows, and
// the defaults) are read from the program data's "Config" folder; the user's own layouts are
// written to the "Config" folder of the per-user settings folder.
//
//   layout files:     <word>SL<n>.klt, <word>SR<n>.klt, and in list form <word>ListSL<n>.klt,
//                     <word>ListSR<n>.klt; word "layout", or "layout800" on screens at most
//                     600 pixels high; n = 4, 6 or 9 by the number of video windows; L or R by
//                     the side the member list docks on (L when it docks on the left)
//   the user's own:   <login>L.klt (kept when the program closes), <login>F.klt (the free
//                     layout kept while a video arrangement is shown)
//   defaults:         defaultL.klt, defaultR.klt, default800L.klt, default800R.klt
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace LayoutFiles {

// Screens at most this high use the "800" layouts.
inline constexpr int kSmallScreenHeight = 600;

struct Folders {
    std::filesystem::path shipped;  // read-only layouts
    std::filesystem::path user;     // the user's own layouts
    // <program data>/Config and <per-user settings>/Config.
    static Folders Default();
};

enum DefaultKind { kDefaultLayout = 0, kOwnLayout = 1, kFreeLayout = 2 };

// 4 for fewer than 4 video windows, 6 for 4 or 5, 9 otherwise.
int PresetNumber(int count);
// A login name that can name a file: not empty, no "/", "\" or ":", not "." or "..".
bool IsUsableLoginName(std::string_view login);

std::filesystem::path GetLayoutFileName(const Folders& folders, int count, bool listForm,
                                        int screenHeight, bool dockSeatLeft);
// kOwnLayout and kFreeLayout name the user's files; a login name that cannot name a file, and
// every other kind, give the default layout for the screen height and side.
std::filesystem::path GetDefaultLayoutFileName(const Folders& folders, int kind,
                                               std::string_view login, int screenHeight,
                                               bool dockSeatLeft);

}  // namespace LayoutFiles
