// The short file-safe form of a login or file name: at most 13 characters, only letters,
// digits and dots. Names the received-files folder of a member and files uploaded to the
// server, whose folders are named the same way, so the rule is kept byte for byte:
//
//   1. Take the name's last 13 bytes when it is longer.
//   2. Keep a-z, A-Z, 0-9 and "."; replace any other byte c, taken as a signed 8-bit value,
//      by 'a' + |c mod 25| (remainder with the sign of c), a letter from a to y.
//
// "my file.htm" -> "myhfile.htm", "a-b_c+d.doc" -> "aubucsd.doc", a byte 0xD6 -> "r".
//
// The only results that cannot name a folder entry are "." and ".." (from those very names)
// and the empty text. The dots of "." and ".." are replaced by the same rule ("v", "vv"),
// so a result is never a reference to the folder itself or its parent; an empty name stays
// empty and SafeFolderUnder refuses it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kSafeFileNameMaxLength = 13;
inline constexpr std::size_t kSafeFileNameBufferSize = kSafeFileNameMaxLength + 1;

// name is read up to its first NUL.
std::string MakeSafeFileName(std::string_view name);
// The same into out, a buffer of at least kSafeFileNameBufferSize bytes.
void MakeSafeFileName(const char* name, char* out);

// base / MakeSafeFileName(name), or nullopt when that would be base itself (empty name).
std::optional<std::filesystem::path> SafeFolderUnder(const std::filesystem::path& base,
                                                     std::string_view name);
