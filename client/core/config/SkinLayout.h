// The skin description file: the parts of a skin that the main window shares (its size, the
// pictures of the top, bottom, member-list and tool-bar panes in their hot, cold and disabled
// states, the video bars' picture and caption style, the splitter colour), read into the
// application data object.
//
// A skin is a folder under the program data's "Skin" folder. It describes itself in "1024.ini",
// or in "800.ini" for screens at most 800 pixels wide; [Teacher] holds the panes of the teacher
// and the assistant, [Student] those of everyone else. Picture names in it are relative to the
// skin folder ("\" read as "/").
//
// The file is the user's to edit, so nothing in it is trusted: texts are cut to their buffer
// sizes, numbers are clamped to sane ranges, a picture name that is absolute, holds "..", or
// leads outside the skin folder by a link is refused, and a picture file that is too large or
// not a JPEG is not loaded. A picture that cannot be loaded is reported; the other panes still
// load (see Load).
#pragma once

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

class CSysParam;
class IniFile;

// Four numbers as the skin file gives them: left, top, right, bottom.
struct RectValue {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const RectValue&) const = default;
};

// The states of a pane picture, in the order the skin file names them.
enum SkinPictureState : std::size_t { kSkinHot = 0, kSkinCold = 1, kSkinDisabled = 2 };
inline constexpr std::size_t kSkinStateCount = 3;

// A pane key (top, list, bottom): four numbers, then the hot, cold and disabled pictures. A
// cold picture left out is the hot one, a disabled one left out is the cold one.
struct SkinPaneEntry {
    RectValue numbers;
    std::array<std::string, kSkinStateCount> pictures;
};

// The toolBar key: the left and right column of the stretched band, then the three pictures.
struct SkinToolBarEntry {
    int stretchLeft = 0;
    int stretchRight = 0;
    std::array<std::string, kSkinStateCount> pictures;
};

// Everything the description file says for one role, defaults filled in, numbers clamped.
struct SkinDescription {
    int mainWidth = 0;  // [Main] size as written
    int mainHeight = 0;
    SkinPaneEntry top;
    SkinToolBarEntry toolBar;
    RectValue videoBarVolume;
    int videoBarFontSize = 0;
    COLORREF videoBarFont = 0;
    RectValue videoBarBack;
    int videoBarBack5 = 0;
    int videoBarBack6 = 0;
    std::string videoBarPicture;
    COLORREF split = 0;
    SkinPaneEntry list;
    SkinPaneEntry bottom;
};

class SkinLayout {
  public:
    static constexpr std::string_view kSkinFolderName = "Skin";
    static constexpr std::string_view kLargeFileName = "1024.ini";
    static constexpr std::string_view kSmallFileName = "800.ini";
    // Screens up to this width take the small layout.
    static constexpr int kSmallScreenMaxWidth = 800;
    // The main window leaves this much of the screen's height to the task bar.
    static constexpr int kMainHeightReduction = 28;
    static constexpr std::string_view kTeacherSection = "Teacher";
    static constexpr std::string_view kStudentSection = "Student";

    // Limits on what a skin file may ask for.
    static constexpr std::size_t kMaxValueBytes = 1023;  // a value's text buffer
    static constexpr std::size_t kMaxPictureNameBytes = 127;
    static constexpr int kMinMainSide = 100;  // [Main] size, before the reduction
    static constexpr int kMaxMainSide = 16384;
    static constexpr int kMaxCoordinate = 16384;  // the numbers of rectangles
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 96;
    static constexpr std::uintmax_t kMaxPictureFileBytes = 16u * 1024 * 1024;
    static constexpr int kMaxPictureSide = 8192;
    static constexpr long long kMaxPicturePixels = 4096LL * 4096;

    // The message shown when a picture of the skin cannot be loaded.
    static constexpr std::string_view kLoadFailedText = "Failed to initialize the graph interface!";
    static constexpr std::string_view kLoadFailedCaption = "Error";

    // "800.ini" for a screen at most 800 pixels wide, else "1024.ini".
    static std::string_view DescriptionFileName(int screenWidth);
    // programDir/Skin/skinName; nothing when skinName is not a plain folder name (empty, ".",
    // "..", or holding a separator).
    static std::optional<std::filesystem::path> SkinFolder(const std::filesystem::path& programDir,
                                                           std::string_view skinName);

    // [Main] size: width and height, each clamped to kMinMainSide..kMaxMainSide; "800 600" when
    // missing. The main window is this less kMainHeightReduction in height.
    static std::array<int, 2> ReadMainSize(const IniFile& ini);
    // The keys of one role ([Teacher] when teacherSide, else [Student]) and the shared ones.
    static SkinDescription Read(const IniFile& ini, bool teacherSide);

    // The file a picture name stands for under skinFolder; nothing when the name is empty,
    // absolute (also "C:…" or "\\…"), holds "..", or its file lies outside the folder.
    static std::optional<std::filesystem::path> PicturePath(const std::filesystem::path& skinFolder,
                                                            std::string_view name);
    // The splash picture of the skin skinName under programDir: [Main] Splash of the description
    // file for a screen screenWidth pixels wide ("Skin\\splash.jpg" when missing), loaded as
    // LoadPicture does. False (out untouched) when there is none to show.
    static bool LoadSplashPicture(const std::filesystem::path& programDir,
                                  std::string_view skinName, int screenWidth, QImage* out);
    // Loads a JPEG picture of the skin as an opaque 32-bit image. False (out untouched) when
    // the name is refused, the file is missing, too large, not a JPEG or of refused size.
    static bool LoadPicture(const std::filesystem::path& skinFolder, std::string_view name,
                            QImage* out);
    // The stretched band of the tool-bar pictures for a picture pictureWidth wide: left..right
    // cut to the picture; when right is not greater than left, the last two columns.
    static std::array<int, 2> ToolStretch(int left, int right, int pictureWidth);

    // Loads the skin layout of param's current skin into its fields, unless it is loaded
    // already (m_bSkinLoaded). Each pane takes its pictures only when its hot picture loads
    // (a cold or disabled picture that fails takes the state before it); a pane whose hot
    // picture fails keeps what it had. Any failed picture is named in the result and
    // reported once with a message box; the loaded flag then stays clear, so the next call
    // tries again. Returns the names of the pictures that failed (empty: complete).
    static std::vector<std::string> Load(CSysParam& param, bool teacherSide);
};
