#include "panes/SkinSection.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "base/FixedText.h"
#include "platform/IniFile.h"

namespace skinsection {
namespace {

std::vector<std::string_view> Fields(std::string_view value) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        const std::size_t start = i;
        while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        if (i > start) out.push_back(value.substr(start, i - start));
    }
    return out;
}

// A %d conversion of one field: optional sign and leading digits. Nothing when the field
// does not start with a number (the scan stops there).
std::optional<int> ScanInt(std::string_view field) {
    long long v = 0;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ptr == first) return std::nullopt;
    if (ec == std::errc::result_out_of_range) v = (*first == '-') ? INT32_MIN : INT32_MAX;
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int Coordinate(int v) {
    return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

// Scans up to count numbers into out; the number of fields taken.
std::size_t ScanInts(const std::vector<std::string_view>& fields, int* out, std::size_t count) {
    std::size_t n = 0;
    for (; n < count && n < fields.size(); ++n) {
        const std::optional<int> v = ScanInt(fields[n]);
        if (!v) break;
        out[n] = *v;
    }
    return n;
}

QRect FromEdges(int left, int top, int right, int bottom) {
    left = Coordinate(left);
    top = Coordinate(top);
    right = Coordinate(right);
    bottom = Coordinate(bottom);
    // QRect keeps inclusive edges; an inverted or flat rectangle becomes an empty one at its
    // top-left, which every caller treats as "not there".
    if (right <= left || bottom <= top) return QRect(left, top, 0, 0);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

std::string UnderscoresToBlanks(std::string_view text) {
    // Cut, never inside a multibyte character.
    std::string out(text.substr(0, Utf8CutLength(text, kMaxTextBytes)));
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

QRect ParseRect(std::string_view value) {
    int n[4] = {0, 0, 0, 0};
    ScanInts(Fields(value), n, 4);
    return FromEdges(n[0], n[1], n[2], n[3]);
}

std::string ReadValue(const IniFile& ini, std::string_view section, std::string_view key,
                      std::string_view def) {
    std::string v = ini.GetString(section, key, def);
    if (v.size() > kMaxValueBytes) v.resize(kMaxValueBytes);
    return v;
}

QRect ReadRect(const IniFile& ini, std::string_view section, std::string_view key,
               std::string_view def) {
    return ParseRect(ReadValue(ini, section, key, def));
}

SkinButtonEntry ParseButton(std::string_view value) {
    SkinButtonEntry e;
    const std::vector<std::string_view> f = Fields(value);
    int n[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    const std::size_t got = ScanInts(f, n, 8);
    e.button.id = static_cast<UINT>(n[0]);
    e.button.rect = FromEdges(n[1], n[2], n[3], n[4]);
    e.button.kind = n[5];
    e.button.image = n[6];
    e.button.enabled = n[7] != 0 ? TRUE : FALSE;
    if (got == 8 && f.size() > 8) e.tip = UnderscoresToBlanks(f[8]);
    return e;
}

SkinRectFile ParseRectFile(std::string_view value) {
    SkinRectFile out;
    const std::vector<std::string_view> f = Fields(value);
    int n[4] = {0, 0, 0, 0};
    const std::size_t got = ScanInts(f, n, 4);
    out.rect = FromEdges(n[0], n[1], n[2], n[3]);
    if (got == 4 && f.size() > 4) out.file = UnderscoresToBlanks(f[4]);
    if (got == 4 && f.size() > 5) out.tip = UnderscoresToBlanks(f[5]);
    return out;
}

}  // namespace skinsection
