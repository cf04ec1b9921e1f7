// Classrooms, accounts and server settings of the test server, read from an INI file.
#pragma once

#include <string>
#include <vector>

#include "base/BaseTypes.h"

struct AccountConfig {
    std::string login;
    std::string password;
    std::string displayName;
    std::string furtherText;
    DWORD id = 0;
    DWORD role = 2;
    bool disabled = false;
    DWORD hostId = 0;                // 0: any computer
    int forcedReceiveProtocol = -1;  // -1: the reply leaves the client's choice
    int forcedSendProtocol = -1;
    DWORD score = 0;
};

struct ClassroomConfig {
    DWORD id = 0;
    std::string name;
    std::string teacherLogin;
    DWORD teacherId = 0;  // resolved from teacherLogin
    std::string secondText;
    DWORD capacity = 0;
    DWORD extra = 0;
    DWORD multicastGroup = 0;  // network byte order
    UINT multicastPort = 0;    // network byte order
    int bandwidthKbps = 0;
    std::string course;
    std::string notice;
    std::string classParams;
};

struct ServerConfig {
    static constexpr int kDefaultMaxUsers = 100;
    static constexpr int kDefaultKickoutSeconds = 300;
    static constexpr int kMaxClassrooms = 1000;
    static constexpr int kMaxAccounts = 10000;

    int loginVersionByte = 4;
    int maxUsers = kDefaultMaxUsers;
    int latestVersion = 0;
    bool compulsoryUpdate = false;
    int screenUdpPort = 0;  // host order; 0: the main UDP port
    int kickoutSeconds = kDefaultKickoutSeconds;
    std::vector<ClassroomConfig> classrooms;
    std::vector<AccountConfig> accounts;

    // Reads [Server], every [Classroom...] and every [Account...] section. False with a
    // reason when the file cannot be read or holds no usable account or classroom.
    bool Load(const std::string& path, std::string* error);

    const AccountConfig* FindAccount(const std::string& login) const;
    const AccountConfig* FindAccountById(DWORD id) const;
};
