#include "config/SkinLayout.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <climits>
#include <span>

#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "platform/CJpeg.h"
#include "platform/DialogService.h"
#include "platform/FileNotice.h"
#include "platform/IniFile.h"
#include "shell/LangString.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMain[] = "Main";
constexpr char kVideoBar[] = "VideoBar";
constexpr char kColor[] = "Color";
constexpr char kSplashKey[] = "Splash";
constexpr char kDefaultSplash[] = "Skin\\splash.jpg";

// The values a missing key stands for. Their pictures lie in the Skin folder inside the skin.
constexpr char kDefaultMainSizeText[] = "800 600";
constexpr char kDefaultTop[] = "0 0 800 80 Skin\\TopHot.jpg Skin\\TopCold.jpg Skin\\TopCold.jpg";
constexpr char kDefaultToolBar[] = "0 0 Skin\\ToolHot.jpg Skin\\ToolCold.jpg Skin\\ToolCold.jpg";
constexpr char kDefaultVolume[] = "25 8 10 40";
constexpr char kDefaultFont[] = "12 0 0 255";
constexpr char kDefaultBack[] = "25 8 8 10 40 40 Skin\\bar.jpg";
constexpr char kDefaultSplit[] = "34 123 158";
constexpr char kDefaultList[] = "0 64 110 710 Skin\\listH.jpg Skin\\listC.jpg Skin\\listC.jpg";
constexpr char kDefaultBottom[] =
    "0 520 800 600 Skin\\TopHot.jpg Skin\\TopCold.jpg Skin\\TopCold.jpg";

// The blank-separated fields of a value: numbers first, then names. Reading stops at the first
// field that is not a number where one is due, as a scanf of the value's format would.
struct Fields {
    std::vector<int> numbers;
    std::vector<std::string> names;
};

// The leading integer of a field (optional sign, then digits), saturated to int; nothing when
// the field does not start with one.
std::optional<int> LeadingInt(std::string_view field) {
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    if (i >= field.size() || !std::isdigit(static_cast<unsigned char>(field[i]))) {
        return std::nullopt;
    }
    long long value = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
        value = std::min<long long>(value * 10 + (field[i] - '0'), 1LL << 40);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

Fields ParseFields(std::string_view text, std::size_t numberCount, std::size_t nameCount) {
    text = text.substr(0, Utf8PrefixLength(text, SkinLayout::kMaxValueBytes));
    Fields out;
    std::size_t pos = 0;
    auto next = [&]() -> std::string_view {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) return {};
        const std::size_t end = std::min(text.find_first_of(" \t", pos), text.size());
        const std::string_view field = text.substr(pos, end - pos);
        pos = end;
        return field;
    };
    while (out.numbers.size() < numberCount) {
        const std::optional<int> n = LeadingInt(next());
        if (!n) return out;
        out.numbers.push_back(*n);
    }
    while (out.names.size() < nameCount) {
        const std::string_view field = next();
        if (field.empty()) break;
        out.names.emplace_back(
            field.substr(0, Utf8PrefixLength(field, SkinLayout::kMaxPictureNameBytes)));
    }
    return out;
}

// The numbers of a value, those missing (or unreadable) taken from the default's.
std::vector<int> NumbersOr(const Fields& read, std::string_view def, std::size_t count) {
    std::vector<int> numbers = ParseFields(def, count, 0).numbers;
    std::copy(read.numbers.begin(), read.numbers.end(), numbers.begin());
    return numbers;
}

int ClampCoordinate(int v) {
    return std::clamp(v, 0, SkinLayout::kMaxCoordinate);
}

RectValue ClampedRect(const std::vector<int>& n, std::size_t first) {
    return {ClampCoordinate(n[first]), ClampCoordinate(n[first + 1]), ClampCoordinate(n[first + 2]),
            ClampCoordinate(n[first + 3])};
}

