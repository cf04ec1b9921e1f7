#include "player/parts/PlayerSettingValues.h"

#include <array>

namespace {

std::string PercentEncode(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace

std::string BuildRegisterUrl(const std::string& format, const std::string& server,
                             const std::string& userName, const std::string& password,
                             const std::string& userId) {
    const std::array<const std::string*, 4> values = {&server, &userName, &password, &userId};
    std::string out;
    std::size_t next = 0;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t at = format.find("%s", pos);
        if (at == std::string::npos || next == values.size()) break;
        out.append(format, pos, at - pos);
        // The server address may carry a port: its colon stays.
        const std::string encoded = PercentEncode(*values[next]);
        if (next == 0) {
            std::string host;
            for (char c : *values[next])
                host += (c == ':') ? std::string(":") : PercentEncode(std::string(1, c));
            out += host;
        } else {
            out += encoded;
        }
        ++next;
        pos = at + 2;
    }
    out.append(format, pos, std::string::npos);
    return out;
}
