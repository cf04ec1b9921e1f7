#include "sysparam_fixture.h"

#include "platform/PasswordVault.h"

namespace sysparamtest {

SysParamWorld::SysParamWorld(bool keyStoreReachable)
    : config_("XDG_CONFIG_HOME", (root_.Path() / "config").string()),
      data_("XDG_DATA_HOME", (root_.Path() / "data").string()),
      source_("QV_SOURCE_DIR", (root_.Path() / "src").string()) {
    std::filesystem::create_directories(ProgramDir());
    PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore(keyStoreReachable));
}

SysParamWorld::~SysParamWorld() {
    PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore(false));
}

void SysParamWorld::WriteConfig(const std::string& text) const {
    testfs::WriteFile(ConfigFile(), text);
}

std::string SysParamWorld::ReadConfig() const {
    return testfs::ReadFile(ConfigFile());
}

IniFile SysParamWorld::ReadConfigIni() const {
    IniFile ini(ConfigFile());
    ini.Load();
    return ini;
}

std::unique_ptr<CSysParam> SysParamWorld::Load() const {
    auto param = std::make_unique<CSysParam>();
    param->SetScreenWidthForSkin(1024);
    param->LoadConfig();
    return param;
}

}  // namespace sysparamtest