// Red, green and blue from the low byte of each number.
COLORREF ColourOf(const std::vector<int>& n, std::size_t first) {
    return RGB(static_cast<BYTE>(n[first] & 0xFF), static_cast<BYTE>(n[first + 1] & 0xFF),
               static_cast<BYTE>(n[first + 2] & 0xFF));
}

// Hot, cold and disabled names; a cold name left out is the hot one, a disabled one the cold.
std::array<std::string, kSkinStateCount> StateNames(std::vector<std::string> names) {
    std::array<std::string, kSkinStateCount> out;
    for (std::size_t i = 0; i < kSkinStateCount && i < names.size(); ++i)
        out[i] = std::move(names[i]);
    if (out[kSkinCold].empty()) out[kSkinCold] = out[kSkinHot];
    if (out[kSkinDisabled].empty()) out[kSkinDisabled] = out[kSkinCold];
    return out;
}

std::string Value(const IniFile& ini, std::string_view section, std::string_view key,
                  std::string_view def) {
    return ini.GetString(section, key, def);
}

SkinPaneEntry ReadPane(const IniFile& ini, std::string_view section, std::string_view key,
                       std::string_view def) {
    const Fields read = ParseFields(Value(ini, section, key, def), 4, kSkinStateCount);
    SkinPaneEntry pane;
    pane.numbers = ClampedRect(NumbersOr(read, def, 4), 0);
    pane.pictures = StateNames(read.names);
    return pane;
}

bool IsDriveName(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// The pictures of a pane, each state at most once from disk. False (targets untouched) when
// the hot picture fails; a later state that fails takes the one before it.
bool LoadPane(const fs::path& folder, const std::array<std::string, kSkinStateCount>& names,
              const std::array<QImage*, kSkinStateCount>& targets,
              std::vector<std::string>& failed) {
    std::array<QImage, kSkinStateCount> images;
    for (std::size_t i = 0; i < kSkinStateCount; ++i) {
        if (i > 0 && names[i] == names[i - 1]) {
            images[i] = images[i - 1];
            continue;
        }
        if (!SkinLayout::LoadPicture(folder, names[i], &images[i])) {
            failed.push_back(names[i]);
            if (i == kSkinHot) return false;
            images[i] = images[i - 1];
        }
    }
    for (std::size_t i = 0; i < kSkinStateCount; ++i)
        *targets[i] = std::move(images[i]);
    return true;
}

RectValue PictureRect(const QImage& image) {
    return {0, 0, image.width(), image.height()};
}

}  // namespace

std::string_view SkinLayout::DescriptionFileName(int screenWidth) {
    return screenWidth <= kSmallScreenMaxWidth ? kSmallFileName : kLargeFileName;
}

