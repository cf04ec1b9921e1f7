#include "config/ClientConfig.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <sstream>
#include <vector>

#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "platform/AppPaths.h"
#include "platform/FileNotice.h"
#include "platform/IniFile.h"
#include "platform/PasswordVault.h"
#include "protocol/SafeFileName.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNetwork[] = "NETWORK";
constexpr char kInterface[] = "INTERFACE";
constexpr char kOption[] = "Option";
constexpr char kFormat[] = "Format";
constexpr char kDisplay[] = "Display";
constexpr char kVersionInfo[] = "VersionInfo";
constexpr char kSound[] = "Sound";

// Sizes of the buffers the texts were always read into; longer values are cut.
constexpr std::size_t kLongTextSize = 1024;
constexpr std::size_t kUserNameTextSize = 32;

constexpr char kDefaultTempDir[] = "Temp";
constexpr char kEmptyTempDir[] = "temp";
constexpr char kDefaultSkin[] = "Normal";
constexpr char kDefaultLanguage[] = "Language\\ChineseGB.ini";
constexpr char kDefaultSeatSelColor[] = "238 194 81";
constexpr int kDefaultSeatSel[3] = {238, 194, 81};
constexpr char kSkinFolder[] = "Skin";
constexpr char kSmallSkinFile[] = "800.ini";
constexpr char kLargeSkinFile[] = "1024.ini";
constexpr int kSmallScreenMaxWidth = 800;
constexpr SizeValue kDefaultMainSize = {800, 600};
// The main window's size leaves room for the task bar.
constexpr int kMainHeightReduction = 28;
constexpr int kMaxVideoChannels = 8;

constexpr int kNoMin = INT_MIN;
constexpr int kNoMax = INT_MAX;

// One integer key: its default, its clamp and whether SaveConfig writes it.
struct IntKey {
    const char* section;
    const char* key;
    int def;
    bool written;
    int (*get)(const CSysParam&);
    void (*set)(CSysParam&, int);
    int min = kNoMin;
    int max = kNoMax;
};

#define QV_FIELD(expr)                                                                     \
    [](const CSysParam& p) { return static_cast<int>(p.expr); }, [](CSysParam& p, int v) { \
        p.expr = static_cast<std::remove_cvref_t<decltype(p.expr)>>(v);                    \
    }

