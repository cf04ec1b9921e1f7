#include "config/UserProfile.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/PathHelpers.h"
#include "platform/AppPaths.h"
#include "platform/FileNotice.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProfileFormat = "Format";
constexpr std::string_view kScore = "SCORE";
// The program's own settings file shares the folder; a login of that name gets no profile so
// that the two never mix.
constexpr std::string_view kReservedName = "KvClt";
constexpr int kSizeNumbers = 2;

// Case is kept: only whole components count as "inside".
std::optional<fs::path> RelativeInside(const fs::path& path, const fs::path& folder) {
    if (folder.empty() || path.empty()) return std::nullopt;
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    return relative;
}

}  // namespace

bool UserProfile::IsProfileLoginName(std::string_view login) {
    if (!IsPlainFileName(login)) return false;
    if (login.find(':') != std::string_view::npos) return false;
    if (std::any_of(login.begin(), login.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return false;
    }
    return login != kReservedName;
}

std::optional<fs::path> UserProfile::ProfilePath(const fs::path& folder, std::string_view login) {
    if (!IsProfileLoginName(login)) return std::nullopt;
    return folder / (std::string(login) + std::string(kExtension));
}

std::string UserProfile::StoredCourseName(std::string_view courseName, const fs::path& programDir) {
    const auto relative = RelativeInside(AppPaths::FromStoredPath(courseName), programDir);
    return relative ? "#" + relative->generic_string() : std::string();
}

std::string UserProfile::CourseNameFromStored(std::string_view stored, const fs::path& programDir) {
    if (stored.starts_with('#')) {
        stored.remove_prefix(1);
        return (programDir / AppPaths::FromStoredPath(stored)).string();
    }
    return AppPaths::FromStoredPath(stored).string();
}

void UserProfile::LoadFrom(const IniFile& ini, const fs::path& programDir) {
    const int kickoutTime = ini.GetInt(kProfileFormat, "KickoutTime", kDefaultKickoutTime);
    m_nKickoutTime = kickoutTime == 0 ? kKickoutTimeForZero : kickoutTime;
    m_bScreenNoVideo = ini.GetInt(kProfileFormat, "ScreenNOVideo", 1);
    m_bPasteBmpScale = ini.GetInt(kProfileFormat, "PasteBmpScale", 0);
    m_bPasteBmpLimit = ini.GetInt(kProfileFormat, "PasteBmpLimit", 1);
    const int seat = ini.GetInt(kProfileFormat, "SeatColor", static_cast<int>(kDefaultSeatColor));
    m_crSeatColor = seat == 0 ? kDefaultSeatColor : static_cast<DWORD>(seat);
    const int board = ini.GetInt(kProfileFormat, "WBColor", static_cast<int>(kDefaultWBColor));
    m_crWBColor = board == 0 ? kDefaultWBColor : static_cast<DWORD>(board);
    m_nTVoiceStopS = ini.GetInt(kProfileFormat, "TVoiceStopS", 0);
    m_bAutoAuthorizeCastVideo = ini.GetInt(kProfileFormat, "AutoAuthoizeCastVideo", 0);
    m_bAutoAuthorizeCastVoice = ini.GetInt(kProfileFormat, "AutoAuthoizeCastVoice", 0);
    m_bAutoAuthorizeCastScr = ini.GetInt(kProfileFormat, "AutoAuthoizeCastScr", 0);
    m_bAutoAuthorizeRunCourse = ini.GetInt(kProfileFormat, "AutoAuthoizeRunCourse", 0);
    m_bAutoAuthorizeControlStu = ini.GetInt(kProfileFormat, "AutoAuthoizeControlStu", 0);
    m_strCourseName = CourseNameFromStored(ini.GetString(kProfileFormat, "CourseName"), programDir);

    std::array<int, kSizeNumbers> size{};
    ReadNumbers(ini.GetString(kProfileFormat, "SizePasteBmp", "320 240"), size);
    m_szPasteBmp = SanePasteSize(size[0], size[1]);

    const int score = ini.GetInt(kScore, "Kickout", kDefaultKickoutScore);
    m_nKickoutScore = score == 0 ? kDefaultKickoutScore : score;

    m_RemoteCmds.Load(ini);
}

void UserProfile::SaveTo(IniFile& ini, const fs::path& programDir) const {
    ini.SetInt(kProfileFormat, "PasteBmpScale", m_bPasteBmpScale);
    ini.SetInt(kProfileFormat, "KickoutTime", m_nKickoutTime);
    ini.SetInt(kProfileFormat, "ScreenNOVideo", m_bScreenNoVideo);
    ini.SetInt(kProfileFormat, "PasteBmpLimit", m_bPasteBmpLimit);
    ini.SetInt(kProfileFormat, "SeatColor", static_cast<int>(m_crSeatColor));
    ini.SetInt(kProfileFormat, "WBColor", static_cast<int>(m_crWBColor));
    ini.SetString(kProfileFormat, "SizePasteBmp",
                  std::to_string(m_szPasteBmp.cx) + " " + std::to_string(m_szPasteBmp.cy));
    ini.SetInt(kProfileFormat, "AutoAuthoizeCastVideo", m_bAutoAuthorizeCastVideo);
    ini.SetInt(kProfileFormat, "AutoAuthoizeCastVoice", m_bAutoAuthorizeCastVoice);
    ini.SetInt(kProfileFormat, "AutoAuthoizeCastScr", m_bAutoAuthorizeCastScr);
    ini.SetInt(kProfileFormat, "AutoAuthoizeRunCourse", m_bAutoAuthorizeRunCourse);
    ini.SetInt(kProfileFormat, "AutoAuthoizeControlStu", m_bAutoAuthorizeControlStu);
    ini.SetString(kProfileFormat, "CourseName", StoredCourseName(m_strCourseName, programDir));
    ini.SetInt(kScore, "Kickout", m_nKickoutScore);
    ini.SetInt(kProfileFormat, "TVoiceStopS", m_nTVoiceStopS);
    m_RemoteCmds.Save(ini);
}

bool UserProfile::LoadUserProfile(const fs::path& folder, std::string_view login,
                                  const fs::path& programDir) {
    const auto path = ProfilePath(folder, login);
    if (!path) return false;
    IniFile ini(*path);
    // A missing file gives the defaults quietly; a damaged one gives them too, said aloud.
    const IniFile::LoadResult read = ini.LoadChecked();
    if (read != IniFile::LoadResult::kRead && read != IniFile::LoadResult::kMissing)
        FileNotice::Refused(*path, IniFile::Problem(read),
                            "the default personal settings are used");
    LoadFrom(ini, programDir);
    return true;
}

bool UserProfile::SaveUserProfile(const fs::path& folder, std::string_view login,
                                  const fs::path& programDir) const {
    const auto path = ProfilePath(folder, login);
    if (!path || !AppPaths::EnsureDir(folder)) return false;
    IniFile ini(*path);
    ini.LoadChecked();  // a damaged file is written anew
    SaveTo(ini, programDir);
    return ini.Save();
}
