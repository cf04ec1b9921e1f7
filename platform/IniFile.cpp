#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

constexpr std::string_view kUtf8Bom = IniFile::kUtf8Bom;

std::string_view Trim(std::string_view s) {
    return IniFile::Trim(s);
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsBlankLine(std::string_view text) {
    return Trim(text).empty();
}

// Closes a descriptor on every path out of SaveAs.
class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { Close(); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string_view IniFile::TrimLeft(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view IniFile::Trim(std::string_view s) {
    s = TrimLeft(s);
    const std::size_t last = s.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

bool IniFile::NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int IniFile::ParseInt(std::string_view text) {
    text = TrimLeft(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulate with a ceiling just above the int range, then clamp.
    constexpr std::int64_t kCeiling = static_cast<std::int64_t>(INT_MAX) + 1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > kCeiling) value = kCeiling;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool IniFile::Load() {
    sections_.clear();
    crlf_ = false;
    bom_ = false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    std::string text;
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) return false;
    }
    if (in.bad()) return false;
    Parse(text);
    return true;
}

IniFile::LoadResult IniFile::LoadChecked() {
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (!std::filesystem::exists(status)) {
        sections_.clear();
        return LoadResult::kMissing;
    }
    if (!std::filesystem::is_regular_file(status) || !Load()) {
        sections_.clear();
        return LoadResult::kUnreadable;
    }
    bool anySection = false;
    bool anyText = false;
    for (const Section& section : sections_) {
        anySection = anySection || section.hasHeader;
        for (const Line& line : section.lines) {
            if (line.text.find('\0') != std::string::npos) {
                sections_.clear();
                return LoadResult::kNotSettings;
            }
            if (!Trim(line.text).empty() && line.kind != LineKind::kComment) anyText = true;
        }
    }
    if (!anySection && anyText) {
        sections_.clear();
        return LoadResult::kNotSettings;
    }
    return LoadResult::kRead;
}

std::string_view IniFile::Problem(LoadResult result) {
    switch (result) {
        case LoadResult::kUnreadable:
            return "cannot be read";
        case LoadResult::kNotSettings:
            return "is not a settings file (damaged)";
        default:
            return {};
    }
}

void IniFile::Parse(std::string_view text) {
    sections_.clear();
    crlf_ = false;
    bom_ = false;
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        bom_ = true;
        text.remove_prefix(kUtf8Bom.size());
    }
    sections_.emplace_back();  // the lines before the first section header
    bool firstLineEnd = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        std::string_view raw =
            nl == std::string_view::npos ? text.substr(start) : text.substr(start, nl - start);
        const bool endsInCr = !raw.empty() && raw.back() == '\r';
        if (nl != std::string_view::npos && firstLineEnd) {
            crlf_ = endsInCr;
            firstLineEnd = false;
        }
        // Stray carriage returns before the line end go with it, so that a file written back
        // reads the same again.
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        Line line;
        line.text = std::string(raw);
        const std::string_view t = TrimLeft(raw);
        if (!t.empty() && t[0] == ';') {
            line.kind = LineKind::kComment;
        } else if (!t.empty() && t[0] == '[') {
            const std::size_t close = t.rfind(']');
            if (close != std::string_view::npos) {
                Section section;
                section.hasHeader = true;
                section.name = std::string(Trim(t.substr(1, close - 1)));
                section.headerText = line.text;
                sections_.push_back(std::move(section));
                if (nl == std::string_view::npos) break;
                start = nl + 1;
                continue;
            }
        } else if (const std::size_t eq = t.find('='); eq != std::string_view::npos) {
            const std::string_view key = Trim(t.substr(0, eq));
            if (!key.empty()) {
                line.kind = LineKind::kKey;
                line.key = std::string(key);
                line.value = std::string(Trim(t.substr(eq + 1)));
            }
        }
        sections_.back().lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

std::string IniFile::ToString() const {
    const std::string_view eol = crlf_ ? "\r\n" : "\n";
    std::string out;
    if (bom_) out += kUtf8Bom;
    for (const Section& section : sections_) {
        if (section.hasHeader) {
            out += section.headerText;
            out += eol;
        }
        for (const Line& line : section.lines) {
            out += line.text;
            out += eol;
        }
    }
    return out;
}

namespace {

// Whether the regular file at path holds exactly data.
bool SameContent(const std::filesystem::path& path, const std::string& data) {
    FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) != data.size())
        return false;
    std::string have(data.size(), '\0');
    std::size_t got = 0;
    while (got < have.size()) {
        const ssize_t n = ::read(fd.Get(), have.data() + got, have.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return have == data;
}

}  // namespace

bool IniFile::Save() const {
    return SaveAs(path_);
}

bool IniFile::SaveAs(const std::filesystem::path& path) const {
    if (path.empty()) return false;
    const std::string data = ToString();
    // A file that already holds these settings is left as it is: no write and no disk flush
    // (the program saves at every close, mostly with nothing changed).
    if (SameContent(path, data)) return true;
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpName = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    FdCloser fd(::mkostemp(tmpName.data(), O_CLOEXEC));
    if (fd.Get() < 0) return false;

    bool ok = true;
    // Keep the permissions of the file being replaced; a new file stays private (0600), as
    // settings may hold stored credentials.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ok = ::fchmod(fd.Get(), st.st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd.Get(), data) && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    if (ok) ok = ::rename(tmpName.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpName.c_str());
        return false;
    }
    // Make the rename itself durable.
    FdCloser dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() >= 0) ::fsync(dirFd.Get());
    return true;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    for (Section& s : sections_) {
        if (s.hasHeader && NamesEqual(s.name, name)) return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    for (const Section& s : sections_) {
        if (s.hasHeader && NamesEqual(s.name, name)) return &s;
    }
    return nullptr;
}

const IniFile::Line* IniFile::FindKey(const Section& section, std::string_view key) {
    for (const Line& line : section.lines) {
        if (line.kind == LineKind::kKey && NamesEqual(line.key, key)) return &line;
    }
    return nullptr;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view def) const {
    const Section* s = FindSection(Trim(section));
    if (s == nullptr) return std::string(Trim(def));
    const Line* line = FindKey(*s, Trim(key));
    return line ? line->value : std::string(Trim(def));
}

int IniFile::GetInt(std::string_view section, std::string_view key, int def) const {
    const Section* s = FindSection(Trim(section));
    if (s == nullptr) return def;
    const Line* line = FindKey(*s, Trim(key));
    if (line == nullptr || line->value.empty()) return def;
    return ParseInt(line->value);
}

bool IniFile::HasSection(std::string_view section) const {
    return FindSection(Trim(section)) != nullptr;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(Trim(section));
    return s != nullptr && FindKey(*s, Trim(key)) != nullptr;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) {
        if (!s.hasHeader) continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || NamesEqual(n, s.name);
        if (!seen) names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Section* s = FindSection(Trim(section));
    if (s == nullptr) return names;
    for (const Line& line : s->lines) {
        if (line.kind != LineKind::kKey) continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || NamesEqual(n, line.key);
        if (!seen) names.push_back(line.key);
    }
    return names;
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    if (HasLineBreakOrNul(section) || section.find(']') != std::string_view::npos) return false;
    if (key.empty() || HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
        key[0] == ';' || key[0] == '[') {
        return false;
    }
    if (HasLineBreakOrNul(value)) return false;

    Section* s = FindSection(section);
    if (s == nullptr) {
        // A blank line keeps the new section apart from what is already in the file.
        if (sections_.empty()) sections_.emplace_back();
        Section& last = sections_.back();
        const bool fileEmpty = sections_.size() == 1 && last.lines.empty();
        const bool endsBlank = !last.lines.empty() && IsBlankLine(last.lines.back().text);
        if (!fileEmpty && !endsBlank) last.lines.push_back(Line{});
        Section fresh;
        fresh.hasHeader = true;
        fresh.name = std::string(section);
        fresh.headerText = "[" + fresh.name + "]";
        sections_.push_back(std::move(fresh));
        s = &sections_.back();
    }
    for (Line& line : s->lines) {
        if (line.kind == LineKind::kKey && NamesEqual(line.key, key)) {
            line.value = std::string(value);
            line.text = line.key + "=" + line.value;
            return true;
        }
    }
    Line line;
    line.kind = LineKind::kKey;
    line.key = std::string(key);
    line.value = std::string(value);
    line.text = line.key + "=" + line.value;
    // New keys go after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    std::size_t at = s->lines.size();
    while (at > 0 && IsBlankLine(s->lines[at - 1].text))
        --at;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
}

bool IniFile::SetInt(std::string_view section, std::string_view key, int value) {
    return SetString(section, key, std::to_string(value));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    bool removed = false;
    for (Section& s : sections_) {
        if (!s.hasHeader || !NamesEqual(s.name, section)) continue;
        std::erase_if(s.lines, [&](const Line& line) {
            const bool match = line.kind == LineKind::kKey && NamesEqual(line.key, key);
            removed = removed || match;
            return match;
        });
    }
    return removed;
}

bool IniFile::DeleteSection(std::string_view section) {
    section = Trim(section);
    const std::size_t before = sections_.size();
    std::erase_if(sections_,
                  [&](const Section& s) { return s.hasHeader && NamesEqual(s.name, section); });
    return sections_.size() != before;
}
