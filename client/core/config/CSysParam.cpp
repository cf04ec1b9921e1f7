#include "config/CSysParam.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <filesystem>

#include "base/FixedText.h"
#include "config/ClientConfig.h"
#include "platform/AppPaths.h"

namespace fs = std::filesystem;

namespace {

// Without a screen to ask, the larger skin layout is chosen.
constexpr int kScreenWidthWithoutScreen = 1024;

std::unique_ptr<CSysParam>& Instance() {
    static std::unique_ptr<CSysParam> instance;
    return instance;
}

}  // namespace

CSysParam::CSysParam() {
    std::string dir = AppPaths::ProgramDataDir().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    m_szProgramDir = std::move(dir);
    m_szReceiveDir = ClientConfig::ReceiveDirFromTempDir("", AppPaths::DataDir().string());
}

CSysParam::~CSysParam() = default;

void CSysParam::Initialise() {
    LoadConfig();
    InitSpeedPresets();
}

void CSysParam::LoadConfig() {
    ClientConfig::Load(*this);
    LoadLoginHistory();
}

void CSysParam::SaveConfig() {
    ClientConfig::Save(*this);
}

void CSysParam::InitSpeedPresets() {
    m_Presets = MakeNetSpeedPresets();
}

bool CSysParam::SetVideoParams(int preset) {
    if (preset < 0 || preset >= static_cast<int>(kNetSpeedPresetCount)) return false;
    const NET_SPEED_PRESET& p = m_Presets[static_cast<std::size_t>(preset)];
    m_nVideoCompressionStyle = p.videoCompressionStyle;
    m_szVideo = {p.videoWidth, p.videoHeight};
    m_nVideoQuality = p.videoQuality;
    m_nVideoFPS = p.videoFPS;
    m_nVideoBandWidth = p.videoBandWidth;
    m_nVoiceCompressStyle = p.voiceCompressStyle;
    m_nImageCompressionStyle = p.imageCompressionStyle;
    m_nImageQuality = p.imageQuality;
    m_nImageFPS = p.imageFPS;
    m_nScrBandWidth = p.scrBandWidth;
    return true;
}

void CSysParam::ReadMediaParams(const MEDIA_SETTINGS& record) {
    const MEDIA_SETTINGS s = ClampMediaSettings(record);
    m_nVideoCompressionStyle = s.videoCompressionStyle;
    m_szVideo = {s.videoWidth, s.videoHeight};
    m_nVideoQuality = s.videoQuality;
    m_nVideoFPS = s.videoFPS;
    m_nVideoBandWidth = s.videoBandWidth;
    m_nVoiceCompressStyle = s.voiceCompressStyle;
    m_nImageCompressionStyle = s.imageCompressionStyle;
    m_nImageQuality = s.imageQuality;
    m_nImageFPS = s.imageFPS;
    m_nScrBandWidth = s.scrBandWidth;
}

bool CSysParam::ReadMediaParams(const BYTE* data, std::size_t len) {
    MEDIA_SETTINGS record;
    if (!ReadMediaSettings(data, len, &record)) return false;
    ReadMediaParams(record);
    return true;
}

MEDIA_SETTINGS CSysParam::CurrentMediaSettings() const {
    // Narrowed as the record's fields are; values kept in range by ReadMediaParams and the
    // settings pages.
    MEDIA_SETTINGS s;
    s.videoCompressionStyle = static_cast<BYTE>(m_nVideoCompressionStyle);
    s.videoWidth = static_cast<WORD>(m_szVideo.cx);
    s.videoHeight = static_cast<WORD>(m_szVideo.cy);
    s.videoQuality = static_cast<BYTE>(m_nVideoQuality);
    s.videoFPS = static_cast<BYTE>(m_nVideoFPS);
    s.videoBandWidth = static_cast<WORD>(m_nVideoBandWidth);
    s.voiceCompressStyle = static_cast<BYTE>(m_nVoiceCompressStyle);
    s.imageCompressionStyle = static_cast<BYTE>(m_nImageCompressionStyle);
    s.imageQuality = static_cast<BYTE>(m_nImageQuality);
    s.imageFPS = static_cast<BYTE>(m_nImageFPS);
    s.scrBandWidth = static_cast<WORD>(m_nScrBandWidth);
    return s;
}

std::string CSysParam::MakeFullPath(const std::string& name) const {
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return name;
    std::string relative = AppPaths::FromStoredPath(name).string();
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return m_szProgramDir + relative;
}

BOOL CSysParam::IsTeacherSide() const {
    return (m_Me.role == kRoleTeacher || m_Me.role == kRoleAssistant) ? 1 : 0;
}

int CSysParam::IsInCharge() const {
    return static_cast<int>(m_Me.flags & kUserFlagInCharge);
}

BOOL CSysParam::HasTeacherOrAssistant() const {
    return (m_Teacher.id != 0 || m_Assistant.id != 0) ? 1 : 0;
}

bool CSysParam::PlayEventSound(UINT sound, BOOL repeat) {
    std::lock_guard<std::mutex> lock(m_soundLock);
    if (sound >= kEventSoundCount) return false;
    const EVENT_SOUND& entry = m_Sounds[sound];
    if (!entry.play || entry.path.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(entry.path), ec)) return false;
    if (m_soundPlayer) m_soundPlayer(entry.path, repeat != 0);
    return true;
}

void CSysParam::StopEventSound() {
    std::lock_guard<std::mutex> lock(m_soundLock);
    if (m_soundPlayer) m_soundPlayer(std::string(), false);
}

void CSysParam::SetSoundPlayer(SoundPlayer player) {
    std::lock_guard<std::mutex> lock(m_soundLock);
    m_soundPlayer = std::move(player);
}

void CSysParam::SetPasswordNotRememberedCallback(std::function<void()> callback) {
    m_onPasswordNotRemembered = std::move(callback);
}

void CSysParam::TellPasswordNotRemembered() const {
    if (m_bPasswordNoticeGiven) return;
    m_bPasswordNoticeGiven = true;
    if (m_onPasswordNotRemembered) m_onPasswordNotRemembered();
}

void CSysParam::PasswordNotProtected() const {
    TellPasswordNotRemembered();
}

BOOL CSysParam::LoadSkinLayout(BOOL teacherSide) {
    SkinLayout::Load(*this, teacherSide != 0);
    return m_bSkinLoaded;
}

BOOL CSysParam::LoadSkin(BOOL teacherSide, const std::string& name) {
    m_szCurSkin = name.substr(0, Utf8PrefixLength(name, kSkinNameSize - 1));
    m_bSkinLoaded = 0;
    return LoadSkinLayout(teacherSide);
}

int CSysParam::ScreenWidthForSkin() const {
    if (m_nScreenWidthForSkin > 0) return m_nScreenWidthForSkin;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return screen->geometry().width();
        }
    }
    return kScreenWidthWithoutScreen;
}

CSysParam& SysParam() {
    std::unique_ptr<CSysParam>& instance = Instance();
    if (!instance) instance = std::make_unique<CSysParam>();
    return *instance;
}

void ResetSysParamForTesting(std::unique_ptr<CSysParam> replacement) {
    Instance() = std::move(replacement);
}
