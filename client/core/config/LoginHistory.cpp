#include "config/LoginHistory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/AppPaths.h"
#include "platform/FileNotice.h"
#include "platform/IniFile.h"
#include "platform/PasswordVault.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRemPass = "RemPass";
constexpr std::string_view kServerCount = "ServerCount";
constexpr std::string_view kUserCount = "UserCount";
constexpr std::string_view kServerPrefix = "server";
constexpr std::string_view kUserPrefix = "User";
constexpr std::string_view kPassPrefix = "Pass";

std::string NumberedKey(std::string_view prefix, std::size_t i) {
    return std::string(prefix) + std::to_string(i);
}

// Removes "<prefix><n>" keys with n at or beyond first, so that entries of a longer earlier
// list do not show through when the count is larger than what is written.
void DeleteNumberedFrom(IniFile& ini, std::string_view prefix, std::size_t first) {
    for (const std::string& key : ini.KeyNames(LoginHistory::kSection)) {
        if (key.size() <= prefix.size() || key.size() > prefix.size() + 9 ||
            !IniFile::NamesEqual(std::string_view(key).substr(0, prefix.size()), prefix)) {
            continue;
        }
        const std::string digits = key.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        if (std::stoul(digits) >= first) ini.DeleteKey(LoginHistory::kSection, key);
    }
}

int ReadCount(const IniFile& ini, std::string_view key) {
    return std::clamp(ini.GetInt(LoginHistory::kSection, key, 0), 0, LoginHistory::kMaxReadEntries);
}

}  // namespace

fs::path LoginHistory::DefaultFile() {
    return AppPaths::ConfigDir() / kFileName;
}

std::string LoginHistory::LegacyScramble(std::string_view value, std::size_t index) {
    // The routine flipped the byte at the entry's number once per character, measuring the
    // text again before each step, inside a fixed buffer. It is kept exactly, within bounds.
    std::array<char, kLegacyPasswordBuffer + 1> buffer{};
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), kLegacyPasswordBuffer - 1));
    if (index < kLegacyPasswordBuffer - 1) {
        for (std::size_t step = 0; step < std::strlen(buffer.data()); ++step) {
            buffer[index] = static_cast<char>(buffer[index] ^ kLegacyScrambleByte);
        }
    }
    return std::string(buffer.data());
}

bool LoginHistory::LoadFrom(const IniFile& ini) {
    m_bRemPass = ini.GetInt(kSection, kRemPass, 1);

    m_ServerHistory.clear();
    const int servers = ReadCount(ini, kServerCount);
    for (int i = 0; i < servers; ++i) {
        std::string server = ini.GetString(kSection, NumberedKey(kServerPrefix, i));
        if (!server.empty()) m_ServerHistory.push_back(std::move(server));
    }

    bool legacy = false;
    m_UserHistory.clear();
    m_PassHistory.clear();
    const int users = ReadCount(ini, kUserCount);
    for (int i = 0; i < users; ++i) {
        std::string user = ini.GetString(kSection, NumberedKey(kUserPrefix, i));
        const std::string stored = ini.GetString(kSection, NumberedKey(kPassPrefix, i));
        if (user.empty()) continue;
        std::string password;
        if (PasswordVault::IsProtected(stored)) {
            // A key that is gone leaves the password forgotten, never garbled.
            password = PasswordVault::Default().Reveal(stored).value_or(std::string());
        } else if (!stored.empty()) {
            password = LegacyScramble(stored, static_cast<std::size_t>(i));
            legacy = true;
        }
        m_UserHistory.push_back(std::move(user));
        m_PassHistory.push_back(std::move(password));
    }
    return legacy;
}

bool LoginHistory::SaveTo(IniFile& ini) const {
    bool allProtected = true;
    ini.SetInt(kSection, kRemPass, m_bRemPass);

    ini.SetInt(kSection, kServerCount, static_cast<int>(m_ServerHistory.size()));
    const std::size_t servers = std::min(m_ServerHistory.size(), kMaxSavedEntries);
    for (std::size_t i = 0; i < servers; ++i) {
        ini.SetString(kSection, NumberedKey(kServerPrefix, i), m_ServerHistory[i]);
    }
    DeleteNumberedFrom(ini, kServerPrefix, servers);

    ini.SetInt(kSection, kUserCount, static_cast<int>(m_UserHistory.size()));
    const std::size_t users = std::min(m_UserHistory.size(), kMaxSavedEntries);
    for (std::size_t i = 0; i < users; ++i) {
        ini.SetString(kSection, NumberedKey(kUserPrefix, i), m_UserHistory[i]);
        std::string stored;
        if (m_bRemPass && i < m_PassHistory.size() && !m_PassHistory[i].empty()) {
            const std::optional<std::string> sealed =
                PasswordVault::Default().Protect(m_PassHistory[i]);
            if (sealed) {
                stored = *sealed;
            } else {
                allProtected = false;
            }
        }
        ini.SetString(kSection, NumberedKey(kPassPrefix, i), stored);
    }
    DeleteNumberedFrom(ini, kUserPrefix, users);
    DeleteNumberedFrom(ini, kPassPrefix, users);
    return allProtected;
}

void LoginHistory::LoadLoginHistory(const fs::path& file) {
    IniFile ini(file);
    // A missing file gives the defaults quietly; a damaged one gives them too, said aloud.
    const IniFile::LoadResult read = ini.LoadChecked();
    if (read != IniFile::LoadResult::kRead && read != IniFile::LoadResult::kMissing)
        FileNotice::Refused(file, IniFile::Problem(read), "the login history starts empty");
    if (LoadFrom(ini)) SaveLoginHistory(file);
}

bool LoginHistory::SaveLoginHistory(const fs::path& file) const {
    if (!AppPaths::EnsureDir(file.parent_path())) return false;
    IniFile ini(file);
    ini.LoadChecked();  // a damaged file is written anew
    if (!SaveTo(ini)) PasswordNotProtected();
    return ini.Save();
}
