#include "player/CPlayerConfig.h"

#include <algorithm>

#include "platform/AppPaths.h"
#include "platform/IniFile.h"

namespace {

CPlayerConfig* g_config = nullptr;

constexpr char kLanguageSection[] = "Language";
constexpr char kNetSection[] = "NetWork";
constexpr char kVideoSection[] = "VideoBmp";
constexpr char kDisplaySection[] = "Display";
constexpr char kFormatSection[] = "Format";
constexpr char kFileSection[] = "FILE";
constexpr int kConfigMaxPort = 65535;
// More recent addresses than this are not read back (the list grows by one per new address).
constexpr int kMaxRecentUrls = 1000;

// A stored text cut to the width of its field, at a character boundary.
std::string Cut(std::string text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

int ClampPort(int port) {
    return std::clamp(port, 0, kConfigMaxPort);
}

}  // namespace

CPlayerConfig& PlayerConfig() {
    static CPlayerConfig fallback;
    return g_config ? *g_config : fallback;
}

void SetPlayerConfig(CPlayerConfig* config) {
    g_config = config;
}

std::filesystem::path CPlayerConfig::DefaultPath() {
    return AppPaths::ConfigDir() / kFileName;
}

std::filesystem::path CPlayerConfig::DockStatePath() {
    return AppPaths::ConfigDir() / kDockStateFileName;
}

CPlayerConfig::CPlayerConfig(std::filesystem::path folder) : programFolder(std::move(folder)) {}

int CPlayerConfig::ClampSeekTemp(int megabytes) {
    return std::clamp(megabytes, kMinSeekTemp, kMaxSeekTemp);
}

void CPlayerConfig::Load(const std::filesystem::path& path) {
    IniFile ini(path);
    ini.Load();  // a missing or unreadable file: every default
    curLanguage = Cut(ini.GetString(kLanguageSection, "CurLanguage", kDefaultLanguage), kPathChars);
    mtpIp = Cut(ini.GetString(kNetSection, "MTPIP", kDefaultGroup), kAddressChars);
    mtpPort = ClampPort(ini.GetInt(kNetSection, "MTPPort", kDefaultSearchPort));
    bindIp = Cut(ini.GetString(kNetSection, "BindIP", kDefaultBindIp), kAddressChars);
    mtpIpLogin = Cut(ini.GetString(kNetSection, "MTPIPLogin", kDefaultGroup), kAddressChars);
    mtpPortLogin = ClampPort(ini.GetInt(kNetSection, "MTPPortLogin", kDefaultLoginPort));
    registerAsp =
        Cut(ini.GetString(kNetSection, "RegisterAsp", kDefaultRegisterAsp), kRegisterAspChars);
    userName = Cut(ini.GetString(kNetSection, "UserName", ""), kAddressChars);
    serverIp = Cut(ini.GetString(kNetSection, "ServerIP", ""), kAddressChars);
    videoPicture = Cut(ini.GetString(kVideoSection, "FileName", ""), kPathChars);
    monitorIndex = ini.GetInt(kDisplaySection, "MonitorIndex", 1) == 2 ? 2 : 1;
    sendMpg4Head = ini.GetInt(kFormatSection, "SendMpg4Head", 0) != 0 ? 1 : 0;
    // Held to its range here too: a hand-edited file must not make a seek replay gigabytes.
    seekTemp = ClampSeekTemp(ini.GetInt(kFormatSection, "SeekTemp", kDefaultSeekTemp));
}

bool CPlayerConfig::Save(const std::filesystem::path& path) const {
    if (!AppPaths::EnsureDir(path.parent_path())) return false;
    IniFile ini(path);
    ini.Load();  // keep what this object does not own (recent addresses, the language, ...)
    ini.SetString(kNetSection, "MTPIP", mtpIp);
    ini.SetInt(kNetSection, "MTPPort", mtpPort);
    ini.SetString(kNetSection, "BindIP", bindIp);
    ini.SetString(kNetSection, "MTPIPLogin", mtpIpLogin);
    ini.SetInt(kNetSection, "MTPPortLogin", mtpPortLogin);
    ini.SetString(kNetSection, "RegisterAsp", registerAsp);
    ini.SetString(kNetSection, "UserName", userName);
    ini.SetString(kNetSection, "ServerIP", serverIp);
    ini.SetInt(kDisplaySection, "MonitorIndex", monitorIndex);
    ini.SetInt(kFormatSection, "SendMpg4Head", sendMpg4Head);
    ini.SetInt(kFormatSection, "SeekTemp", ClampSeekTemp(seekTemp));
    return ini.Save();
}

std::filesystem::path CPlayerConfig::Resolve(const std::string& stored) const {
    if (stored.empty()) return {};
    const std::filesystem::path p = AppPaths::FromStoredPath(stored);
    // "C:..." style values and absolute paths are used as they are.
    if (stored.find(':') != std::string::npos || p.is_absolute()) return p;
    return programFolder / p;
}

std::filesystem::path CPlayerConfig::LanguagePath() const {
    return Resolve(curLanguage);
}

std::filesystem::path CPlayerConfig::VideoPicturePath() const {
    return Resolve(videoPicture);
}

bool CPlayerConfig::SaveLanguage(const std::filesystem::path& path,
                                 const std::filesystem::path& language) {
    std::string stored = language.string();
    if (!programFolder.empty()) {
        std::error_code ec;
        const auto rel = std::filesystem::relative(language, programFolder, ec);
        if (!ec && !rel.empty() && *rel.begin() != "..") stored = rel.generic_string();
    }
    curLanguage = Cut(stored, kPathChars);
    if (!AppPaths::EnsureDir(path.parent_path())) return false;
    IniFile ini(path);
    ini.Load();
    ini.SetString(kLanguageSection, "CurLanguage", curLanguage);
    return ini.Save();
}

std::vector<std::string> CPlayerConfig::LoadRecentUrls(const std::filesystem::path& path) {
    IniFile ini(path);
    ini.Load();
    const int count = std::clamp(ini.GetInt(kFileSection, "Count", 0), 0, kMaxRecentUrls);
    std::vector<std::string> urls;
    for (int i = 1; i <= count; ++i) {
        std::string url =
            Cut(ini.GetString(kFileSection, "Path" + std::to_string(i), ""), kRecentUrlChars);
        urls.push_back(std::move(url));
    }
    return urls;
}

bool CPlayerConfig::SaveRecentUrls(const std::filesystem::path& path,
                                   const std::vector<std::string>& urls) {
    if (!AppPaths::EnsureDir(path.parent_path())) return false;
    IniFile ini(path);
    ini.Load();
    ini.DeleteSection(kFileSection);
    const int count = static_cast<int>(std::min<std::size_t>(urls.size(), kMaxRecentUrls));
    ini.SetInt(kFileSection, "Count", count);
    for (int i = 0; i < count; ++i)
        ini.SetString(kFileSection, "Path" + std::to_string(i + 1),
                      Cut(urls[static_cast<std::size_t>(i)], kRecentUrlChars));
    return ini.Save();
}
