// The client configuration file KvClt.dat: its keys, defaults, clamps and which keys are
// written back. The user's copy lives in the per-user settings folder and is seeded from the
// program's default copy (resources/KvClt.dat) the first time.
//
// Paths in the file may have been written on another system: backslashes are read as "/",
// case is kept. Folders named relative to the program are taken under the program data
// folder (skins, sounds, language files, start and home pages); the received-files folder
// (TempDir) is taken under the per-user data folder, since the program folder is not
// writable.
//
// The proxy password is written only in the protected form of PasswordVault. When it cannot
// be protected it is not written (the object's ProxyPasswordNotRemembered turns true); a plain
// value of an older file is read as the password and stored protected at the next save.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class CSysParam;
class IniFile;

class ClientConfig {
  public:
    static constexpr std::string_view kFileName = "KvClt.dat";
    // The stand-in of WIN.INI, which holds the [SysParam] section (login history).
    static constexpr std::string_view kWinIniName = "win.ini";

    // The user's KvClt.dat, seeded from the program's copy when absent.
    static std::filesystem::path ConfigFilePath();
    // The per-user win.ini (not created here).
    static std::filesystem::path WinIniPath();

    static void Load(CSysParam& param);
    static void Save(CSysParam& param);
    // The same on a file already in memory (tests, and the two functions above).
    static void LoadFrom(CSysParam& param, const IniFile& ini);
    static void SaveTo(CSysParam& param, IniFile& ini);

    // The received-files folder for a TempDir value, under base (the per-user data folder):
    // empty means "temp"; an absolute value is taken as it is; a value naming a drive of
    // another system ("D:\…") cannot be used here and gives base/Temp; anything else is
    // appended to base. No trailing separator.
    static std::string ReceiveDirFromTempDir(std::string_view value, const std::string& base);
    // The TempDir value to store for a received-files folder: relative to base when under
    // it, without the per-user folder (a last level equal to loginName's file-safe form).
    static std::string TempDirFromReceiveDir(const std::string& receiveDir, const std::string& base,
                                             std::string_view loginName);
};
