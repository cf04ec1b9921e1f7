#include "platform/CZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr int kUnixModeShift = 16;  // Unix mode in the high half of the external attributes
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;
constexpr int kMaxLevel = 9;
constexpr std::size_t kMinBufferSize = 4096;
constexpr std::size_t kMaxBufferSize = 1 << 20;

std::string ZipErrorText(zip_t* archive) {
    if (archive == nullptr) return "unknown error";
    return zip_strerror(archive);
}

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// A file descriptor closed on scope exit.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool Valid() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// An entry opened for reading, closed on scope exit.
class EntryReader {
  public:
    EntryReader(zip_t* archive, zip_uint64_t index) : file_(zip_fopen_index(archive, index, 0)) {}
    ~EntryReader() {
        if (file_ != nullptr) zip_fclose(file_);
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    zip_file_t* Get() const { return file_; }

  private:
    zip_file_t* file_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens (creating when missing) the subfolder name of the folder dir without following a
// symbolic link.
Fd OpenSubfolder(int dir, const std::string& name) {
    if (::mkdirat(dir, name.c_str(), kNewFolderMode) != 0 && errno != EEXIST) return Fd();
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

CZipArchive::CZipArchive() = default;

CZipArchive::~CZipArchive() {
    CloseQuietly();
}

void CZipArchive::CloseQuietly() {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = nullptr;
    memory_.clear();
    extractedBytes_ = 0;
}

void CZipArchive::Open(const fs::path& path, int mode, int volumeSize) {
    CloseQuietly();
    if (volumeSize != 0) throw CZipException("Spanned archives are not supported");
    int flags = 0;
    if (mode == zipCreate) {
        flags = ZIP_CREATE | ZIP_TRUNCATE;
    } else if (mode == zipOpen) {
        flags = ZIP_RDONLY;
    } else {
        throw CZipException("Unknown archive open mode");
    }
    int error = 0;
    archive_ = zip_open(path.c_str(), flags, &error);
    if (archive_ == nullptr) {
        throw CZipException("Cannot open the archive " + path.string() + ": " +
                            ZipErrorText(error));
    }
    mode_ = mode;
}

void CZipArchive::OpenFromMemory(std::span<const std::uint8_t> data) {
    CloseQuietly();
    memory_.assign(data.begin(), data.end());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(memory_.data(), memory_.size(), 0, &error);
    if (source != nullptr) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (archive_ == nullptr) zip_source_free(source);
    }
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (archive_ == nullptr) {
        memory_.clear();
        throw CZipException("Cannot open the archive: " + text);
    }
    mode_ = zipOpen;
}

bool CZipArchive::SplitEntryName(std::string_view name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    std::string part;
    auto finish = [&]() {
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
        return true;
    };
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (c == '/' || c == '\\') {
            if (!finish()) return false;
        } else {
            part.push_back(c);
        }
    }
    if (!finish()) return false;
    // "C:" or "C:x" at the start names a drive on the system that made the archive.
    if (!parts.empty() && parts.front().size() >= 2 && parts.front()[1] == ':') return false;
    return !parts.empty();
}

bool CZipArchive::AddNewFile(const fs::path& filePath, const char* entryName, int level,
                             unsigned long bufferSize) {
    (void)bufferSize;  // libzip reads in its own buffer sizes
    if (archive_ == nullptr || mode_ != zipCreate) return false;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(filePath, ec))) return false;

    std::string name;
    if (entryName != nullptr) {
        name = entryName;
    } else if (root_.empty()) {
        name = filePath.filename().string();
    } else {
        const fs::path base = fs::weakly_canonical(fs::absolute(root_, ec), ec);
        const fs::path file = fs::weakly_canonical(fs::absolute(filePath, ec), ec);
        const fs::path relative = file.lexically_relative(base);
        if (ec || relative.empty() || *relative.begin() == "..") return false;
        name = relative.generic_string();
    }
    std::vector<std::string> parts;
    if (!SplitEntryName(name, parts)) return false;

    zip_source_t* source = zip_source_file(archive_, filePath.c_str(), 0, -1);
    if (source == nullptr) return false;
    const zip_int64_t index =
        zip_file_add(archive_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    zip_int32_t method = ZIP_CM_DEFLATE;
    zip_uint32_t compressionLevel = 0;  // libzip's default
    if (level == 0) {
        method = ZIP_CM_STORE;
    } else if (level > 0) {
        compressionLevel = static_cast<zip_uint32_t>(std::min(level, kMaxLevel));
    }
    return zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method,
                                    compressionLevel) == 0;
}

bool CZipArchive::AddFolder(const fs::path& folder, int level) {
    if (archive_ == nullptr || mode_ != zipCreate) return false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    SetRootPath(folder);
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return false;
    bool ok = true;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return false;
        if (fs::is_directory(status)) {
            const std::string name = it->path().lexically_relative(folder).generic_string();
            if (zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) ok = false;
        } else if (fs::is_regular_file(status)) {
            if (!AddNewFile(it->path(), nullptr, level)) ok = false;
        }
    }
    return ok;
}

