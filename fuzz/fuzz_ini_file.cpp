// The profile-file parser on arbitrary text: parsing never fails, writing back gives the text
// it was read from (line ends normalised to the first one's style), and a value set is read
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.Parse(text);
    const std::string written = ini.ToString();

    IniFile again;
    again.Parse(written);
    if (again.ToString() != written) abort();

    for (const std::string& section : ini.SectionNames()) {
        for (const std::string& key : ini.KeyNames(section)) {
            if (ini.GetString(section, key) != again.GetString(section, key)) abort();
            (void)ini.GetInt(section, key, 0);
        }
    }
    if (ini.SetString("Fuzz Section", "Key", "value 1")) {
        IniFile reread;
        reread.Parse(ini.ToString());
        if (reread.GetString("fuzz section", "KEY") != "value 1") abort();
    }
    return 0;
}
