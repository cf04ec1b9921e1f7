// REMOTE_COMMAND_MSG, peer command 25: the teacher's order to start a program on a student's
// computer or to end it there. Relayed by the server to a temporary group of the chosen
// students. Body: u8 1, char[256] file, char[256] parameters, char[256] work folder, u8 run
// mode (770 bytes); or u8 0, char[256] file (257 bytes). Each text is NUL-terminated and
// zero-filled to its width.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

class CRemoteCommand;

namespace remote_command {

inline constexpr BYTE kPeerCommand = 25;
inline constexpr DWORD kInnerWord = 0x01341900;
// The temporary group the chosen students are put in for one message.
inline constexpr DWORD kGroupId = 6;
inline constexpr std::size_t kTextField = 256;
inline constexpr std::size_t kExecuteSize = 1 + 3 * kTextField + 1;  // 770
inline constexpr std::size_t kKillSize = 1 + kTextField;             // 257
inline constexpr BYTE kKindKill = 0;
inline constexpr BYTE kKindExecute = 1;
inline constexpr int kMaxRunMode = 3;
// The longest expanded file or folder a receiver takes.
inline constexpr std::size_t kMaxExpandedPath = 4096;

struct Request {
    BYTE kind = kKindKill;
    std::string file;
    std::string parameters;
    std::string folder;
    int runMode = 0;
};

std::vector<BYTE> BuildExecuteBody(const CRemoteCommand& command);
std::vector<BYTE> BuildKillBody(std::string_view file);

// The request in a received body; none when it is short, a text field holds no NUL or the kind
// is unknown. A run mode above 3 is read as 0 (normal).
std::optional<Request> ParseBody(const BYTE* body, std::size_t length);

// A text that begins with "%" has its first "%s" replaced by programDir, nothing else in it
// is read; any other text stays as it is. None when the result would be longer than
// kMaxExpandedPath.
std::optional<std::string> ExpandProgramText(std::string_view text, std::string_view programDir);

}  // namespace remote_command
