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

ClassValues ClassValuesOf(const ClassParameters& p) {
    return ClassValues{p.m_nKickoutTime, p.m_bScreenNoVideo, p.m_bPasteBmpScale, p.m_bPasteBmpLimit,
                       p.m_crSeatColor,  p.m_crWBColor,      p.m_szPasteBmp,     p.m_nKickoutScore};
}

void SetClassValues(ClassParameters& p, const ClassValues& values) {
    p.m_nKickoutTime = values.kickoutTime;
    p.m_bScreenNoVideo = values.screenNoVideo;
    p.m_bPasteBmpScale = values.pasteBmpScale;
    p.m_bPasteBmpLimit = values.pasteBmpLimit;
    p.m_crSeatColor = values.seatColor;
    p.m_crWBColor = values.wbColor;
    p.m_szPasteBmp = values.pasteBmp;
    p.m_nKickoutScore = values.kickoutScore;
}

void PrintTo(const ClassValues& v, std::ostream* os) {
    *os << "{kickout " << v.kickoutTime << " min, score " << v.kickoutScore << ", no video "
        << v.screenNoVideo << ", paste scale " << v.pasteBmpScale << " limit " << v.pasteBmpLimit
        << " size " << v.pasteBmp.cx << "x" << v.pasteBmp.cy << ", seat 0x" << std::hex
        << v.seatColor << ", board 0x" << v.wbColor << std::dec << "}";
}

}  // namespace sysparamtest
