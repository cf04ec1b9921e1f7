// The player's settings: "Player.ini" in the per-user settings folder (the program folder is
// read-only here), read once at start and written back at exit. Every key has its default, so
// a missing or unreadable file gives a working player.
//
//   [Language]  CurLanguage   language file; relative to the program data folder unless it
//                             holds ":" or starts with "/" (read only; the language dialog
//                             writes it when the user picks one)
//   [NetWork]   MTPIP, MTPPort            search group of the class announcements
//               BindIP                    local address every multicast socket binds to
//               MTPIPLogin, MTPPortLogin  last group typed in Login class
//               RegisterAsp               registration page address (four %s: server, user,
//                                         password, user id; filled as text, never a format)
//               UserName, ServerIP
//   [VideoBmp]  FileName      picture of an idle video window (read only)
//   [Display]   MonitorIndex  2: full-screen video on the second screen
//   [Format]    SendMpg4Head, SeekTemp (MB replayed before a seek target, 0..10)
//   [FILE]      Count, Path1..PathN: the open-URL dialog's recent addresses (that dialog reads
//               and writes them itself)
//
// The password typed for the registration page is never a field here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class CPlayerConfig {
  public:
    static constexpr char kFileName[] = "Player.ini";
    static constexpr char kDockStateFileName[] = "PlayerDefault.knc";
    static constexpr char kDefaultLanguage[] = "Language\\KvPlayerEnglish.ini";
    static constexpr char kDefaultGroup[] = "238.221.204.8";
    static constexpr int kDefaultSearchPort = 13112;
    static constexpr int kDefaultLoginPort = 13116;
    static constexpr char kDefaultBindIp[] = "0.0.0.0";
    static constexpr char kDefaultRegisterAsp[] =
        "http://%s/Kelvan/SRUser/RegisterSUser.asp?UName=%s&UPass=%s&UID=%s";
    static constexpr int kMinSeekTemp = 0;
    static constexpr int kMaxSeekTemp = 10;
    static constexpr int kDefaultSeekTemp = 5;
    // Text fields keep at most this many bytes (the widths of the stored fields).
    static constexpr std::size_t kAddressChars = 127;
    static constexpr std::size_t kRegisterAspChars = 1023;
    static constexpr std::size_t kPathChars = 259;
    static constexpr std::size_t kRecentUrlChars = 255;

    // The settings file of this user: ConfigDir()/Player.ini.
    static std::filesystem::path DefaultPath();
    // The dock state file beside it.
    static std::filesystem::path DockStatePath();

    // Defaults; programFolder is where language files and pictures are found.
    explicit CPlayerConfig(std::filesystem::path programFolder = {});

    // Reads every key (except [FILE]) from path; missing keys keep their defaults.
    void Load(const std::filesystem::path& path);
    // Writes the keys kept across runs into path (other lines of the file stay as they are);
    // the folder is made when missing. False when the file could not be written.
    bool Save(const std::filesystem::path& path) const;

    // The language file to use (CurLanguage resolved against the program folder).
    std::filesystem::path LanguagePath() const;
    // The idle video picture, resolved the same way; empty when none is set.
    std::filesystem::path VideoPicturePath() const;
    // Stores a language choice at once: CurLanguage in path, relative to the program folder
    // when the file lies inside it.
    bool SaveLanguage(const std::filesystem::path& path, const std::filesystem::path& language);

    static int ClampSeekTemp(int megabytes);

    // The recent addresses of the open-URL dialog ([FILE] Count, Path1..PathN).
    static std::vector<std::string> LoadRecentUrls(const std::filesystem::path& path);
    static bool SaveRecentUrls(const std::filesystem::path& path,
                               const std::vector<std::string>& urls);

    std::filesystem::path programFolder;
    std::string curLanguage = kDefaultLanguage;
    std::string mtpIp = kDefaultGroup;
    int mtpPort = kDefaultSearchPort;
    std::string bindIp = kDefaultBindIp;
    std::string mtpIpLogin = kDefaultGroup;
    int mtpPortLogin = kDefaultLoginPort;
    std::string registerAsp = kDefaultRegisterAsp;
    std::string userName;
    std::string serverIp;
    std::string videoPicture;  // [VideoBmp] FileName as stored
    int monitorIndex = 1;
    int sendMpg4Head = 0;
    int seekTemp = kDefaultSeekTemp;

  private:
    std::filesystem::path Resolve(const std::string& stored) const;
};

// The program's one settings object (set up by the application before the main window).
CPlayerConfig& PlayerConfig();
void SetPlayerConfig(CPlayerConfig* config);
