#include "shell/LanguageFile.h"

#include <sys/stat.h>

#include <fstream>

#include "base/FixedText.h"
#include "platform/IniFile.h"

namespace {

// The file follows the profile-file line rules.
constexpr std::string_view kLanguageBom = IniFile::kUtf8Bom;
std::string_view TrimText(std::string_view s) {
    return IniFile::Trim(s);
}

bool NamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LanguageFile::FoldKey(a) == LanguageFile::FoldKey(b);
}

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Which of the sections the reader is in: only the first of each name is read.
enum class Place { kOther, kLanguage, kName };

}  // namespace

std::filesystem::path LanguageFile::SetPath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    table_ = Table{};
    stamp_ = Stamp{};
    loaded_ = false;
    return path_;
}

std::filesystem::path LanguageFile::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool LanguageFile::IsOn() const {
    std::lock_guard lock(mutex_);
    return !path_.empty();
}

int LanguageFile::ReadCount() const {
    std::lock_guard lock(mutex_);
    return readCount_;
}

std::string LanguageFile::Lookup(std::string_view key) {
    std::optional<std::string> value = Find(key);
    // An empty value means "no translation" as much as a missing one.
    if (!value || value->empty()) return ExpandLineBreaks(key);
    return ExpandLineBreaks(*value);
}

std::optional<std::string> LanguageFile::Find(std::string_view key) {
    const std::string folded = FoldKey(key);
    std::lock_guard lock(mutex_);
    if (path_.empty() || folded.empty()) return std::nullopt;
    RefreshLocked();
    const auto it = table_.entries.find(folded);
    if (it == table_.entries.end()) return std::nullopt;
    return it->second;
}

std::string LanguageFile::LanguageName() {
    std::lock_guard lock(mutex_);
    if (path_.empty()) return {};
    RefreshLocked();
    return table_.languageName;
}

LanguageFile::Stamp LanguageFile::StampOf(const std::filesystem::path& path) {
    Stamp stamp;
    struct stat st {};
    // Only a regular file is read: a pipe or device would block or never end.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedNs = Nanoseconds(st.st_mtim);
    stamp.changedNs = Nanoseconds(st.st_ctim);
    return stamp;
}

void LanguageFile::RefreshLocked() {
    // The stamp is taken before reading: a change during the read shows at the next lookup.
    const Stamp now = StampOf(path_);
    if (loaded_ && now == stamp_) return;
    stamp_ = now;
    loaded_ = true;
    table_ = Table{};
    if (!now.exists || static_cast<std::uint64_t>(now.size) > kMaxFileBytes) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::string text;
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) return;  // grew while being read
    }
    if (in.bad()) return;
    ++readCount_;
    table_ = Parse(text);
}

LanguageFile::Table LanguageFile::Parse(std::string_view text) {
    Table table;
    if (text.substr(0, kLanguageBom.size()) == kLanguageBom)
        text.remove_prefix(kLanguageBom.size());
    bool languageSeen = false;
    bool nameSeen = false;
    bool nameKeySeen = false;
    Place place = Place::kOther;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view raw =
            nl == std::string_view::npos ? text.substr(start) : text.substr(start, nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;

        const std::string_view t = TrimText(raw);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            const std::size_t close = t.rfind(']');
            if (close == std::string_view::npos) continue;  // neither header nor entry
            const std::string_view name = TrimText(t.substr(1, close - 1));
            place = Place::kOther;
            if (NamesEqual(name, kSection) && !languageSeen) {
                languageSeen = true;
                place = Place::kLanguage;
            } else if (NamesEqual(name, kNameSection) && !nameSeen) {
                nameSeen = true;
                place = Place::kName;
            }
            continue;
        }
        if (place == Place::kOther) continue;
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = TrimText(t.substr(0, eq));
        if (key.empty()) continue;
        const std::string value = CutAtCharBoundary(TrimText(t.substr(eq + 1)), kMaxValueBytes);
        if (place == Place::kLanguage) {
            table.entries.try_emplace(FoldKey(key), value);  // the first of equal keys counts
        } else if (NamesEqual(key, kNameKey) && !nameKeySeen) {
            nameKeySeen = true;
            table.languageName = value;
        }
    }
    return table;
}

std::string LanguageFile::ExpandLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string LanguageFile::FoldKey(std::string_view key) {
    std::string folded(TrimText(key));
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

std::string LanguageFile::CutAtCharBoundary(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8CutLength(text, maxBytes)));
}
