#include "ServerConfig.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>

#include "ServerProtocol.h"
#include "platform/IniFile.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

DWORD ReadUnsigned(const IniFile& ini, const std::string& section, const char* key, DWORD def) {
    const std::string text = ini.GetString(section, key);
    if (text.empty()) return def;
    // Decimal, or hexadecimal with 0x (host ids are usually written that way).
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 0));
}

}  // namespace

bool ServerConfig::Load(const std::string& path, std::string* error) {
    IniFile ini(path);
    if (!ini.Load()) {
        *error = "cannot read " + path;
        return false;
    }
    loginVersionByte = ini.GetInt("Server", "LoginVersion", qvserver::kDefaultLoginVersionByte);
    maxUsers = ini.GetInt("Server", "MaxUsers", kDefaultMaxUsers);
    latestVersion = ini.GetInt("Server", "LatestVersion", 0);
    compulsoryUpdate = ini.GetInt("Server", "CompulsoryUpdate", 0) != 0;
    screenUdpPort = ini.GetInt("Server", "ScreenUdpPort", 0);
    kickoutSeconds = ini.GetInt("Server", "KickoutSeconds", kDefaultKickoutSeconds);

    classrooms.clear();
    accounts.clear();
    for (const std::string& section : ini.SectionNames()) {
        if (StartsWithNoCase(section, "Account") && accounts.size() < kMaxAccounts) {
            AccountConfig a;
            a.login = ini.GetString(section, "Login");
            if (a.login.empty() || FindAccount(a.login)) continue;
            a.password = ini.GetString(section, "Password");
            a.displayName = ini.GetString(section, "Name", a.login);
            a.furtherText = ini.GetString(section, "Text");
            a.id = ReadUnsigned(ini, section, "Id", 0);
            if (a.id == 0 || a.id == 0xFFFFFFFF || FindAccountById(a.id)) continue;
            a.role = ReadUnsigned(ini, section, "Role", qvserver::kRoleStudent);
            if (a.role < qvserver::kRoleTeacher || a.role > qvserver::kRoleAssistant)
                a.role = qvserver::kRoleStudent;
            a.disabled = ini.GetInt(section, "Disabled", 0) != 0;
            a.hostId = ReadUnsigned(ini, section, "HostId", 0);
            a.forcedReceiveProtocol = ini.GetInt(section, "ReceiveProtocol", -1);
            a.forcedSendProtocol = ini.GetInt(section, "SendProtocol", -1);
            a.score = ReadUnsigned(ini, section, "Score", 0);
            accounts.push_back(std::move(a));
        } else if (StartsWithNoCase(section, "Classroom") && classrooms.size() < kMaxClassrooms) {
            ClassroomConfig c;
            c.id = ReadUnsigned(ini, section, "Id", 0);
            if (c.id == 0) continue;
            bool duplicate = false;
            for (const auto& other : classrooms)
                duplicate = duplicate || other.id == c.id;
            if (duplicate) continue;
            c.name = ini.GetString(section, "Name", section);
            c.teacherLogin = ini.GetString(section, "Teacher");
            c.secondText = ini.GetString(section, "Text");
            c.capacity = ReadUnsigned(ini, section, "Capacity", 50);
            c.extra = ReadUnsigned(ini, section, "Extra", 0);
            in_addr group{};
            if (inet_pton(AF_INET, ini.GetString(section, "MulticastGroup", "239.255.0.1").c_str(),
                          &group) == 1)
                c.multicastGroup = group.s_addr;
            c.multicastPort =
                htons(static_cast<uint16_t>(ini.GetInt(section, "MulticastPort", 7800)));
            c.bandwidthKbps = ini.GetInt(section, "Bandwidth", 0);
            c.course = ini.GetString(section, "Course");
            c.notice = ini.GetString(section, "Notice");
            c.classParams = ini.GetString(section, "ClassParams");
            classrooms.push_back(std::move(c));
        }
    }
    for (auto& c : classrooms) {
        const AccountConfig* teacher = FindAccount(c.teacherLogin);
        c.teacherId = teacher ? teacher->id : 0;
    }
    if (accounts.empty() || classrooms.empty()) {
        *error = path + " holds no account or no classroom";
        return false;
    }
    return true;
}

const AccountConfig* ServerConfig::FindAccount(const std::string& login) const {
    for (const auto& a : accounts)
        if (strcasecmp(a.login.c_str(), login.c_str()) == 0) return &a;
    return nullptr;
}

const AccountConfig* ServerConfig::FindAccountById(DWORD id) const {
    for (const auto& a : accounts)
        if (a.id == id) return &a;
    return nullptr;
}
