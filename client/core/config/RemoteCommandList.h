// The teacher's remote-command list, kept in the [REMOTECMD] section of the per-user file:
// COUNT and one line "CMD<n>" per command from 0. The list owns its records.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "config/CRemoteCommand.h"

class IniFile;

class RemoteCommandList {
  public:
    // Commands beyond this many are never read.
    static constexpr int kMaxCommands = 20;
    static constexpr std::string_view kSection = "REMOTECMD";

    std::size_t size() const { return commands_.size(); }
    bool empty() const { return commands_.empty(); }
    CRemoteCommand& operator[](std::size_t i) { return *commands_[i]; }
    const CRemoteCommand& operator[](std::size_t i) const { return *commands_[i]; }
    auto begin() const { return commands_.begin(); }
    auto end() const { return commands_.end(); }

    void Add(std::unique_ptr<CRemoteCommand> command);
    void Add(const CRemoteCommand& command);
    void RemoveAt(std::size_t i);
    void Clear() { commands_.clear(); }

    // Replaces the list with the commands stored in ini (at most kMaxCommands), executed
    // flags cleared.
    void Load(const IniFile& ini);
    // Writes COUNT and the lines; lines of a longer earlier list are removed.
    void Save(IniFile& ini) const;

  private:
    std::vector<std::unique_ptr<CRemoteCommand>> commands_;
};
