// Says aloud that a settings, skin, layout or profile file was refused. The program goes on
// with its defaults whatever the file holds; the user (and the log) still learn which file
// was not used and what was used instead: one line on standard error,
//   Quorvel: <file>: <problem>; <what is used instead>
// said once per file and problem in the life of the process.
//
// Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace FileNotice {

// The line, said unless it was said before. Returns true when it was said now.
bool Refused(const std::filesystem::path& file, std::string_view problem, std::string_view instead);

// The lines said so far, in order; and forgetting them (tests).
std::vector<std::string> Said();
void ForgetForTesting();

}  // namespace FileNotice
