#include "courseware/CourseUrl.h"

#include <system_error>
#include <vector>

#include "protocol/SafeFileName.h"

namespace fs = std::filesystem;

namespace {

bool IsUrlSeparator(char c) {
    return c == '/' || c == '\\';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; nullopt for a broken escape.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

bool HasControlOrBlank(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// Is path (absolute) inside base, once both are resolved as far as they exist?
bool IsInside(const fs::path& path, const fs::path& base) {
    std::error_code ec;
    const fs::path b = fs::weakly_canonical(base, ec);
    if (ec || b.empty()) return false;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto bi = b.begin();
    auto pi = p.begin();
    for (; bi != b.end(); ++bi, ++pi) {
        if (bi->empty() && std::next(bi) == b.end()) break;  // trailing separator of base
        if (pi == p.end() || *pi != *bi) return false;
    }
    return pi != p.end();
}

// The components of one remainder, decoded; nullopt when one of them may not name an entry.
std::optional<std::vector<std::string>> SafeComponents(std::string_view rest) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsUrlSeparator(rest[end]))
            ++end;
        const auto decoded = PercentDecode(rest.substr(start, end - start));
        if (!decoded || decoded->empty() || *decoded == "." || *decoded == "..")
            return std::nullopt;
        for (char c : *decoded)
            if (c == '\0' || IsUrlSeparator(c)) return std::nullopt;
        parts.push_back(*decoded);
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsPresentationSideFrame(std::string_view frameName) {
    return EqualsNoCase(frameName, "PPTOtl") || EqualsNoCase(frameName, "PPTNts") ||
           EqualsNoCase(frameName, "PPTNav");
}

std::optional<std::string> FindLocalCourseFile(std::string_view url, const fs::path& receiveDir) {
    if (url.empty()) return std::string();
    if (url.size() > kMaxCourseUrlLength || receiveDir.empty()) return std::nullopt;
    std::string_view s = url;
    const std::size_t cut = s.find_first_of("?#");
    if (cut != std::string_view::npos) s = s.substr(0, cut);
    // The host becomes the first path component.
    const std::size_t slashes = s.find("//");
    if (slashes != std::string_view::npos) s = s.substr(slashes + 1);

    for (std::size_t pos = 0; pos < s.size(); ++pos) {
        if (!IsUrlSeparator(s[pos])) continue;
        const auto parts = SafeComponents(s.substr(pos + 1));
        if (!parts) continue;
        fs::path candidate = receiveDir;
        for (const auto& part : *parts)
            candidate /= part;
        std::error_code ec;
        if (!fs::exists(candidate, ec) || ec) continue;
        // A link inside the folder must not lead the browser out of it.
        if (!IsInside(candidate, receiveDir)) continue;
        return candidate.generic_string();
    }
    return std::nullopt;
}

std::string LocalFileUrl(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    if (path.empty() || path.front() != '/') out += '/';
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string LocalToCourseURL(std::string_view url, std::string_view loginName,
                             std::string_view courseUrl) {
    if (url.size() < 5 || StartsWithNoCase(url, "http")) return std::string(url);
    std::string turned(url);
    for (char& c : turned)
        if (c == '\\') c = '/';
    const std::string safe = MakeSafeFileName(loginName);
    // Without a login name the marker would be "//", found in every file address.
    if (safe.empty()) return turned;
    const std::string marker = "/" + ToLowerAscii(safe) + "/";
    const std::size_t p = ToLowerAscii(turned).find(marker);
    if (p == std::string::npos) return turned;
    return std::string(courseUrl) + turned.substr(p + 1);
}

std::string UrlScheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool ok =
            alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
    }
    return ToLowerAscii(url.substr(0, colon));
}

bool IsAllowedLocalUrl(std::string_view url) {
    if (url.empty() || url.size() > kMaxCourseUrlLength || HasControlOrBlank(url)) return false;
    const std::string scheme = UrlScheme(url);
    if (scheme == "http" || scheme == "https") return url.size() > scheme.size() + 3;
    if (scheme == "file") return true;
    if (scheme == "about") return EqualsNoCase(url, "about:blank");
    return false;
}

bool IsAllowedReceivedUrl(std::string_view url, const fs::path& receiveDir) {
    if (!IsAllowedLocalUrl(url)) return false;
    const std::string scheme = UrlScheme(url);
    if (scheme == "http" || scheme == "https") {
        // "http://host...": a host must follow the two slashes.
        const std::string_view rest = url.substr(scheme.size() + 1);
        return rest.size() > 2 && rest.substr(0, 2) == "//" && !IsUrlSeparator(rest[2]);
    }
    if (scheme != "file" || receiveDir.empty()) return false;
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) != "//") return false;
    rest = rest.substr(2);
    // Only the local host: "file:///path" or "file://localhost/path".
    if (StartsWithNoCase(rest, "localhost/")) rest = rest.substr(9);
    if (rest.empty() || rest.front() != '/') return false;
    const std::size_t cut = rest.find_first_of("?#");
    if (cut != std::string_view::npos) rest = rest.substr(0, cut);
    const auto path = PercentDecode(rest);
    if (!path) return false;
    for (char c : *path)
        if (c == '\0' || c == '\\') return false;
    // An encoded slash would be read differently by the browser and by this check.
    if (ToLowerAscii(rest).find("%2f") != std::string::npos) return false;
    const fs::path p(*path);
    for (const auto& part : p)
        if (part == "..") return false;
    return IsInside(p, receiveDir);
}

bool IsAllowedFrameName(std::string_view name) {
    if (name.size() > 255) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
            c == '`')
            return false;
    }
    return true;
}
