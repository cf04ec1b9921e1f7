#include "app/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/BaseTypes.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "protocol/LoginMessages.h"

namespace {

// The text before the next ';' (and the rest after it); without a ';' the field is empty
// and the rest stays as it was.
std::string TakeField(std::string& rest) {
    const auto semi = rest.find(';');
    if (semi == std::string::npos) return {};
    std::string field = rest.substr(0, semi);
    rest.erase(0, semi + 1);
    return field;
}

// Cut to limit bytes without splitting a UTF-8 character.
std::string CutText(const std::string& text, std::size_t limit) {
    return text.substr(0, Utf8PrefixLength(text, limit));
}

void CopyName(char* out, std::size_t size, const std::string& text) {
    const std::string cut = CutText(text, kLoginTextLimit);
    std::memset(out, 0, size);
    std::memcpy(out, cut.data(), std::min(cut.size(), size - 1));
}

}  // namespace

void ParseCommandLine(const std::string& text, CSysParam& p) {
    p.m_strCmdLine = text;
    if (text.empty()) return;
    std::string rest = text;
    p.m_strServer = TakeField(rest);
    CopyName(p.m_Me.loginName, sizeof p.m_Me.loginName, TakeField(rest));
    std::string password = TakeField(rest);
    CopyName(p.m_Me.password, sizeof p.m_Me.password, password);
    WipeString(password);
    // The kept copy of the command line does not carry the password.
    p.m_strCmdLine = p.m_strServer + ";" + p.m_Me.loginName + ";;" + rest;
    p.m_nEnterClassroom = std::atoi(TakeField(rest).c_str());
    p.m_nServerListenPort = std::atoi(TakeField(rest).c_str());
    if (rest.find(';') == std::string::npos) return;
    p.m_szHostField = CutText(TakeField(rest), kHostFieldSize - 1);
    p.m_bHostStarted = TRUE;
    if (rest.find(';') == std::string::npos) return;
    p.m_hHostWnd = static_cast<std::uintptr_t>(std::strtoull(TakeField(rest).c_str(), nullptr, 10));
    if (rest.find(';') == std::string::npos) return;
    p.m_nHostMsg = static_cast<UINT>(std::strtoul(TakeField(rest).c_str(), nullptr, 10));
}
