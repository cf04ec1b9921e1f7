// The settings the player's setting dialog edits (the keys of [NetWork], [Display] and
// [Format] it shows), copied in from the player's settings and back out on OK.
#pragma once

#include <string>

#include "base/BaseTypes.h"

struct PlayerSettingValues {
    static constexpr int kMinSeekTemp = 0;
    static constexpr int kMaxSeekTemp = 10;

    std::string bindIp = "0.0.0.0";
    std::string searchGroup = "238.221.204.8";  // MTPIP
    int searchPort = 13112;                     // MTPPort
    int monitorIndex = 1;                       // 2: full-screen video on the second monitor
    int seekTemp = 5;                           // megabytes replayed before a seek target
    std::string serverIp;
    std::string userName;
    std::string registerAsp = "http://%s/Kelvan/SRUser/RegisterSUser.asp?UName=%s&UPass=%s&UID=%s";
};

// The registration page's address: the first four "%s" of format replaced, in order, by the
// server address, user name, password and user id, each percent-encoded (so a value can add
// neither a parameter nor a path); the format is only searched as text, never used as a
// printf format, and anything else in it stays as it is.
std::string BuildRegisterUrl(const std::string& format, const std::string& server,
                             const std::string& userName, const std::string& password,
                             const std::string& userId);
