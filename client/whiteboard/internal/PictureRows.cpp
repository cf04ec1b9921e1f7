#include "whiteboard/internal/PictureRows.h"

std::size_t PictureRowBytes(int width) {
    return width <= 0 ? 0 : (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

std::vector<BYTE> RowsFromImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    const std::size_t stride = PictureRowBytes(width);
    std::vector<BYTE> rows(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* in = rgb.constScanLine(y);
        BYTE* out = rows.data() + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return rows;
}

QImage ImageFromRows(std::span<const BYTE> rows, int width, int height) {
    const std::size_t stride = PictureRowBytes(width);
    if (width <= 0 || height <= 0 || rows.size() < stride * static_cast<std::size_t>(height))
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        const BYTE* in = rows.data() + stride * static_cast<std::size_t>(height - 1 - y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return image;
}
