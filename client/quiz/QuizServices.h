// What the quiz windows need of the rest of the program. The main frame fills these from the
// data object, the hub and file distribution; tests fill them with their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

namespace quiz {

struct QuizServices {
    DWORD myId = 0;
    DWORD classroomId = 0;
    // One whole message on the main server link.
    std::function<int(const std::vector<BYTE>& message)> sendToServer;
    // A member's display name while his record exists.
    std::function<std::optional<std::string>(DWORD id)> memberName;
    std::filesystem::path receiveDir;
    // Opens a file with the desktop's program for it (never runs it).
    std::function<void(const std::string& path)> openWithShell;
    int uploadLimitMb = 20;
    // Distributes a saved paper to the class as a test paper (the upload dialog, modal).
    std::function<void(const std::string& path)> distributePaper;
    // The teacher's member id (0: none in the class); where test answers go.
    std::function<DWORD()> teacherId;
    // Milliseconds of a steady clock.
    std::function<std::int64_t()> nowMs;

    int Send(const std::vector<BYTE>& message) const {
        return sendToServer && !message.empty() ? sendToServer(message) : 0;
    }
};

// "%02d:%02d:%02d" of a span in milliseconds (hours modulo 24).
std::string ElapsedText(std::int64_t ms);
// "%2d:%2d:%2d" of the seconds left.
std::string CountdownText(int seconds);

}  // namespace quiz
