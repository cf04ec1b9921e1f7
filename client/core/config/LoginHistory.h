// The servers and user names last typed in the login dialog, newest first, and when the user
// wants it their passwords: section [SysParam] of the per-user "win.ini" in the settings
// folder. Other parts of the program keep their own keys in that section; only the history's
// keys are touched here.
//
// Passwords are stored only in the protected form of PasswordVault. Where no secret store is
// available they are not stored at all. Values in the older scrambled form are still read, and
// the file is rewritten at once so that they do not stay on disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

class IniFile;

class LoginHistory {
  public:
    static constexpr std::string_view kFileName = "win.ini";
    static constexpr std::string_view kSection = "SysParam";
    // At most this many entries of each list are written; the login dialog keeps no more.
    static constexpr std::size_t kMaxSavedEntries = 5;
    // Counts in the file beyond this are not believed (the program never writes more than
    // kMaxSavedEntries entries).
    static constexpr int kMaxReadEntries = 64;
    // The fixed byte of the older password scramble.
    static constexpr char kLegacyScrambleByte = 0x1F;
    // The older scramble worked in a buffer of this size.
    static constexpr std::size_t kLegacyPasswordBuffer = 128;

    BOOL m_bRemPass = 1;
    std::vector<std::string> m_ServerHistory;
    std::vector<std::string> m_UserHistory;
    std::vector<std::string> m_PassHistory;  // in clear, index for index with m_UserHistory

    // ConfigDir()/win.ini.
    static std::filesystem::path DefaultFile();

    // Reads the history from file; when it held passwords in the older form, writes it back at
    // once with them protected (or, without a secret store, not stored).
    void LoadLoginHistory(const std::filesystem::path& file = DefaultFile());
    // Writes the history into file, keeping every other key. False when it cannot be written.
    bool SaveLoginHistory(const std::filesystem::path& file = DefaultFile()) const;

    // The same on a loaded file. LoadFrom returns true when a password was in the older form.
    bool LoadFrom(const IniFile& ini);
    // False when some password could not be protected (it was then written empty).
    bool SaveTo(IniFile& ini) const;

    virtual ~LoginHistory() = default;

  protected:
    // A remembered password was written empty: no secret store could protect it.
    virtual void PasswordNotProtected() const {}

  public:
    // The older scramble of the password saved with entry index; its own inverse.
    static std::string LegacyScramble(std::string_view value, std::size_t index);
};
