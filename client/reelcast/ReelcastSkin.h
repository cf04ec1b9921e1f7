// The media broadcast window's skin, "reelcast.ini" in the current skin folder: background and
// hot pictures, the video rectangle, three sliders, up to eight buttons with tips and the
// window's shape (a polygon, or a picture whose white pixels are cut away). Every value is
// read bounded; a picture name that would leave the skin folder is not loaded.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

class IniFile;

struct ReelcastSkin {
    static constexpr const char* kFileName = "reelcast.ini";
    static constexpr const char* kShapePicture = "RcShape.bmp";
    static constexpr int kMaxButtons = 8;
    static constexpr int kMaxPolygonPoints = 200;
    static constexpr int kMaxValueChars = 260;
    static constexpr int kMaxCoordinate = 8192;
    static constexpr int kMaxPictureSide = 4096;
    static constexpr int kPolygonOffset = 3;

    struct Button {
        QRect rect;
        int command = 0;
        QString tip;
    };
    struct Slider {
        QRect rect;
        QString track;  // file names in the skin folder (empty: none)
        QString thumb;
        bool Present() const { return rect.width() > 0 && rect.height() > 0; }
    };

    QString title = QStringLiteral("Reelcast");
    QImage background;
    QImage hot;
    QRect video = QRect(QPoint(48, 70), QPoint(551, 390));
    Slider progress, volume, balance;
    std::vector<Button> buttons;
    std::vector<QPoint> polygon;
    bool bitmapShape = false;
    std::filesystem::path folder;

    // Reads the skin of folder (a missing file gives the defaults without pictures).
    static ReelcastSkin Load(const std::filesystem::path& folder);
    static ReelcastSkin Read(const IniFile& ini, const std::filesystem::path& folder);
    // The first button (in file order) holding point; -1 for none.
    int HitTest(QPoint point) const;
    // The window's shape: the polygon moved by (3, 3), the shape picture's non-white pixels,
    // or an empty region for a rectangular window.
    QRegion Shape() const;
    // A picture of the skin folder by name; null when the name leaves the folder or the file
    // is not a picture.
    QImage Picture(const QString& name) const;
    // The full path of a picture name, empty when the name leaves the folder.
    QString PicturePath(const QString& name) const;
};

// The region of a picture's pixels outside [colour, colour + tolerance] per channel (bytes 0,
// 1 and 2 of 0x00RRGGBB), built from one-pixel-high runs.
QRegion BitmapToRegion(const QImage& picture, unsigned colour, unsigned tolerance);
