// A private world for tests of the application data object: per-user settings, data and
// program data folders in a temporary folder, and an in-memory key store for passwords.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "config/CSysParam.h"
#include "config/ClassParameters.h"
#include "platform/IniFile.h"
#include "temp_dir_fixture.h"

namespace sysparamtest {

class SysParamWorld {
  public:
    // keyStoreReachable false stands for a desktop without a secret store.
    explicit SysParamWorld(bool keyStoreReachable = true);
    ~SysParamWorld();

    std::filesystem::path ConfigDir() const { return root_.Path() / "config" / "Quorvel"; }
    std::filesystem::path DataDir() const { return root_.Path() / "data" / "Quorvel"; }
    // The program data folder (where skins, sounds and the default KvClt.dat live).
    std::filesystem::path ProgramDir() const { return root_.Path() / "src" / "resources"; }
    std::filesystem::path ConfigFile() const { return ConfigDir() / "KvClt.dat"; }

    void WriteConfig(const std::string& text) const;
    std::string ReadConfig() const;
    IniFile ReadConfigIni() const;
    // A fresh object that has read the user's KvClt.dat (screen width 1024).
    std::unique_ptr<CSysParam> Load() const;

  private:
    testfs::TempDir root_;
    testfs::ScopedEnv config_;
    testfs::ScopedEnv data_;
    testfs::ScopedEnv source_;
};

// The class parameters as one value, to set, compare and print whole.
struct ClassValues {
    int kickoutTime;
    BOOL screenNoVideo;
    BOOL pasteBmpScale;
    BOOL pasteBmpLimit;
    DWORD seatColor;
    DWORD wbColor;
    PasteSize pasteBmp;
    int kickoutScore;
    bool operator==(const ClassValues&) const = default;
};

ClassValues ClassValuesOf(const ClassParameters& p);
void SetClassValues(ClassParameters& p, const ClassValues& values);
void PrintTo(const ClassValues& v, std::ostream* os);

}  // namespace sysparamtest
