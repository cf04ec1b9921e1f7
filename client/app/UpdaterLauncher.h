// The outside updater in the program folder, started by the login dialog's Update button and the
// frame's update command. Both end the program only once the updater runs.
#pragma once

#include <filesystem>

class QWidget;

namespace updater {

// Its name here, then the name the other system ships it under.
inline constexpr const char* kProgramNames[] = {"Renewix", "Renewix.exe"};

// Starts the updater (no shell, its folder as working directory). False, with the user told,
// when there is none or it does not start: the caller goes on as before.
bool StartUpdater(const std::filesystem::path& programDir, QWidget* owner);

}  // namespace updater
