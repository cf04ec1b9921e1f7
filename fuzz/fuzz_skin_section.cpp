// The readers of the panes' skin sections: any skin file text, read as the panes read it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "panes/SkinSection.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The raw text as one value of each kind.
    (void)skinsection::ParseRect(text);
    (void)skinsection::ParseButton(text);
    (void)skinsection::ParseRectFile(text);

    // The text as a skin file.
    IniFile ini;
    ini.Parse(text);
    for (const char* section : {"TeacherTop", "StudentBottom", "TeacherList", "StudentToolBar"}) {
        for (const char* key :
             {"Browser", "NickName", "ClassName", "LoginTime", "ScrollUp", "ListRect"})
            (void)skinsection::ReadRect(ini, section, key);
        for (const char* key : {"MicRect", "WaveRect", "Banner"})
            (void)skinsection::ParseRectFile(skinsection::ReadValue(ini, section, key));
        const int count = ini.GetInt(section, "Count", 0);
        for (int i = 0; i < count && i < 64; ++i)
            (void)skinsection::ParseButton(
                skinsection::ReadValue(ini, section, "Button" + std::to_string(i)));
    }
    return 0;
}
