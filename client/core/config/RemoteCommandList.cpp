#include "config/RemoteCommandList.h"

#include <algorithm>
#include <string>

#include "platform/IniFile.h"

namespace {

constexpr std::string_view kCountKey = "COUNT";
constexpr std::string_view kLinePrefix = "CMD";

std::string LineKey(std::size_t i) {
    return std::string(kLinePrefix) + std::to_string(i);
}

// The number of a "CMD<n>" key, or -1 for any other key.
long LineNumber(std::string_view key) {
    if (key.size() <= kLinePrefix.size() ||
        !IniFile::NamesEqual(key.substr(0, kLinePrefix.size()), kLinePrefix)) {
        return -1;
    }
    const std::string_view digits = key.substr(kLinePrefix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::stol(std::string(digits));
}

}  // namespace

void RemoteCommandList::Add(std::unique_ptr<CRemoteCommand> command) {
    if (command) commands_.push_back(std::move(command));
}

void RemoteCommandList::Add(const CRemoteCommand& command) {
    commands_.push_back(std::make_unique<CRemoteCommand>(command));
}

void RemoteCommandList::RemoveAt(std::size_t i) {
    if (i < commands_.size()) commands_.erase(commands_.begin() + static_cast<long>(i));
}

void RemoteCommandList::Load(const IniFile& ini) {
    commands_.clear();
    const int count = std::min(ini.GetInt(kSection, kCountKey, 0), kMaxCommands);
    for (int i = 0; i < count; ++i) {
        auto command = std::make_unique<CRemoteCommand>(
            CRemoteCommand::Parse(ini.GetString(kSection, LineKey(static_cast<std::size_t>(i)))));
        command->executed = 0;
        commands_.push_back(std::move(command));
    }
}

void RemoteCommandList::Save(IniFile& ini) const {
    ini.SetInt(kSection, kCountKey, static_cast<int>(commands_.size()));
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        ini.SetString(kSection, LineKey(i), commands_[i]->Format());
    }
    for (const std::string& key : ini.KeyNames(kSection)) {
        const long n = LineNumber(key);
        if (n >= 0 && static_cast<std::size_t>(n) >= commands_.size()) ini.DeleteKey(kSection, key);
    }
}
