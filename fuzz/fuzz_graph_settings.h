// The whiteboard settings the object and record targets use: pictures keep their blocks in
// temporary files, each removed with its object.
#pragma once

#include <filesystem>

#include "whiteboard/GraphSettings.h"

inline GraphSettings FuzzGraphSettings() {
    GraphSettings settings;
    settings.receiveDir = std::filesystem::temp_directory_path();
    return settings;
}