int CZipArchive::GetNoEntries() const {
    if (archive_ == nullptr || mode_ != zipOpen) return 0;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0) return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

std::string CZipArchive::GetEntryName(int index) const {
    if (index < 0 || index >= GetNoEntries()) return {};
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    return name == nullptr ? std::string() : std::string(name);
}

std::vector<std::string> CZipArchive::GetEntryNames() const {
    std::vector<std::string> names;
    const int count = GetNoEntries();
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(GetEntryName(i));
    return names;
}

void CZipArchive::RequireReading() const {
    if (archive_ == nullptr || mode_ != zipOpen) {
        throw CZipException("The archive is not open for reading");
    }
}

void CZipArchive::ExtractFile(int index, const fs::path& folder, unsigned long bufferSize) {
    RequireReading();
    if (index < 0 || index >= GetNoEntries()) throw CZipException("No such entry in the archive");
    const auto entry = static_cast<zip_uint64_t>(index);
    const std::string name = GetEntryName(index);
    std::vector<std::string> parts;
    if (!SplitEntryName(name, parts)) {
        throw CZipException("The archive entry \"" + name + "\" has an unsafe name");
    }

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, entry, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        throw CZipException("Cannot read the archive entry \"" + name +
                            "\": " + ZipErrorText(archive_));
    }
    bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_, entry, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const std::uint32_t type = (attributes >> kUnixModeShift) & kUnixTypeMask;
        if (type == kUnixDirectory) {
            isFolder = true;
        } else if (type != 0 && type != kUnixRegular) {
            throw CZipException("The archive entry \"" + name +
                                "\" is a link or special file and is not extracted");
        }
    }
    if (!isFolder && st.size > maxTotalBytes_ - std::min(maxTotalBytes_, extractedBytes_)) {
        throw CZipException("The archive entry \"" + name + "\" is too large");
    }

    std::error_code ec;
    fs::create_directories(folder, ec);
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) throw CZipException("Cannot open the folder " + folder.string());
    const std::size_t folderLevels = isFolder ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < folderLevels; ++i) {
        Fd sub = OpenSubfolder(dir.Get(), parts[i]);
        if (!sub.Valid()) {
            throw CZipException("Cannot create the folder for \"" + name +
                                "\": " + std::strerror(errno));
        }
        dir = std::move(sub);
    }
    if (isFolder) return;

    const std::string& leaf = parts.back();
    EntryReader reader(archive_, entry);
    if (reader.Get() == nullptr) {
        throw CZipException("Cannot read the archive entry \"" + name +
                            "\": " + ZipErrorText(archive_));
    }
    Fd out(::openat(dir.Get(), leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    kNewFileMode));
    if (!out.Valid()) {
        throw CZipException("Cannot create the file for \"" + name + "\": " + std::strerror(errno));
    }
    auto fail = [&](const std::string& why) {
        out.Reset();
        ::unlinkat(dir.Get(), leaf.c_str(), 0);
        throw CZipException("Cannot extract \"" + name + "\": " + why);
    };

    const std::size_t chunk = std::clamp<std::size_t>(bufferSize, kMinBufferSize, kMaxBufferSize);
    std::vector<std::uint8_t> buffer(chunk);
    std::uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(reader.Get(), buffer.data(), buffer.size());
        if (n < 0) fail(zip_file_strerror(reader.Get()));
        if (n == 0) break;
        // Never write more than the entry declares, whatever the compressed data holds.
        if (static_cast<std::uint64_t>(n) > st.size - written) {
            fail("its data is larger than its declared size");
        }
        if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n))) {
            fail(std::strerror(errno));
        }
        written += static_cast<std::uint64_t>(n);
    }
    if (written != st.size) fail("its data is shorter than its declared size");
    // close reports late write errors (full disk); the descriptor is gone either way.
    if (::close(out.Release()) != 0) fail(std::strerror(errno));
    extractedBytes_ += written;
}

void CZipArchive::ExtractAll(const fs::path& folder) {
    RequireReading();
    const int count = GetNoEntries();
    for (int i = 0; i < count; ++i)
        ExtractFile(i, folder);
}

void CZipArchive::Close(int flags) {
    (void)flags;
    if (archive_ == nullptr) return;
    zip_t* archive = archive_;
    archive_ = nullptr;
    extractedBytes_ = 0;
    const bool ok = zip_close(archive) == 0;
    std::string text;
    if (!ok) {
        text = ZipErrorText(archive);
        zip_discard(archive);
    }
    memory_.clear();
    if (!ok) throw CZipException("Cannot write the archive: " + text);
}
