// Received packages on arbitrary bytes: opening, listing and extracting never crash, every
// name extraction accepts stays relative and below its folder, and nothing but plain files and
// folders is ever created.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/CZipArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFuzzMaxTotalBytes = 1 << 20;

// A private folder for the whole run, removed at exit.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "fuzz_zip_open.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& ScratchFolder() {
    static const Scratch scratch;
    return scratch.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CZipArchive zip;
    try {
        zip.OpenFromMemory(std::span<const std::uint8_t>(data, size));
    } catch (const CZipException&) {
        return 0;
    }
    zip.SetMaxTotalBytes(kFuzzMaxTotalBytes);
    const fs::path target = ScratchFolder() / "target";
    const int count = zip.GetNoEntries();
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> parts;
        if (CZipArchive::SplitEntryName(zip.GetEntryName(i), parts)) {
            for (const std::string& part : parts) {
                if (part.empty() || part == "." || part == ".." ||
                    part.find('/') != std::string::npos) {
                    abort();
                }
            }
        }
        try {
            zip.ExtractFile(i, target);
        } catch (const CZipException&) {
        }
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (!fs::is_regular_file(status) && !fs::is_directory(status)) abort();
    }
    // Nothing may appear beside the target folder.
    for (const auto& entry : fs::directory_iterator(ScratchFolder(), ec)) {
        if (entry.path() != target) abort();
    }
    fs::remove_all(target, ec);
    return 0;
}
