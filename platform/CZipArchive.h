// Zip packages (course and page packages, received ".kvz" files) on libzip.
//
// Writing: Open(path, zipCreate), AddNewFile per file (or AddFolder), Close. Entries added
// without a name are named by their path relative to the root path (SetRootPath, normally the
// folder the packing started from), so a receiver unpacking into one folder finds every file at
// the place it had.
//
// Reading: Open(path, zipOpen), GetNoEntries, GetEntryName, ExtractFile. Archives come from
// other members and the server, so extraction refuses anything that could write outside the
// target folder or fill the disk: absolute names, ".." components, drive names, symbolic links
// and other special entries, entries whose data does not match their declared size or checksum,
// and a total beyond MaxTotalBytes(). Files are created without following symbolic links that
// may already lie inside the target folder.
//
// Failures of Open, ExtractFile and Close are raised as CZipException carrying a message text
// the caller can show. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

class CZipException : public std::runtime_error {
  public:
    explicit CZipException(const std::string& message) : std::runtime_error(message) {}
};

class CZipArchive {
  public:
    // Open modes.
    static constexpr int zipOpen = 0;    // an existing archive, for reading
    static constexpr int zipCreate = 2;  // a new archive (an existing file is replaced)

    static constexpr int kDefaultLevel = -1;  // the library's default compression
    static constexpr unsigned long kDefaultBufferSize = 65535;
    // Extraction limit on the sum of the sizes of the entries extracted through one open
    // archive, so that a small package cannot fill the disk.
    static constexpr std::uint64_t kDefaultMaxTotalBytes = std::uint64_t{4} << 30;  // 4 GiB

    CZipArchive();
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens path in mode zipOpen or zipCreate; volumeSize must be 0 (no spanned archives). An
    // archive still open is closed first (a failing close is ignored). Throws on failure.
    void Open(const std::filesystem::path& path, int mode = zipOpen, int volumeSize = 0);
    // Opens an archive held in memory for reading (the bytes are copied). Throws on failure.
    void OpenFromMemory(std::span<const std::uint8_t> data);
    bool IsOpen() const { return archive_ != nullptr; }

    // The folder that names entries added without a name; empty = bare file names.
    void SetRootPath(const std::filesystem::path& root) { root_ = root; }
    const std::filesystem::path& GetRootPath() const { return root_; }

    // Adds one regular file to an archive opened with zipCreate. entryName nullptr: the file's
    // path relative to the root path ("/" separators), or its bare name when no root path is
    // set; false when the file lies outside the root path. level: -1 default, 0 stored, 1 to 9.
    // False when the file cannot be added or the name is not one extraction would accept.
    bool AddNewFile(const std::filesystem::path& filePath, const char* entryName = nullptr,
                    int level = kDefaultLevel, unsigned long bufferSize = kDefaultBufferSize);
    // Adds every regular file and folder below folder, named relative to folder (the root path
    // is set to folder). Symbolic links and special files are skipped, never followed.
    bool AddFolder(const std::filesystem::path& folder, int level = kDefaultLevel);

    // Entries of an archive opened for reading (0 when none is open).
    int GetNoEntries() const;
    // The stored name of entry index ("" when out of range).
    std::string GetEntryName(int index) const;
    std::vector<std::string> GetEntryNames() const;

    // Writes entry index into folder under its name, creating folder and the subfolders the
    // name holds. Throws when the entry is refused or cannot be written; a partly written file
    // is removed.
    void ExtractFile(int index, const std::filesystem::path& folder,
                     unsigned long bufferSize = kDefaultBufferSize);
    // Every entry in turn; stops at the first refused one (throws).
    void ExtractAll(const std::filesystem::path& folder);

    void SetMaxTotalBytes(std::uint64_t bytes) { maxTotalBytes_ = bytes; }
    std::uint64_t MaxTotalBytes() const { return maxTotalBytes_; }

    // Finishes writing (zipCreate) and closes. Throws when the archive could not be written;
    // the object is closed either way. Closing a closed archive does nothing.
    void Close(int flags = 0);

    // The relative path components of an entry name, or nothing when the name is refused:
    // empty, absolute ("/x", "\x"), a drive ("C:x"), a ".." component, a NUL or other control
    // character. "\" counts as a separator; empty and "." components are dropped.
    static bool SplitEntryName(std::string_view name, std::vector<std::string>& parts);

  private:
    void CloseQuietly();
    void RequireReading() const;

    zip* archive_ = nullptr;
    int mode_ = zipOpen;
    std::vector<std::uint8_t> memory_;  // backing bytes of OpenFromMemory
    std::filesystem::path root_;
    std::uint64_t maxTotalBytes_ = kDefaultMaxTotalBytes;
    std::uint64_t extractedBytes_ = 0;
};