std::optional<fs::path> SkinLayout::SkinFolder(const fs::path& programDir,
                                               std::string_view skinName) {
    if (skinName.empty() || skinName == "." || skinName == ".." ||
        skinName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    return programDir / std::string(kSkinFolderName) / std::string(skinName);
}

std::array<int, 2> SkinLayout::ReadMainSize(const IniFile& ini) {
    const Fields read = ParseFields(Value(ini, kMain, "size", kDefaultMainSizeText), 2, 0);
    const std::vector<int> n = NumbersOr(read, kDefaultMainSizeText, 2);
    return {std::clamp(n[0], kMinMainSide, kMaxMainSide),
            std::clamp(n[1], kMinMainSide, kMaxMainSide)};
}

SkinDescription SkinLayout::Read(const IniFile& ini, bool teacherSide) {
    const std::string_view role = teacherSide ? kTeacherSection : kStudentSection;
    SkinDescription d;
    const std::array<int, 2> main = ReadMainSize(ini);
    d.mainWidth = main[0];
    d.mainHeight = main[1];

    d.top = ReadPane(ini, role, "top", kDefaultTop);

    const Fields tool =
        ParseFields(Value(ini, role, "toolBar", kDefaultToolBar), 2, kSkinStateCount);
    const std::vector<int> toolNumbers = NumbersOr(tool, kDefaultToolBar, 2);
    d.toolBar.stretchLeft = ClampCoordinate(toolNumbers[0]);
    d.toolBar.stretchRight = ClampCoordinate(toolNumbers[1]);
    d.toolBar.pictures = StateNames(tool.names);

    const std::vector<int> volume = NumbersOr(
        ParseFields(Value(ini, kVideoBar, "Volume", kDefaultVolume), 4, 0), kDefaultVolume, 4);
    d.videoBarVolume = ClampedRect(volume, 0);
    const std::vector<int> font =
        NumbersOr(ParseFields(Value(ini, kVideoBar, "Font", kDefaultFont), 4, 0), kDefaultFont, 4);
    d.videoBarFontSize = std::clamp(font[0], kMinFontSize, kMaxFontSize);
    d.videoBarFont = ColourOf(font, 1);
    const Fields back = ParseFields(Value(ini, kVideoBar, "back", kDefaultBack), 6, 1);
    const std::vector<int> backNumbers = NumbersOr(back, kDefaultBack, 6);
    d.videoBarBack = ClampedRect(backNumbers, 0);
    d.videoBarBack5 = ClampCoordinate(backNumbers[4]);
    d.videoBarBack6 = ClampCoordinate(backNumbers[5]);
    d.videoBarPicture = back.names.empty() ? std::string() : back.names.front();

    d.split = ColourOf(
        NumbersOr(ParseFields(Value(ini, kColor, "Split", kDefaultSplit), 3, 0), kDefaultSplit, 3),
        0);

    d.list = ReadPane(ini, role, "list", kDefaultList);
    d.bottom = ReadPane(ini, role, "bottom", kDefaultBottom);
    return d;
}

std::optional<fs::path> SkinLayout::PicturePath(const fs::path& skinFolder, std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.front() == '/' || IsDriveName(relative)) return std::nullopt;
    const fs::path rel(relative);
    for (const fs::path& part : rel) {
        if (part == "..") return std::nullopt;
    }
    const fs::path file = (skinFolder / rel).lexically_normal();
    // A link inside the skin may not lead out of it either.
    std::error_code ec;
    const fs::path realFolder = fs::weakly_canonical(skinFolder, ec);
    if (ec) return std::nullopt;
    const fs::path realFile = fs::weakly_canonical(file, ec);
    if (ec) return std::nullopt;
    const fs::path inside = realFile.lexically_relative(realFolder);
    if (inside.empty() || *inside.begin() == ".." || inside == ".") return std::nullopt;
    return file;
}

bool SkinLayout::LoadPicture(const fs::path& skinFolder, std::string_view name, QImage* out) {
    const std::optional<fs::path> path = PicturePath(skinFolder, name);
    if (!path || out == nullptr) return false;
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) return false;
    const std::uintmax_t size = fs::file_size(*path, ec);
    if (ec || size == 0 || size > kMaxPictureFileBytes) return false;

    QFile file(QString::fromStdString(path->string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // One bounded read; a file that grew meanwhile is cut and then fails to decode.
    const QByteArray data = file.read(static_cast<qint64>(kMaxPictureFileBytes));
    const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(data.constData()),
                                      static_cast<std::size_t>(data.size()));
    int width = 0;
    int height = 0;
    if (!CJpeg::ReadSize(bytes, &width, &height)) return false;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        static_cast<long long>(width) * height > kMaxPicturePixels) {
        return false;
    }
    const std::size_t stride = CJpeg::RowBytes(width);
    std::vector<BYTE> pixels(stride * static_cast<std::size_t>(height));
    if (!CJpeg::Jpeg2RGB(bytes, width, height, pixels)) return false;

    // Kept as the screen keeps pictures: opaque 32-bit, top-down.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = pixels.data() + stride * static_cast<std::size_t>(height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    *out = std::move(image);
    return true;
}

bool SkinLayout::LoadSplashPicture(const fs::path& programDir, std::string_view skinName,
                                   int screenWidth, QImage* out) {
    const std::optional<fs::path> folder = SkinFolder(programDir, skinName);
    if (!folder) return false;
    const fs::path file = *folder / DescriptionFileName(screenWidth);
    IniFile ini(file);
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) ini.Load();
    return LoadPicture(*folder, ini.GetString(kMain, kSplashKey, kDefaultSplash), out);
}

