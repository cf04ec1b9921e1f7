// A list of same-sized pictures, each with its mask colour taken out, drawn plainly,
// transparently or in the selected style (blended with the selection blue).
#pragma once

#include <QImage>
#include <QSize>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

class QPainter;

class CImageList {
  public:
    static constexpr UINT ILD_NORMAL = 0x0000;
    static constexpr UINT ILD_TRANSPARENT = 0x0001;
    static constexpr UINT ILD_SELECTED = 0x0004;
    static constexpr COLORREF kSelectionBlend = RGB(0, 0, 255);

    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // An empty list of cx x cy pictures.
    BOOL Create(int cx, int cy);
    // Cuts a strip into pictures of the list's width (left to right) and adds them, with
    // every pixel of the mask colour transparent; the index of the first one, -1 on failure.
    int Add(const QImage& strip, COLORREF mask);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    QSize GetImageSize() const { return size_; }
    // The picture with its transparency; a null image for a bad index.
    QImage GetImage(int index) const;
    // Draws picture index with its top-left corner at point. ILD_NORMAL puts the masked-out
    // pixels in the background colour (white); the others leave them untouched.
    BOOL Draw(QPainter* dc, int index, QPoint point, UINT style) const;

  private:
    QSize size_;
    std::vector<QImage> images_;
};
