// The settings the drawing objects and the whiteboard model need from the application's
// configuration, with their defaults; the owner fills them from its settings.
#pragma once

#include <filesystem>

#include "shell/ColorRef.h"

struct GraphSettings {
    // Folder of the pictures' temporary image files; empty: the received-files folder.
    std::filesystem::path receiveDir;
    // JPEG quality of pictures, 1 to 100.
    int imageQuality = 50;
    // Page colour of the whiteboard.
    COLORREF wbColor = 0xFFFFFF;
};