// Integer keys in the order they are read.
const IntKey kIntKeys[] = {
    {kNetwork, "ServerListenPort", 11016, true, QV_FIELD(m_nServerListenPort)},
    {kNetwork, "NetworkSpeed", 3, true, QV_FIELD(m_Me.networkSpeed)},
    {kNetwork, "SendProtocol", 1, true, QV_FIELD(m_Me.sendProtocol)},
    {kNetwork, "ReceiveProtocol", 1, true, QV_FIELD(m_Me.receiveProtocol)},
    {kNetwork, "Connect", 0, true, QV_FIELD(m_Me.connectionType)},
    {kNetwork, "AssisSearchPort", 7891, false, QV_FIELD(m_nAssisSearchPort)},
    {kNetwork, "ProxyServerPort", 1080, true, QV_FIELD(m_nProxyServerPort)},
    {kNetwork, "ListenPort", 15600, false, QV_FIELD(m_nListenPort)},
    {kNetwork, "PollingLink", 30000, false, QV_FIELD(m_nPollingLink)},
    {kNetwork, "NetSendSpeed", 2, true, QV_FIELD(m_nNetSendSpeed)},
    {kNetwork, "RelayMultiData", 0, true, QV_FIELD(m_bRelayMultiData)},
    {kNetwork, "DistributeByMulti", 0, true, QV_FIELD(m_bDistributeByMulti)},
    {kNetwork, "FileSendSpeed", 512000, true, QV_FIELD(m_nFileSendSpeed)},
    {kInterface, "Quorvin", 0, false, QV_FIELD(m_bQuorvin)},
    {kInterface, "StartUI", 0, false, QV_FIELD(m_nStartUI)},
    {kOption, "VoiceTalkStyle", 0, true, QV_FIELD(m_nVoiceTalkStyle)},
    {kOption, "ScreenCastStyle", 0, true, QV_FIELD(m_nScreenCastStyle)},
    {kOption, "SendScrBlockByBlock", 1, true, QV_FIELD(m_bSendScrBlockByBlock)},
    {kOption, "FastCapScr", 1, true, QV_FIELD(m_bFastCapScr)},
    {kOption, "VideoConfig", 1, false, QV_FIELD(m_bVideoConfig)},
    {kOption, "FollowUI", 0, false, QV_FIELD(m_bFollowUI)},
    {kOption, "EnableSeat", 1, true, QV_FIELD(m_bEnableSeat)},
    {kOption, "AutoHideTools", 0, true, QV_FIELD(m_bAutoHideTools)},
    {kOption, "FloatOtherVideo", 1, true, QV_FIELD(m_bFloatOtherVideo)},
    {kOption, "PlayLoop", 0, true, QV_FIELD(m_bPlayLoop)},
    {kOption, "ShowInfo", 0, true, QV_FIELD(m_bShowInfo)},
    {kOption, "DockSeatLeft", 0, false, QV_FIELD(m_bDockSeatLeft)},
    {kOption, "ShowWebFirst", 0, false, QV_FIELD(m_bShowWebFirst)},
    {kOption, "AutoRoundMonTime", 5, true, QV_FIELD(m_nAutoRoundMonTime)},
    {kOption, "VideoTooltip", 1, true, QV_FIELD(m_bVideoTooltip)},
    {kOption, "CastWhileShow", 0, true, QV_FIELD(m_bCastWhileShow)},
    {kOption, "MaxVocChannel", 8, false, QV_FIELD(m_nMaxVocChannel)},
    {kOption, "MaxVidChannel", 8, false, QV_FIELD(m_nMaxVidChannel), kNoMin, kMaxVideoChannels},
    {kOption, "HaveRenewix", 1, false, QV_FIELD(m_bHaveRenewix)},
    {kOption, "CanRunAsOnePC", 0, false, QV_FIELD(m_bCanRunAsOnePC)},
    {kFormat, "DSV", 1, false, QV_FIELD(m_bDSV)},
    {kFormat, "VoiceCompressStyle", 0, true, QV_FIELD(m_nVoiceCompressStyle)},
    {kFormat, "WavePlayDevice", 0, true, QV_FIELD(m_nWavePlayDevice)},
    {kFormat, "WaveRecordDevice", 0, true, QV_FIELD(m_nWaveRecordDevice)},
    // Read, then forced on: mixing is always done by the program.
    {kFormat, "MixByHardwave", 0, true, QV_FIELD(m_bMixByHardwave)},
    {kFormat, "ImageCompressionStyle", 1, true, QV_FIELD(m_nImageCompressionStyle)},
    {kFormat, "VocPack", 5, true, QV_FIELD(m_nVocPack), 1, 10},
    {kFormat, "VocPlayTempPack", 0, true, QV_FIELD(m_nVocPlayTempPack), 0, 100},
    {kFormat, "VocPlayBuf", 40, true, QV_FIELD(m_nVocPlayBuf)},
    {kFormat, "ImageFormat", 3, true, QV_FIELD(m_nImageFormat)},
    {kFormat, "ImageQuality", 50, true, QV_FIELD(m_nImageQuality)},
    {kFormat, "ImageFPS", 10, true, QV_FIELD(m_nImageFPS)},
    {kFormat, "VideoWidth", 176, true, QV_FIELD(m_szVideo.cx)},
    {kFormat, "VideoHeight", 144, true, QV_FIELD(m_szVideo.cy)},
    {kFormat, "VideoQuality", 50, true, QV_FIELD(m_nVideoQuality)},
    {kFormat, "VideoCompressionStyle", 1, true, QV_FIELD(m_nVideoCompressionStyle)},
    {kFormat, "VideoDriver", 0, true, QV_FIELD(m_nVideoDriver)},
    {kFormat, "VideoFPS", 10, true, QV_FIELD(m_nVideoFPS)},
    {kFormat, "FrameBeforeShow", 20, true, QV_FIELD(m_nFrameBeforeShow)},
    {kFormat, "SendMpg4Head", 0, true, QV_FIELD(m_bSendMpg4Head)},
    {kFormat, "KeyFrameNum", 200, true, QV_FIELD(m_nKeyFrameNum)},
    {kFormat, "RcvBufSize", 12, true, QV_FIELD(m_nRcvBufSize)},
    {kFormat, "DecompressBufSize", 8, true, QV_FIELD(m_nDecompressBufSize)},
    {kFormat, "CompressBufSize", 5, true, QV_FIELD(m_nCompressBufSize)},
    {kFormat, "DelayTime", 100, true, QV_FIELD(m_nDelayTime)},
    {kFormat, "PrintRate", 1, true, QV_FIELD(m_nPrintRate)},
    {kFormat, "ShowVolumn", 1, true, QV_FIELD(m_bShowVolumn)},
    {kFormat, "ReelcastPackSize", 2048, true, QV_FIELD(m_nReelcastPackSize)},
    {kFormat, "ReelcastSendSpeed", 3, true, QV_FIELD(m_nReelcastSendSpeed)},
    {kFormat, "ScrBandWidth", 0, true, QV_FIELD(m_nScrBandWidth)},
    {kFormat, "VideoBandWidth", 0, true, QV_FIELD(m_nVideoBandWidth)},
    {kFormat, "AudioBandWidth", 0, true, QV_FIELD(m_nAudioBandWidth)},
    {kDisplay, "MonitorIndex", 1, true, QV_FIELD(m_nMonitorIndex)},
    {kVersionInfo, "VersionID", 1, false, QV_FIELD(m_nVersionID)},
};

