#include "protocol/SafeFileName.h"

#include <cstring>

namespace {

constexpr int kReplacementLetters = 25;

bool IsKept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

char Replacement(char c) {
    const int value = static_cast<signed char>(c);
    const int remainder = value % kReplacementLetters;  // truncating: sign of value
    return static_cast<char>('a' + (remainder < 0 ? -remainder : remainder));
}

}  // namespace

std::string MakeSafeFileName(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    if (name.size() > kSafeFileNameMaxLength) {
        name = name.substr(name.size() - kSafeFileNameMaxLength);
    }
    std::string out(name);
    for (char& c : out) {
        if (!IsKept(c)) c = Replacement(c);
    }
    // "." and ".." would name the folder itself or its parent.
    if (out == "." || out == "..") {
        for (char& c : out)
            c = Replacement(c);
    }
    return out;
}

void MakeSafeFileName(const char* name, char* out) {
    const std::string safe = MakeSafeFileName(std::string_view(name ? name : ""));
    std::memcpy(out, safe.c_str(), safe.size() + 1);
}

std::optional<std::filesystem::path> SafeFolderUnder(const std::filesystem::path& base,
                                                     std::string_view name) {
    const std::string safe = MakeSafeFileName(name);
    if (safe.empty()) return std::nullopt;
    return base / safe;
}
