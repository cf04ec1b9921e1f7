// Where a received file is written: the name a sender gave ("login\name", from the network)
// turned into a path that stays inside the received-files folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace filedist {

// At most this many folder levels of a sent name are kept.
inline constexpr int kMaxNameLevels = 8;
// A level longer than this, or holding other characters than letters, digits and dots, or
// naming "." or "..", is replaced by its safe short form (MakeSafeFileName).
inline constexpr std::size_t kMaxKeptLevelLength = 128;

// base joined with the levels of name ("\" and "/" both separate; empty levels are dropped);
// nullopt when nothing of the name is left or it has too many levels. The result is always
// below base.
std::optional<std::filesystem::path> ReceivedFilePath(const std::filesystem::path& base,
                                                      std::string_view name);

// The file being written until the whole file is there.
std::filesystem::path PartialFilePath(const std::filesystem::path& finalPath);

}  // namespace filedist