#undef QV_FIELD

// The event sounds: path key, default file, play key.
struct SoundKey {
    const char* pathKey;
    const char* defaultPath;
    const char* playKey;
};
constexpr SoundKey kSoundKeys[kEventSoundCount] = {
    {"RcvHandup", "Sound\\handup.wav", "PlayRcvHandup"},
    {"StartVoiceCast", "Sound\\StartVoice.wav", "PlayStartVoiceCast"},
    {"AskForTalk", "Sound\\AskForTalk.wav", "PlayAskForTalk"},
    {"RcvRequest", "Sound\\RcvRequest.wav", "PlayRcvRequest"},
    {"StartClass", "Sound\\StartClass.wav", "PlayStartClass"},
    {"RcvMsg", "Sound\\msg.wav", "PlayRcvMsg"},
};

// The keys SaveConfig writes, in the order it writes them. "*" marks keys whose value is made
// by SaveTo itself rather than taken from the integer table.
struct WrittenKey {
    const char* section;
    const char* key;
};
constexpr WrittenKey kWriteOrder[] = {
    {kNetwork, "ServerListenPort"},
    {kNetwork, "NetworkSpeed"},
    {kNetwork, "SendProtocol"},
    {kNetwork, "ReceiveProtocol"},
    {kNetwork, "Connect"},
    {kNetwork, "*ServerListenIP"},
    {kNetwork, "*Username"},
    {kNetwork, "*ProxyServerIP"},
    {kNetwork, "ProxyServerPort"},
    {kNetwork, "*ProxyServerUSERNAME"},
    {kNetwork, "*ProxyServerPASSWORD"},
    {kNetwork, "RelayMultiData"},
    {kNetwork, "*MulticastBindIP"},
    {kNetwork, "NetSendSpeed"},
    {kNetwork, "DistributeByMulti"},
    {kNetwork, "FileSendSpeed"},
    {kOption, "VoiceTalkStyle"},
    {kOption, "ScreenCastStyle"},
    {kOption, "EnableSeat"},
    {kOption, "*TempDir"},
    {kOption, "*CurSkin"},
    {kOption, "AutoHideTools"},
    {kOption, "PlayLoop"},
    {kOption, "FloatOtherVideo"},
    {kOption, "ShowInfo"},
    {kOption, "CastWhileShow"},
    {kOption, "AutoRoundMonTime"},
    {kOption, "VideoTooltip"},
    {kOption, "SendScrBlockByBlock"},
    {kOption, "FastCapScr"},
    {kFormat, "VoiceCompressStyle"},
    {kFormat, "*WaveFormat"},
    {kFormat, "WavePlayDevice"},
    {kFormat, "WaveRecordDevice"},
    {kFormat, "VocPack"},
    {kFormat, "VocPlayBuf"},
    {kFormat, "MixByHardwave"},
    {kFormat, "VocPlayTempPack"},
    {kFormat, "ImageCompressionStyle"},
    {kFormat, "ImageFormat"},
    {kFormat, "ImageQuality"},
    {kFormat, "ImageFPS"},
    {kFormat, "VideoWidth"},
    {kFormat, "VideoHeight"},
    {kFormat, "VideoQuality"},
    {kFormat, "VideoCompressionStyle"},
    {kFormat, "VideoFPS"},
    {kFormat, "VideoDriver"},
    {kFormat, "FrameBeforeShow"},
    {kFormat, "SendMpg4Head"},
    {kFormat, "KeyFrameNum"},
    {kFormat, "RcvBufSize"},
    {kFormat, "DecompressBufSize"},
    {kFormat, "CompressBufSize"},
    {kFormat, "ShowVolumn"},
    {kFormat, "DelayTime"},
    {kFormat, "PrintRate"},
    {kFormat, "ReelcastPackSize"},
    {kFormat, "ReelcastSendSpeed"},
    {kFormat, "ScrBandWidth"},
    {kFormat, "VideoBandWidth"},
    {kFormat, "AudioBandWidth"},
    {kDisplay, "MonitorIndex"},
};