std::array<int, 2> SkinLayout::ToolStretch(int left, int right, int pictureWidth) {
    const int width = std::max(0, pictureWidth);
    left = std::clamp(left, 0, width);
    right = std::clamp(right, 0, width);
    if (right <= left) {
        right = width;
        left = std::max(0, width - 2);
    }
    return {left, right};
}

std::vector<std::string> SkinLayout::Load(CSysParam& p, bool teacherSide) {
    std::vector<std::string> failed;
    if (p.m_bSkinLoaded) return failed;

    const std::optional<fs::path> folder = SkinFolder(p.m_szProgramDir, p.m_szCurSkin);
    if (folder) {
        p.m_szSkinIni = (*folder / DescriptionFileName(p.ScreenWidthForSkin())).string();
        IniFile ini(p.m_szSkinIni);
        // A missing file gives the defaults; only a plain file is read, so that a pipe put in
        // its place cannot hold the program up.
        std::error_code ec;
        if (fs::is_regular_file(p.m_szSkinIni, ec)) {
            if (const IniFile::LoadResult read = ini.LoadChecked();
                read != IniFile::LoadResult::kRead)
                FileNotice::Refused(ini.Path(), IniFile::Problem(read),
                                    "the skin's defaults are used");
        }
        const SkinDescription d = Read(ini, teacherSide);
        p.m_szMain = {d.mainWidth, d.mainHeight - kMainHeightReduction};

        if (LoadPane(*folder, d.top.pictures, {&p.m_bmTopHot, &p.m_bmTopCold, &p.m_bmTopDisabled},
                     failed)) {
            p.m_rcTop = PictureRect(p.m_bmTopHot);
        }
        if (LoadPane(*folder, d.toolBar.pictures,
                     {&p.m_bmToolHot, &p.m_bmToolCold, &p.m_bmToolDisabled}, failed)) {
            const std::array<int, 2> band =
                ToolStretch(d.toolBar.stretchLeft, d.toolBar.stretchRight, p.m_bmToolHot.width());
            p.m_nToolStretchLeft = band[0];
            p.m_nToolStretchRight = band[1];
        }
        p.m_rcVideoBarVolume = d.videoBarVolume;
        p.m_nVideoBarFontSize = d.videoBarFontSize;
        p.m_crVideoBarFont = d.videoBarFont;
        p.m_rcVideoBarBack = d.videoBarBack;
        p.m_nVideoBarBack5 = d.videoBarBack5;
        p.m_nVideoBarBack6 = d.videoBarBack6;
        QImage bar;
        if (LoadPicture(*folder, d.videoBarPicture, &bar)) {
            p.m_bmVideoBarBack = std::move(bar);
        } else {
            failed.push_back(d.videoBarPicture);
        }
        p.m_crSplit = d.split;
        if (LoadPane(*folder, d.list.pictures,
                     {&p.m_bmListHot, &p.m_bmListCold, &p.m_bmListDisabled}, failed)) {
            p.m_rcList = PictureRect(p.m_bmListHot);
        }
        if (LoadPane(*folder, d.bottom.pictures,
                     {&p.m_bmBottomHot, &p.m_bmBottomCold, &p.m_bmBottomDisabled}, failed)) {
            p.m_rcBottom = PictureRect(p.m_bmBottomHot);
        }
    } else {
        // Not a folder name: there is no skin to read.
        failed.push_back(p.m_szCurSkin);
    }

    if (failed.empty()) {
        p.m_bSkinLoaded = 1;
        return failed;
    }
    for (const std::string& name : failed)
        qWarning("Skin %s: picture not loaded: %s", p.m_szCurSkin.c_str(), name.c_str());
    LangMessageBox(nullptr, kLoadFailedText, kLoadFailedCaption, MB_OK | MB_ICONERROR);
    return failed;
}
