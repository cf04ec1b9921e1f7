#include "whiteboard/PrintedPages.h"

#include <stdlib.h>

#include <QDir>

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/CZipArchive.h"
#include "platform/PageFile.h"
#include "whiteboard/CMetafilePicture.h"
#include "whiteboard/CWhiteBoardWnd.h"

namespace printed_pages {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDigits = 8;
constexpr std::size_t kNameLength = kDigits + 4;
// Entries a package may list: two forms of every page.
constexpr int kMaxEntries = 2 * kMaxPrintedPages;

int PageNumber(const std::string& name) {
    if (name.size() != kNameLength) return 0;
    const std::string ext = name.substr(kDigits);
    if (ext != ".emf" && ext != ".jkv") return 0;
    int n = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
        if (n > kMaxPrintedPages) return 0;
    }
    return n;
}

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

}  // namespace

bool IsPageName(const std::string& name) {
    return PageNumber(name) > 0;
}

bool ConvertPrintedPage(const fs::path& metafile, fs::path* chosen) {
    fs::path pageFile = metafile;
    pageFile.replace_extension(".jkv");
    fs::path trial = metafile;
    trial.replace_extension(".zkv");
    CMetafilePicture picture;
    if (!picture.Load(Q(metafile))) return false;
    if (!page_file::Save(picture.Image(), Q(pageFile))) return false;
    std::error_code ec;
    try {
        CZipArchive zip;
        zip.Open(trial, CZipArchive::zipCreate);
        zip.AddNewFile(metafile, metafile.filename().string().c_str());
        zip.Close();
    } catch (const CZipException&) {
        fs::remove(trial, ec);
        return false;
    }
    const auto pageBytes = fs::file_size(pageFile, ec);
    if (ec) return false;
    const auto trialBytes = fs::file_size(trial, ec);
    fs::remove(trial, ec);
    if (ec) return false;
    // Equal sizes keep the vector form.
    if (trialBytes > pageBytes) {
        fs::remove(metafile, ec);
        if (chosen) *chosen = pageFile;
    } else {
        fs::remove(pageFile, ec);
        if (chosen) *chosen = metafile;
    }
    return true;
}

bool PackPages(const fs::path& folder, const fs::path& package, int* pages) {
    if (pages) *pages = 0;
    // Page order, whatever order the folder lists them in; a page's metafile wins over a
    // page file of the same number.
    std::map<int, fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        const std::string name = entry.path().filename().string();
        const int n = PageNumber(name);
        if (n == 0) continue;
        auto it = found.find(n);
        if (it == found.end() || name.ends_with(".emf")) found[n] = entry.path();
    }
    try {
        CZipArchive zip;
        zip.Open(package, CZipArchive::zipCreate);
        int packed = 0;
        for (const auto& [n, path] : found) {
            fs::path chosen = path;
            if (path.extension() == ".emf" && !ConvertPrintedPage(path, &chosen)) continue;
            if (zip.AddNewFile(chosen, chosen.filename().string().c_str())) ++packed;
        }
        zip.Close();
        if (pages) *pages = packed;
    } catch (const CZipException&) {
        fs::remove(package, ec);
        return false;
    }
    return true;
}

std::optional<fs::path> UnpackPages(const fs::path& package, const fs::path& parent,
                                    std::string* error, std::uint64_t maxBytes) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string pattern = (parent / "pages-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (error) *error = "cannot make a folder for the pages";
        return std::nullopt;
    }
    const fs::path folder = pattern;
    try {
        CZipArchive zip;
        zip.Open(package, CZipArchive::zipOpen);
        zip.SetMaxTotalBytes(maxBytes);
        const int count = zip.GetNoEntries();
        if (count > kMaxEntries) throw CZipException("too many pages in the package");
        for (int i = 0; i < count; ++i) {
            // Only bare page names; anything else in a page package is not ours to write.
            if (!IsPageName(zip.GetEntryName(i))) continue;
            zip.ExtractFile(i, folder);
        }
        zip.Close();
    } catch (const CZipException& e) {
        if (error) *error = e.what();
        fs::remove_all(folder, ec);
        fs::remove(package, ec);
        return std::nullopt;
    }
    fs::remove(package, ec);
    // Metafile pages are rendered here, off the interface thread.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".emf") continue;
        CMetafilePicture picture;
        fs::path pageFile = entry.path();
        pageFile.replace_extension(".jkv");
        if (picture.Load(Q(entry.path()))) page_file::Save(picture.Image(), Q(pageFile));
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
    }
    return folder;
}

int LoadPrintedPages(CWhiteBoardWnd& board, const QString& folder) {
    if (folder.isEmpty()) return 0;
    board.RemoveBackPictures();
    const QDir dir(folder);
    int loaded = 0;
    for (int k = 1; k <= kMaxPrintedPages; ++k) {
        const QString emf = dir.filePath(page_file::PageName(k, ".emf"));
        const QString jkv = dir.filePath(page_file::PageName(k, ".jkv"));
        if (!board.LoadPicture(emf, k - 1, TRUE) && !board.LoadPicture(jkv, k - 1, TRUE)) break;
        QFile::remove(emf);
        QFile::remove(jkv);
        ++loaded;
    }
    board.GotoPage(board.GetPage());
    return loaded;
}

}  // namespace printed_pages