const IntKey* FindIntKey(std::string_view section, std::string_view key) {
    for (const IntKey& k : kIntKeys) {
        if (section == k.section && key == k.key) return &k;
    }
    return nullptr;
}

// A text value cut as a buffer of size bytes would hold it.
std::string GetText(const IniFile& ini, const char* section, const char* key, std::string_view def,
                    std::size_t size) {
    const std::string value = ini.GetString(section, key, def);
    return value.substr(0, Utf8PrefixLength(value, size - 1));
}

std::string Slashes(std::string_view stored) {
    std::string text(stored);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool HasDriveColon(std::string_view value) {
    return value.find(':') != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return IniFile::NamesEqual(a, b);
}

// Up to three blank-separated decimal numbers; those missing keep their defaults.
COLORREF ParseSeatSelColor(const std::string& text) {
    int rgb[3] = {kDefaultSeatSel[0], kDefaultSeatSel[1], kDefaultSeatSel[2]};
    std::istringstream in(text);
    for (int& c : rgb) {
        long long n = 0;
        if (!(in >> n)) break;
        c = static_cast<int>(n & 0xFF);
    }
    return static_cast<COLORREF>(rgb[0]) | (static_cast<COLORREF>(rgb[1]) << 8) |
           (static_cast<COLORREF>(rgb[2]) << 16);
}

// Two blank-separated decimal numbers; those missing keep their defaults.
SizeValue ParseSize(const std::string& text, SizeValue def) {
    std::istringstream in(text);
    long long w = 0;
    long long h = 0;
    if (in >> w) {
        def.cx = static_cast<int>(std::clamp<long long>(w, INT_MIN, INT_MAX));
        if (in >> h) def.cy = static_cast<int>(std::clamp<long long>(h, INT_MIN, INT_MAX));
    }
    return def;
}

// Folders under the program's Skin folder, sorted so that the choice of the first one does
// not depend on the file system's listing order.
std::vector<std::string> ListSkins(const fs::path& skinRoot) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(skinRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_directory(typeEc)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string DataBase() {
    return WithTrailingSlash(AppPaths::DataDir().string());
}

}  // namespace

fs::path ClientConfig::ConfigFilePath() {
    return AppPaths::SeedConfigFile(kFileName);
}

fs::path ClientConfig::WinIniPath() {
    return AppPaths::ConfigDir() / std::string(kWinIniName);
}

std::string ClientConfig::ReceiveDirFromTempDir(std::string_view value, const std::string& base) {
    std::string name = value.empty() ? std::string(kEmptyTempDir) : std::string(value);
    if (name.front() != '/' && name.front() != '\\' && HasDriveColon(name)) {
        name = kDefaultTempDir;  // a drive of another system
    }
    const bool absolute = name.front() == '/';
    name = Slashes(name);
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (absolute) return name;
    while (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    std::string dir = WithTrailingSlash(base) + name;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string ClientConfig::TempDirFromReceiveDir(const std::string& receiveDir,
                                                const std::string& base,
                                                std::string_view loginName) {
    std::string value = receiveDir;
    const std::string prefix = WithTrailingSlash(base);
    if (value.compare(0, prefix.size(), prefix) == 0) value.erase(0, prefix.size());
    const std::string safe = MakeSafeFileName(loginName);
    if (!safe.empty()) {
        const std::string userPart = "/" + safe;
        if (value.size() > userPart.size() &&
            value.compare(value.size() - userPart.size(), userPart.size(), userPart) == 0) {
            value.erase(value.size() - userPart.size());
        }
    }
    return value.empty() ? std::string(kDefaultTempDir) : value;
}

void ClientConfig::Load(CSysParam& param) {
    IniFile ini(ConfigFilePath());
    // A missing file gives the defaults quietly; a damaged one gives them too, said aloud.
    const IniFile::LoadResult read = ini.LoadChecked();
    if (read != IniFile::LoadResult::kRead && read != IniFile::LoadResult::kMissing)
        FileNotice::Refused(ini.Path(), IniFile::Problem(read),
                            "the default settings are used (and written when the program "
                            "closes)");
    LoadFrom(param, ini);
}

void ClientConfig::LoadFrom(CSysParam& p, const IniFile& ini) {
    const std::string& programDir = p.m_szProgramDir;

    for (const IntKey& k : kIntKeys) {
        const int value = std::clamp(ini.GetInt(k.section, k.key, k.def), k.min, k.max);
        k.set(p, value);
    }
    p.m_bMixByHardwave = 1;
    p.m_bRelayActive = p.m_bRelayMultiData;

    // [NETWORK] texts.
    p.m_szMulticastBindIP = GetText(ini, kNetwork, "MulticastBindIP", "0.0.0.0", kAddressTextSize);
    p.m_strServer = GetText(ini, kNetwork, "ServerListenIP", "127.0.0.1", kLongTextSize);
    const std::string user = GetText(ini, kNetwork, "Username", "Teacher", kUserNameTextSize);
    SetFixedText(p.m_Me.loginName, user);
    SetFixedText(p.m_Me.displayName, user);
    p.m_strProxyServerIP = GetText(ini, kNetwork, "ProxyServerIP", "192.168.0.1", kLongTextSize);
    p.m_strProxyUser = GetText(ini, kNetwork, "ProxyServerUSERNAME", "", kLongTextSize);

    const std::string stored = GetText(ini, kNetwork, "ProxyServerPASSWORD", "", kLongTextSize);
    p.m_strProxyPassword.clear();
    p.m_strProxyPasswordUnread.clear();
    p.m_bPlainPasswordRead = false;
    if (PasswordVault::IsProtected(stored)) {
        if (std::optional<std::string> plain = PasswordVault::Default().Reveal(stored)) {
            p.m_strProxyPassword = std::move(*plain);
        } else {
            p.m_strProxyPasswordUnread = stored;
        }
    } else {
        // An older file's plain value: the start-up rewrites the file at once, protected.
        p.m_strProxyPassword = stored;
        p.m_bPlainPasswordRead = !stored.empty();
    }

    // [INTERFACE]
    const std::string home = GetText(ini, kInterface, "HomePage", "", kLongTextSize);
    const std::size_t mark = home.find("%s");
    p.m_strHomePage = mark == std::string::npos
                          ? home
                          : home.substr(0, mark) + programDir + Slashes(home.substr(mark + 2));
    const std::string start = GetText(ini, kInterface, "StartPage", "", kLongTextSize);
    p.m_strStartPage = start.empty() ? std::string() : programDir + Slashes(start);

    // [Option] texts.
    p.m_szCurSkin = GetText(ini, kOption, "CurSkin", kDefaultSkin, kSkinNameSize);
    const std::string language =
        GetText(ini, kOption, "CurLanguage", kDefaultLanguage, kSkinNameSize);
    p.m_szLanguageFile = (HasDriveColon(language) || language.starts_with('/'))
                             ? Slashes(language)
                             : programDir + Slashes(language);
    p.m_szReceiveDir = ReceiveDirFromTempDir(
        GetText(ini, kOption, "TempDir", kDefaultTempDir, kLongTextSize), DataBase());
    p.m_szTitle = GetText(ini, kOption, "Title", "", kTitleSize);

    // [Format] texts.
    p.m_crSeatSelColor = ParseSeatSelColor(
        GetText(ini, kFormat, "SeatSelColor", kDefaultSeatSelColor, kLongTextSize));

    // [VersionInfo] texts.
    p.m_szVersionStr = GetText(ini, kVersionInfo, "VersionStr", "", kVersionTextSize);

    // Skins.
    const fs::path skinRoot = fs::path(programDir) / kSkinFolder;
    p.m_SkinNames = ListSkins(skinRoot);
    const bool found =
        std::any_of(p.m_SkinNames.begin(), p.m_SkinNames.end(),
                    [&](const std::string& n) { return EqualsNoCase(n, p.m_szCurSkin); });
    if (!found && !p.m_SkinNames.empty()) {
        FileNotice::Refused(skinRoot / p.m_szCurSkin, "no such skin",
                            "the skin \"" + p.m_SkinNames.front() + "\" is used");
        p.m_szCurSkin = p.m_SkinNames.front();
    }
    const char* skinFile =
        p.ScreenWidthForSkin() <= kSmallScreenMaxWidth ? kSmallSkinFile : kLargeSkinFile;
    p.m_szSkinIni = (skinRoot / p.m_szCurSkin / skinFile).string();
    IniFile skin(p.m_szSkinIni);
    if (const IniFile::LoadResult read = skin.LoadChecked();
        read != IniFile::LoadResult::kRead && read != IniFile::LoadResult::kMissing)
        FileNotice::Refused(skin.Path(), IniFile::Problem(read), "the skin's defaults are used");
    p.m_szMain = ParseSize(skin.GetString("Main", "size", "800 600"), kDefaultMainSize);
    p.m_szMain.cy -= kMainHeightReduction;

    // [Sound]
    for (std::size_t i = 0; i < kEventSoundCount; ++i) {
        const SoundKey& k = kSoundKeys[i];
        std::string path =
            p.MakeFullPath(GetText(ini, kSound, k.pathKey, k.defaultPath, kLongTextSize));
        path.resize(Utf8PrefixLength(path, kMaxPathSize - 1));
        p.m_Sounds[i].path = std::move(path);
        p.m_Sounds[i].play = ini.GetInt(kSound, k.playKey, 1);
    }
    // The login history ([SysParam] of WinIniPath()) is read by its own loader.
}

void ClientConfig::Save(CSysParam& param) {
    const fs::path path = ConfigFilePath();
    if (path.empty() || !AppPaths::EnsureDir(path.parent_path())) return;
    IniFile ini(path);
    // Keep what the program does not write (installer keys, comments); a damaged file is
    // written anew.
    ini.LoadChecked();
    SaveTo(param, ini);
    ini.Save();  // a file that cannot be written stays as it was
}

void ClientConfig::SaveTo(CSysParam& p, IniFile& ini) {
    for (const WrittenKey& w : kWriteOrder) {
        const std::string_view key = w.key;
        if (!key.starts_with('*')) {
            const IntKey* k = FindIntKey(w.section, key);
            if (k != nullptr) ini.SetInt(w.section, key, k->get(p));
            continue;
        }
        const std::string_view name = key.substr(1);
        std::string value;
        if (name == "ServerListenIP") {
            value = p.m_strServer;
        } else if (name == "Username") {
            value = std::string(FixedTextView(p.m_Me.loginName));
        } else if (name == "ProxyServerIP") {
            value = p.m_strProxyServerIP;
        } else if (name == "ProxyServerUSERNAME") {
            value = p.m_strProxyUser;
        } else if (name == "ProxyServerPASSWORD") {
            if (p.m_strProxyPassword.empty()) {
                value = p.m_strProxyPasswordUnread;
            } else if (std::optional<std::string> sealed =
                           PasswordVault::Default().Protect(p.m_strProxyPassword)) {
                value = std::move(*sealed);
            } else {
                // Never in clear: the password is forgotten and the user told once.
                p.m_bProxyPasswordNotRemembered = true;
                p.TellPasswordNotRemembered();
            }
        } else if (name == "MulticastBindIP") {
            value = p.m_szMulticastBindIP;
        } else if (name == "TempDir") {
            value = TempDirFromReceiveDir(p.m_szReceiveDir, DataBase(),
                                          FixedTextView(p.m_Me.loginName));
        } else if (name == "CurSkin") {
            value = p.m_szCurSkin;
        } else if (name == "WaveFormat") {
            value = std::to_string(p.m_nWaveFormat);
        }
        // A value that cannot be written as one line (SetString refuses it) keeps the old one.
        ini.SetString(w.section, name, value);
    }
    for (std::size_t i = 0; i < kEventSoundCount; ++i) {
        ini.SetString(kSound, kSoundKeys[i].pathKey, p.m_Sounds[i].path);
        ini.SetInt(kSound, kSoundKeys[i].playKey, p.m_Sounds[i].play);
    }
    // The login history is written by its own saver.
}
