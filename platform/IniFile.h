// A profile file (INI) with the semantics the program's settings files were written for:
// section and key names compare without regard to ASCII case, a missing key gives the
// caller's default, integers are read from the value's leading digits, values are taken
// verbatim (no quoting, no splitting at commas) with surrounding blanks trimmed, and every line
// the program does not touch (comments, blank lines, unknown sections and keys) is written
// back as it was. Files with CRLF line ends are read and written back with CRLF.
//
// Not thread-safe: one object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
  public:
    // Files larger than this are refused rather than read into memory.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }
    void SetPath(std::filesystem::path path) { path_ = std::move(path); }

    // Reads the file named by Path(). A missing, unreadable or oversized file leaves the
    // object empty and returns false; callers then get their defaults, as with a missing
    // profile file.
    bool Load();
    // Load, telling why nothing was read: no file, a file that could not be read (or too
    // large), or one that is no settings file at all (a NUL byte, or lines without any
    // section). The last leaves the object empty too.
    enum class LoadResult { kRead, kMissing, kUnreadable, kNotSettings };
    LoadResult LoadChecked();
    // A problem of LoadChecked as a few words for a message; empty for kRead and kMissing.
    static std::string_view Problem(LoadResult result);
    // Replaces the content with the text of a file (used by Load and by tests).
    void Parse(std::string_view text);

    // Writes the content to Path() (or to path) through a temporary file in the same folder
    // and a rename, so that a reader never sees a half-written file. The folder must exist.
    bool Save() const;
    bool SaveAs(const std::filesystem::path& path) const;
    // The file's text as Save would write it.
    std::string ToString() const;

    // The value of key in section, trimmed; def when the section or key is missing. With
    // duplicate keys the first one counts.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
    // The value read as an integer: optional blanks, an optional sign and the leading
    // decimal digits ("12abc" is 12, "abc" is 0); def when the key is missing or its value is
    // empty. Values beyond the range of int are clamped.
    int GetInt(std::string_view section, std::string_view key, int def) const;
    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // Section names in file order, each once (first spelling).
    std::vector<std::string> SectionNames() const;
    // Key names of the section in file order, each once (first spelling).
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Sets key in section, creating either when missing; an existing key keeps its spelling
    // and place. Names and values are trimmed. Refused (false, nothing changed) when the text
    // could not be read back the same way: a line break or NUL anywhere, "=" in a key, a key
    // that is empty or starts with ";" or "[", a section name with "]".
    bool SetString(std::string_view section, std::string_view key, std::string_view value);
    bool SetInt(std::string_view section, std::string_view key, int value);
    // Removes every occurrence of key in the section (so that no duplicate shows through).
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section (every section of that name) with all its lines.
    bool DeleteSection(std::string_view section);

    // ASCII case-insensitive comparison, as used for section and key names.
    static bool NamesEqual(std::string_view a, std::string_view b);
    // Leading optional sign and decimal digits of text, clamped to int; 0 when there are none.
    static int ParseInt(std::string_view text);
    // The blanks a profile file ignores around names and values.
    static constexpr std::string_view kBlanks = " \t\r\v\f";
    static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    static std::string_view TrimLeft(std::string_view s);
    static std::string_view Trim(std::string_view s);

  private:
    enum class LineKind { kOther, kComment, kKey };
    struct Line {
        LineKind kind = LineKind::kOther;
        std::string text;   // the line as read, without its line end
        std::string key;    // kKey: trimmed name
        std::string value;  // kKey: trimmed value
    };
    struct Section {
        bool hasHeader = false;  // false only for the lines before the first header
        std::string name;
        std::string headerText;
        std::vector<Line> lines;
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    static const Line* FindKey(const Section& section, std::string_view key);

    std::filesystem::path path_;
    std::vector<Section> sections_;
    bool crlf_ = false;
    bool bom_ = false;
};
