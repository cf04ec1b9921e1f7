// The broadcast window's skin file: parsed as a profile file and read as the window reads it
// (numbers, names, the button cap, the polygon), its shape made. Pictures are looked for in an
// empty folder.
#include <QPoint>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/IniFile.h"
#include "reelcast/ReelcastSkin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile ini;
    ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const ReelcastSkin skin = ReelcastSkin::Read(ini, "/nonexistent-reelcast-skin");
    (void)skin.Shape();
    (void)skin.HitTest(QPoint(10, 10));
    return 0;
}
