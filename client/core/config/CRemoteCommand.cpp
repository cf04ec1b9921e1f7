#include "config/CRemoteCommand.h"

#include <algorithm>
#include <array>

#include "base/FixedText.h"
#include "platform/IniFile.h"

namespace {

constexpr int kTextParts = 4;

bool StartsWithEscape(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    return rest.starts_with("%2C") || rest.starts_with("%2c") || rest.starts_with("%25");
}

std::string CutText(std::string text) {
    text.resize(Utf8PrefixLength(text, CRemoteCommand::kMaxTextLength));
    return text;
}

std::string StoredPath(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string ForLine(std::string_view text) {
    std::string out = CRemoteCommand::EscapeText(CutText(std::string(text)));
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return out;
}

}  // namespace

std::string CRemoteCommand::EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            out += "%2C";
        } else if (text[i] == '%' && StartsWithEscape(text, i)) {
            out += "%25";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CRemoteCommand::UnescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && StartsWithEscape(text, i)) {
            out += text[i + 2] == '5' ? '%' : ',';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

CRemoteCommand CRemoteCommand::Parse(std::string_view line) {
    std::array<std::string_view, kTextParts> texts{};
    std::string_view runMode;
    std::string_view rest = line;
    bool more = true;
    for (int part = 0; part < kTextParts && more; ++part) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            texts[part] = rest;
            more = false;
        } else {
            texts[part] = rest.substr(0, comma);
            rest.remove_prefix(comma + 1);
        }
    }
    if (more) runMode = rest;

    CRemoteCommand command;
    command.name = CutText(UnescapeText(texts[0]));
    command.file = StoredPath(CutText(UnescapeText(texts[1])));
    command.parameters = CutText(UnescapeText(texts[2]));
    command.folder = StoredPath(CutText(UnescapeText(texts[3])));
    const int mode = IniFile::ParseInt(runMode);
    command.runMode = mode >= 0 && mode <= kMaxRunMode ? static_cast<std::uint16_t>(mode) : 0;
    return command;
}

void CRemoteCommand::ParseInto(std::string_view line, char* nameOut, char* fileOut,
                               char* parametersOut, char* folderOut, int& runModeOut) {
    const CRemoteCommand command = Parse(line);
    SetFixedText(nameOut, kTextBufferSize, command.name);
    SetFixedText(fileOut, kTextBufferSize, command.file);
    SetFixedText(parametersOut, kTextBufferSize, command.parameters);
    SetFixedText(folderOut, kTextBufferSize, command.folder);
    runModeOut = command.runMode;
}

std::string CRemoteCommand::Format() const {
    return ForLine(name) + ',' + ForLine(file) + ',' + ForLine(parameters) + ',' + ForLine(folder) +
           ',' + std::to_string(runMode);
}
