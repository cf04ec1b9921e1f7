// The password change the client tells the classroom server (command 21, operation 2): the
// member's own record fields with the new password, 161 bytes, no sender-id header.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/UserRecord.h"

inline constexpr std::size_t kPasswordChangeBytes = 161;
// The longest password a member record holds (its field keeps a terminator).
inline constexpr std::size_t kMaxPasswordBytes = kUserNameSize - 1;

// Word, operation 2, u32 1, my id, login name, display name, the new password and the further
// text (32-byte zero-filled fields, each ended by a zero byte), 18 reserved zero bytes, my role
// and 1 when my record's server byte is set. A password longer than its field is cut at a
// character boundary.
std::vector<BYTE> BuildPasswordChange(const USER_RECORD& me, std::string_view newPassword);
