// COURSE_DELETE_MSG: the notice that courses were deleted, so that every member removes its
// local copies. Two copies go out on the main link: to the server, the file-distribution word
// with sub-code 7 (0x01211607) followed by the body; to the class, a relay header to the whole
// classroom carrying the same command in delivery class 3 (0x01311607), then the body.
//
// Body, little endian: u16 n (1 to 1000), then n times u16 length and that many bytes of a
// course source (no NUL).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ServerCommands.h"

inline constexpr BYTE kCourseDeleteSubCode = 7;
inline constexpr COMMAND_WORD kCourseDeleteServerWord =
    server_cmd::FileDistributionWord(kCourseDeleteSubCode);
inline constexpr COMMAND_WORD kCourseDeleteClassWord =
    server_cmd::FileDistributionWord(kCourseDeleteSubCode, kClassQueuedNoLanRelay);
inline constexpr std::size_t kMaxCourseDeleteSources = 1000;
// Each message, header included, fits a buffer of this size; more sources are split over
// several messages.
inline constexpr std::size_t kCourseDeleteMessageLimit = 10240;
// The longest source a notice carries (a course's source field holds 255 bytes).
inline constexpr std::size_t kMaxCourseDeleteSourceLength = 255;

struct CourseDeleteMessages {
    std::vector<std::vector<BYTE>> toServer;  // in order
    std::vector<std::vector<BYTE>> toClass;   // the same bodies, relayed to the class
};

// The messages for sources; nullopt when there are none or more than 1000 (then nothing is
// sent and nothing deleted). Sources longer than 255 bytes are left out.
std::optional<CourseDeleteMessages> BuildCourseDeleteMessages(
    DWORD myId, const std::vector<std::string>& sources);

// The sources of a received body (after the headers); nullopt when its count is 0 or above 1000,
// or an entry runs past the end or is longer than 255 bytes.
std::optional<std::vector<std::string>> ParseCourseDeleteBody(std::span<const BYTE> body);
