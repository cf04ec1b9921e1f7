// Where the program finds its own data and keeps each user's files.
//
// - Program data (skins, language files, default settings): $QV_SOURCE_DIR/resources when that
//   variable is set (tests, running from a checkout); otherwise next to the executable: an
//   installed <prefix>/bin/Quorvel uses <prefix>/share/Quorvel, a build tree inside the
//   checkout finds the checkout's resources/ folder.
// - Per-user settings: $XDG_CONFIG_HOME/Quorvel (default ~/.config/Quorvel), seeded from the
//   program's defaults on first use. The registry's stand-in lives there as well.
// - Received files: $XDG_DATA_HOME/Quorvel (default ~/.local/share/Quorvel).
//
// Paths are never lower-cased. Paths stored in settings files may use backslashes; they are
// read with FromStoredPath.
#pragma once

#include <filesystem>
#include <string_view>

namespace AppPaths {

// The folder name used under the per-user base folders, and the installed data folder name.
inline constexpr std::string_view kAppFolderName = "Quorvel";
// The file that stands in for the registry, in the per-user settings folder.
inline constexpr std::string_view kRegistryFileName = "Registry.ini";

// The folder holding the running executable ("." when it cannot be found out).
std::filesystem::path ExecutableDir();
// The program's read-only data folder (see above).
std::filesystem::path ProgramDataDir();
// Per-user settings folder; not created.
std::filesystem::path ConfigDir();
// Per-user received-files base folder; not created.
std::filesystem::path DataDir();
// The registry stand-in file (ConfigDir() / kRegistryFileName).
std::filesystem::path RegistryFile();

// Creates dir and its missing parents; new levels are private to the user (0700). True when
// dir exists as a directory afterwards.
bool EnsureDir(const std::filesystem::path& dir);

// The per-user copy of a settings file: ConfigDir()/name. When it does not exist yet and the
// program data holds a file of that name, the default is copied there first (the settings
// folder is created). name must be a relative path without "..": anything else gives an
// empty path.
std::filesystem::path SeedConfigFile(std::string_view name);

// A path as stored in a settings file, with every backslash read as "/". Case is kept.
std::filesystem::path FromStoredPath(std::string_view stored);

}  // namespace AppPaths
