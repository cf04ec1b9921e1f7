// Conversion between Qt images and the bottom-up 24-bit rows, padded to 4 bytes, that
// pictures keep and the JPEG codec takes.
#pragma once

#include <QImage>
#include <cstddef>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

std::size_t PictureRowBytes(int width);
std::vector<BYTE> RowsFromImage(const QImage& image);
// A null image when rows is shorter than the picture.
QImage ImageFromRows(std::span<const BYTE> rows, int width, int height);
