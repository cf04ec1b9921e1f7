// Stretched copy of a picture that leaves the destination unchanged wherever the picture has
// one key colour. Shared by the bitmap and GIF pictures.
#pragma once

#include <QImage>
#include <QRect>

#include "shell/ColorRef.h"

class QPainter;

// source holds the picture at (0, 0) with sourceRect's size (sourceRect's position is not
// used); it is stretched into destination on target, without smoothing, and every pixel whose
// colour equals key keeps the destination's pixel.
void TransparentStretchBlt(QPainter* target, const QImage& source, COLORREF key,
                           const QRect& destination, const QRect& sourceRect);

// The picture with every pixel of the key colour made fully transparent.
QImage KeyedImage(const QImage& source, COLORREF key);
