#include "media/CDDrawRenderer.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

CDDrawRenderer::~CDDrawRenderer() {
    Release();
}

BOOL CDDrawRenderer::InitForWindow(QSize client, int width, int height) {
    Release();
    if (client.isEmpty() || width <= 0 || height <= 0) return TRUE;
    width_ = width;
    height_ = height;
    monitor_ = QRect(QPoint(0, 0), client);
    texture_ = QImage(width, height, QImage::Format_RGB32);
    target_ = QImage(client, QImage::Format_RGB32);
    target_.fill(Qt::black);
    ready_ = !texture_.isNull() && !target_.isNull();
    return ready_ ? TRUE : FALSE;
}

BOOL CDDrawRenderer::InitForMonitor(const QRect& monitor, int width, int height) {
    Release();
    if (monitor.isEmpty() || width <= 0 || height <= 0) return FALSE;
    const BOOL ok = InitForWindow(monitor.size(), width, height);
    monitor_ = monitor;
    return ok;
}

BOOL CDDrawRenderer::DrawFrame(const BYTE* picture) {
    return DrawFrameInRect(picture, QRect(QPoint(0, 0), target_.size()));
}

BOOL CDDrawRenderer::DrawFrameInRect(const BYTE* picture, const QRect& rect) {
    if (!ready_) return FALSE;
    if (!picture) return TRUE;
    if (sourceFormat_ == kSource24 && !rect.isEmpty() &&
        QRect(QPoint(0, 0), target_.size()).contains(rect)) {
        // Scaled and converted in one pass, rows flipped by a negative stride.
        if (!sws_ || swsTo_ != rect.size()) {
            sws_freeContext(sws_);
            sws_ = sws_getContext(width_, height_, AV_PIX_FMT_BGR24, rect.width(), rect.height(),
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            swsTo_ = rect.size();
        }
        if (sws_) {
            if (rect.size() != target_.size()) target_.fill(Qt::black);
            const int row = width_ * 3;
            const uint8_t* src[1] = {picture + static_cast<std::size_t>(row) * (height_ - 1)};
            const int srcStride[1] = {-row};
            uint8_t* dst[1] = {target_.bits() + rect.top() * target_.bytesPerLine() +
                               rect.left() * 4};
            const int dstStride[1] = {static_cast<int>(target_.bytesPerLine())};
            sws_scale(sws_, src, srcStride, 0, height_, dst, dstStride);
            return TRUE;
        }
    }
    CopyFrameToSurface(picture, texture_.bits(), sourceFormat_, 32, width_, height_,
                       static_cast<int>(texture_.bytesPerLine()));
    target_.fill(Qt::black);
    QPainter painter(&target_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, texture_);
    return TRUE;
}

BOOL CDDrawRenderer::Release() {
    ready_ = false;
    sws_freeContext(sws_);
    sws_ = nullptr;
    swsTo_ = QSize();
    texture_ = QImage();
    target_ = QImage();
    return TRUE;
}

void CDDrawRenderer::CopyFrameToSurface(const BYTE* source, BYTE* destination, int sourceFormat,
                                        int destinationBits, int width, int height, int pitch) {
    if (!source || !destination || width <= 0 || height <= 0) return;
    const int srcBytes = sourceFormat == kSource16 ? 2 : sourceFormat == kSource32 ? 4 : 3;
    const std::size_t srcRow = static_cast<std::size_t>(width) * srcBytes;
    for (int i = 0; i < height; ++i) {
        const BYTE* s = source + srcRow * static_cast<std::size_t>(i);
        BYTE* d = destination + static_cast<std::size_t>(pitch) * (height - 1 - i);
        if (destinationBits == 16 && sourceFormat == kSource16) {
            std::memcpy(d, s, static_cast<std::size_t>(width) * 2);
        } else if (destinationBits == 16) {
            for (int x = 0; x < width; ++x, s += srcBytes) {
                const WORD v =
                    static_cast<WORD>((s[0] >> 3) | ((s[1] & 0xFC) << 3) | ((s[2] & 0xF8) << 8));
                std::memcpy(d + x * 2, &v, 2);
            }
        } else if (destinationBits == 24) {
            std::memcpy(d, s, static_cast<std::size_t>(width) * 3);
        } else if (destinationBits == 32 && sourceFormat == kSource24) {
            for (int x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 0xFF;  // opaque for the painter
            }
        } else if (destinationBits == 32 && sourceFormat == kSource32) {
            std::memcpy(d, s, static_cast<std::size_t>(width) * 4);
        }
    }
}

QRect VideoDisplayRect(QSize client, int width, int height, int zoom, bool fit) {
    if (width <= 0 || height <= 0) return {};
    double dw = static_cast<double>(width * zoom / 100);
    double dh = static_cast<double>(height * zoom / 100);
    if (fit && dw > 0 && dh > 0) {
        const double s = std::min(client.width() / dw, client.height() / dh);
        dw = static_cast<int>(dw * s);
        dh = static_cast<int>(dh * s);
    }
    // The cap keeps the picture's proportions.
    if (dw > CDDrawRenderer::kWindowTargetWidth || dh > CDDrawRenderer::kWindowTargetHeight) {
        const double s = std::min(CDDrawRenderer::kWindowTargetWidth / dw,
                                  CDDrawRenderer::kWindowTargetHeight / dh);
        dw = static_cast<int>(dw * s);
        dh = static_cast<int>(dh * s);
    }
    const int w = static_cast<int>(dw), h = static_cast<int>(dh);
    return QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}
