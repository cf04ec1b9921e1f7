#include "config/RegistryHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>

#include "base/FixedText.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"

namespace {

constexpr std::string_view kDefaultValueName = "@";

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::string_view RootName(HKEY root) {
    switch (root) {
        case RegistryRoot::kClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RegistryRoot::kCurrentUser:
            return "HKEY_CURRENT_USER";
        case RegistryRoot::kLocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::kUsers:
            return "HKEY_USERS";
    }
    return "HKEY_CURRENT_USER";
}

std::string_view ValueName(std::string_view name) {
    return name.empty() ? kDefaultValueName : name;
}

// The key path with empty levels dropped: "\a\\b\" -> "a\b".
std::string NormalizeKeyPath(std::string_view subkey) {
    std::string out;
    std::size_t start = 0;
    while (start <= subkey.size()) {
        std::size_t end = subkey.find('\\', start);
        if (end == std::string_view::npos) end = subkey.size();
        if (end > start) {
            if (!out.empty()) out += '\\';
            out += subkey.substr(start, end - start);
        }
        start = end + 1;
    }
    return out;
}

// atol on a 32-bit long: blanks, optional sign, digits; clamped rather than undefined on
// overflow.
DWORD AtolDword(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kCeiling = static_cast<std::int64_t>(INT32_MAX) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min(value * 10 + (text[i] - '0'), kCeiling);
    }
    if (negative) value = -value;
    value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
    return static_cast<DWORD>(static_cast<std::int32_t>(value));
}

IniFile OpenStore() {
    IniFile file(AppPaths::RegistryFile());
    file.Load();  // a missing file is an empty registry
    return file;
}

}  // namespace

std::string RegistrySectionName(HKEY root, std::string_view subkey) {
    std::string name(RootName(root));
    const std::string path = NormalizeKeyPath(subkey);
    if (!path.empty()) name += "\\" + path;
    return name;
}

long RegDeleteKeyTree(HKEY root, std::string_view subkey) {
    const std::string path = NormalizeKeyPath(subkey);
    if (path.empty()) return kRegInvalidParameter;
    const std::string key = RegistrySectionName(root, path);
    const std::string prefix = key + "\\";

    std::lock_guard lock(RegistryMutex());
    IniFile file = OpenStore();
    bool found = false;
    for (const std::string& section : file.SectionNames()) {
        const bool below = section.size() > prefix.size() &&
                           IniFile::NamesEqual(section.substr(0, prefix.size()), prefix);
        if (IniFile::NamesEqual(section, key) || below) {
            file.DeleteSection(section);
            found = true;
        }
    }
    if (!found) return kRegKeyNotFound;
    return file.Save() ? kRegSuccess : kRegAccessDenied;
}

bool DeleteRegKeyTree(HKEY root, std::string_view subkey) {
    return RegDeleteKeyTree(root, subkey) == kRegSuccess;
}

bool WriteRegValue(HKEY root, std::string_view subkey, std::string_view name, std::string_view text,
                   DWORD type) {
    const std::string value =
        type == kRegTypeDword ? std::to_string(AtolDword(text)) : std::string(text);
    std::lock_guard lock(RegistryMutex());
    if (!AppPaths::EnsureDir(AppPaths::ConfigDir())) return false;
    IniFile file = OpenStore();
    if (!file.SetString(RegistrySectionName(root, subkey), ValueName(name), value)) return false;
    return file.Save();
}

bool ReadRegString(HKEY root, std::string_view subkey, std::string_view name, std::string* out) {
    std::lock_guard lock(RegistryMutex());
    const IniFile file = OpenStore();
    const std::string section = RegistrySectionName(root, subkey);
    if (!file.HasKey(section, ValueName(name))) return false;
    *out = file.GetString(section, ValueName(name));
    return true;
}

bool ReadRegString(HKEY root, std::string_view subkey, std::string_view name, char* out,
                   std::size_t outSize) {
    std::string value;
    const bool found = ReadRegString(root, subkey, name, &value);
    if (outSize > 0) SetFixedText(out, outSize, found ? value : std::string_view{});
    return found;
}

void SetDirectDrawEmulation(bool hardware) {
    WriteRegValue(RegistryRoot::kLocalMachine, "SOFTWARE\\Microsoft\\DirectDraw", "EmulationOnly",
                  hardware ? "0" : "1", kRegTypeDword);
}
