// A picture file measured and drawn: chosen by the path's extension (case ignored) among
// ".bmp"/".dib" (bitmap), ".gif", ".jpg" (JPEG), ".emf"/".wmf" (metafile, see
// CMetafilePicture) and ".jkv" (printed page, see page_file). Any other extension does not
// load. What the whiteboard puts on a page is loaded through this holder.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include "base/BaseTypes.h"
#include "whiteboard/CMetafilePicture.h"

class QPainter;

class CPicture {
  public:
    // Index of the path's extension in the extension table; kUnknownType when not there.
    static constexpr int kUnknownType = 13;
    static int TypeOf(const QString& path);

    CPicture() = default;

    // option is unused (kept for the GIF reader's callers).
    BOOL Load(const QString& path, int option = 0);
    // Draws the picture with its top-left corner at (x, y); nothing when not loaded.
    void Draw(QPainter* dc, int x, int y) const;
    int GetWidth() const;
    int GetHeight() const;
    BOOL IsLoaded() const { return loaded_; }
    int Type() const { return type_; }
    // The picture as read (null when not loaded).
    const QImage& Image() const { return image_; }
    void Free();

  private:
    CMetafilePicture metafile_;
    QImage image_;
    int type_ = kUnknownType;
    BOOL loaded_ = FALSE;
};
