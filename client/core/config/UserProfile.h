// One user's own settings, kept in "<login name>.dat" in the per-user settings folder: the class
// settings, the assistant's automatic powers, the course list opened last and the remote-command
// list.
//
// Only login names that can name a file there get one: a name with "/", "\" or ":", a control
// character, "." or "..", or the name of the program's own settings file names no profile, and
// then nothing is read or written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/ClassParameters.h"
#include "config/RemoteCommandList.h"

class IniFile;

class UserProfile : public ClassParameters {
  public:
    static constexpr std::string_view kExtension = ".dat";

    int m_nTVoiceStopS = 0;
    BOOL m_bAutoAuthorizeCastVideo = 0;
    BOOL m_bAutoAuthorizeCastVoice = 0;
    BOOL m_bAutoAuthorizeCastScr = 0;
    BOOL m_bAutoAuthorizeRunCourse = 0;
    BOOL m_bAutoAuthorizeControlStu = 0;
    // The course list file opened last. Stored as "#" and the path relative to the program
    // folder when it lies there; any other file is forgotten at the next save.
    std::string m_strCourseName;
    RemoteCommandList m_RemoteCmds;

    static bool IsProfileLoginName(std::string_view login);
    // folder / (login + ".dat"), or nothing for a login name that names no profile.
    static std::optional<std::filesystem::path> ProfilePath(const std::filesystem::path& folder,
                                                            std::string_view login);

    // Reads the profile of login in folder; a missing file or key gives the defaults. False,
    // with every field left as it was, when the login name names no profile.
    bool LoadUserProfile(const std::filesystem::path& folder, std::string_view login,
                         const std::filesystem::path& programDir);
    // Writes it (keys the program does not know are kept). False when the login name names no
    // profile (nothing is written) or the file cannot be written.
    bool SaveUserProfile(const std::filesystem::path& folder, std::string_view login,
                         const std::filesystem::path& programDir) const;

    void LoadFrom(const IniFile& ini, const std::filesystem::path& programDir);
    void SaveTo(IniFile& ini, const std::filesystem::path& programDir) const;

    // The CourseName value as stored ("" or "#relative/path") and back. Case is kept, and
    // backslashes of a stored value are read as "/".
    static std::string StoredCourseName(std::string_view courseName,
                                        const std::filesystem::path& programDir);
    static std::string CourseNameFromStored(std::string_view stored,
                                            const std::filesystem::path& programDir);
};
