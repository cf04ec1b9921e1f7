// The language file: a profile file whose section "Language" maps English texts (the keys,
// compared without regard to ASCII letter case) to their translations. Lines are read by the
// profile-file rules of IniFile: a key runs up to the first "=", names and values are trimmed,
// lines starting with ";" are comments, the first of several equal sections and the first of
// several equal keys count. So a key can hold neither "=" nor a leading ";" or "[": such a text
// is never found and stays English.
//
// The file is read whole into a hash table and kept; before every lookup the file's identity,
// size and times are checked, and a changed (or newly created, or removed) file is read again,
// so an edit takes effect at the next lookup without a read per lookup.
//
// Safe to use from several threads: lookups give their result by value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class LanguageFile {
  public:
    static constexpr std::string_view kSection = "Language";
    static constexpr std::string_view kNameSection = "LanguageName";
    static constexpr std::string_view kNameKey = "Name";
    // Translations are cut to this many bytes (at a character boundary), the room the
    // program's texts were written for.
    static constexpr std::size_t kMaxValueBytes = 1023;
    // Larger files are not read (every text stays English).
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // The entries of one file, keys folded to lower case.
    struct Table {
        std::unordered_map<std::string, std::string> entries;
        std::string languageName;
    };

    LanguageFile() = default;
    LanguageFile(const LanguageFile&) = delete;
    LanguageFile& operator=(const LanguageFile&) = delete;

    // Sets the file; an empty path turns translation off. The path as stored.
    std::filesystem::path SetPath(std::filesystem::path path);
    std::filesystem::path Path() const;
    bool IsOn() const;

    // The translation of key: the entry's value, or key itself when translation is off or
    // the file, the section or the entry is missing or the value is empty; then every
    // backslash-n becomes a line feed.
    std::string Lookup(std::string_view key);
    // The raw value of key (no line breaks expanded); nullopt when there is none.
    std::optional<std::string> Find(std::string_view key);
    // Section "LanguageName", key "Name"; empty when missing or translation is off.
    std::string LanguageName();
    // How often the file has been read (for checking the cache).
    int ReadCount() const;

    // Reads the text of a language file.
    static Table Parse(std::string_view text);
    // Every two-character sequence backslash-n as a line feed, left to right.
    static std::string ExpandLineBreaks(std::string_view text);
    // Key as the table keeps it: trimmed, ASCII letters in lower case.
    static std::string FoldKey(std::string_view key);
    // At most maxBytes of text, cut at a UTF-8 character boundary (see Utf8CutLength).
    static std::string CutAtCharBoundary(std::string_view text, std::size_t maxBytes);

  private:
    // What tells a changed file: identity, size and both times in nanoseconds.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp StampOf(const std::filesystem::path& path);
    void RefreshLocked();

    mutable std::mutex mutex_;
    std::filesystem::path path_;
    Table table_;
    Stamp stamp_;
    bool loaded_ = false;
    int readCount_ = 0;
};
