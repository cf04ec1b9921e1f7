#include "screen/CScreenPenEngine.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shell/DrawingUtilities.h"
#include "whiteboard/LogFont.h"

using namespace screenpen;

std::recursive_mutex& ScreenPenLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {

constexpr int kFreehandCapacity = 101;

QColor ColourOf(DWORD ref) {
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

// Points far outside any screen would only overflow the painter's and rectangles' arithmetic.
constexpr int kFar = 1 << 16;

QPoint Clamp(QPoint p) {
    return QPoint(std::clamp(p.x(), -kFar, kFar), std::clamp(p.y(), -kFar, kFar));
}

QPoint ToQ(PenPoint p) {
    return QPoint(std::clamp(p.x, -kFar, kFar), std::clamp(p.y, -kFar, kFar));
}

QRect Normal(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QFont FontOf(const PenFont& f, QSize board) {
    LOGFONTA lf;
    // Sizes from the wire are kept within the board (and away from INT_MIN).
    const int maxH = std::max(1, board.height());
    const int maxW = std::max(1, board.width());
    const long long h = std::llabs(static_cast<long long>(f.height));
    const long long w = std::llabs(static_cast<long long>(f.width));
    lf.lfHeight = -static_cast<std::int32_t>(std::min<long long>(h, maxH));
    lf.lfWidth = static_cast<std::int32_t>(std::min<long long>(w, maxW));
    lf.lfWeight = std::clamp(f.weight, 0, 1000);
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikeOut;
    lf.lfCharSet = f.charSet;
    std::memcpy(lf.lfFaceName, f.face.data(), std::min<std::size_t>(f.face.size(), 31));
    return FontFromLogFont(lf);
}

}  // namespace

CScreenPenEngine::CScreenPenEngine() {
    Reset();
}

void CScreenPenEngine::Reset() {
    settings = PenSettings{};
    previousTool_ = kToolPencil;
    gesture_ = false;
    text_.clear();
}

void CScreenPenEngine::Create(QSize size, const QImage* capture) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    Reset();
    textEntry_ = false;
    freehand_.clear();
    size_ = size;
    QImage base(size, QImage::Format_RGB32);
    if (capture && !capture->isNull()) {
        base.fill(Qt::black);
        QPainter p(&base);
        p.drawImage(0, 0, *capture);
    } else {
        base.fill(Qt::white);
    }
    background_ = base;
    display_ = base.copy();
    scratch_ = base.copy();
}

void CScreenPenEngine::SetBackground(const QImage& picture, QSize size) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    const QSize fit = size.boundedTo(picture.size());
    if (fit.isEmpty()) {
        FreeResources();
        return;
    }
    size_ = fit;
    background_ =
        picture.copy(0, 0, fit.width(), fit.height()).convertToFormat(QImage::Format_RGB32);
    display_ = background_.copy();
    scratch_ = background_.copy();
}

void CScreenPenEngine::FreeResources() {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    background_ = QImage();
    display_ = QImage();
    scratch_ = QImage();
}

void CScreenPenEngine::PaintTo(QPainter& painter, const QRect& target) const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    if (display_.isNull()) return;
    if (target.size() == display_.size())
        painter.drawImage(target.topLeft(), display_);
    else
        painter.drawImage(target, display_);
}

void CScreenPenEngine::PaintLive(QPainter& painter, const QRect& area) const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    const QImage& shown = gesture_ && !IsFreehandTool(settings.tool) ? scratch_ : display_;
    if (!shown.isNull()) painter.drawImage(area.topLeft(), shown, area);
}

// ---- rules ----

QRect CScreenPenEngine::GetUpdateRect(int tool, int penWidth, QPoint p0, QPoint p1, QSize screen) {
    QRect r;
    if (tool == kToolEraser)
        r = QRect(p1, p1).adjusted(-5 * penWidth, -5 * penWidth, 5 * penWidth, 5 * penWidth);
    else if (tool == kToolFiller)
        r = QRect(QPoint(0, 0), screen);
    else
        r = Normal(p0, p1);
    const int m = penWidth + 10;
    return r.adjusted(-m, -m, m, m);
}

void CScreenPenEngine::DrawShape(QImage& target, QPoint p0, QPoint p1, const std::string& text,
                                 bool remote) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    if (target.isNull()) return;
    p0 = Clamp(p0);
    p1 = Clamp(p1);
    const int tool = settings.tool;
    const int width = std::max(1, static_cast<int>(settings.width));
    const QColor colour = ColourOf(settings.pen);
    if ((tool == kToolPencil || tool == kToolEraser) && !remote &&
        static_cast<int>(freehand_.size()) + 2 <= kFreehandCapacity - 1) {
        freehand_.push_back({p0.x(), p0.y()});
        freehand_.push_back({p1.x(), p1.y()});
    }
    if (tool == kToolFiller) {
        if (!gesture_) FloodFill(target, p0, colour.rgb());
        return;
    }
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Dashes only with one-pixel pens, as the palette promises.
    const Qt::PenStyle style = settings.style == 1 && width == 1 ? Qt::DashLine : Qt::SolidLine;
    p.setPen(QPen(colour, width, style, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    switch (tool) {
        case kToolPencil:
        case kToolLine:
            p.drawLine(p0, p1);
            break;
        case kToolRect:
        case kToolFilledRect: {
            if (tool == kToolRect) p.setBrush(Qt::NoBrush);
            // The box of p0 and p1 leaves out its right and bottom edge (a box from (0, 0) to
            // (80, 60) takes 80 x 60 pixels); the pen runs along the inside of its border.
            const QRect box = Normal(p0, p1).adjusted(0, 0, -1, -1);
            if (box.width() > 0 && box.height() > 0) p.drawRect(box.adjusted(0, 0, -1, -1));
            break;
        }
        case kToolRoundRect:
        case kToolFilledRoundRect: {
            if (tool == kToolRoundRect) p.setBrush(Qt::NoBrush);
            const int ew = std::abs((p0.x() - p1.x()) / 2), eh = std::abs((p0.y() - p1.y()) / 2);
            p.drawRoundedRect(Normal(p0, p1), ew / 2.0, eh / 2.0, Qt::AbsoluteSize);
            break;
        }
        case kToolEllipse:
        case kToolFilledEllipse:
            if (tool == kToolEllipse) p.setBrush(Qt::NoBrush);
            p.drawEllipse(Normal(p0, p1));
            break;
        case kToolEraser: {
            const int half = 5 * width;
            const QRect square(p1.x() - half, p1.y() - half, 2 * half, 2 * half);
            p.drawImage(square.topLeft(), background_, square);
            break;
        }
        case kToolArrow:
            DrawArrowLine(&p, p1.x(), p1.y(), p0.x(), p0.y(), kLineEndArrow, kEndsFirst, width,
                          settings.pen, settings.pen);
            p.drawLine(p0, p1);
            break;
        case kToolText: {
            if (gesture_) break;
            const QRect box = Normal(p0, p1);
            if (settings.textBackground == 0) p.fillRect(box, ColourOf(settings.second));
            p.setFont(FontOf(settings.font, size_));
            p.drawText(box, Qt::AlignHCenter | Qt::TextWordWrap, QString::fromLocal8Bit(text));
            break;
        }
        default:
            break;
    }
}

void CScreenPenEngine::FloodFill(QImage& image, QPoint start, QRgb colour) {
    if (image.isNull() || !image.rect().contains(start)) return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb target = image.pixel(start);
    const QRgb fill = colour | 0xFF000000u;
    if ((target | 0xFF000000u) == fill) return;
    const int w = image.width(), h = image.height();
    auto line = [&](int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); };
    std::vector<QPoint> stack;
    stack.reserve(1024);
    stack.push_back(start);
    while (!stack.empty()) {
        const QPoint s = stack.back();
        stack.pop_back();
        QRgb* row = line(s.y());
        if (row[s.x()] != target) continue;
        int l = s.x(), r = s.x();
        while (l > 0 && row[l - 1] == target)
            --l;
        while (r + 1 < w && row[r + 1] == target)
            ++r;
        std::fill(row + l, row + r + 1, fill);
        for (int ny : {s.y() - 1, s.y() + 1}) {
            if (ny < 0 || ny >= h) continue;
            const QRgb* n = line(ny);
            bool inRun = false;
            for (int x = l; x <= r; ++x) {
                if (n[x] == target) {
                    if (!inRun) stack.emplace_back(x, ny);
                    inRun = true;
                } else {
                    inRun = false;
                }
            }
        }
    }
}

// ---- gestures ----

void CScreenPenEngine::OnLButtonDown(int x, int y) {
    if (textEntry_) return;
    gesture_ = true;
    start_ = current_ = QPoint(x, y);
    lastUpdate_ = GetUpdateRect(settings.tool, settings.width, start_, start_, size_);
}

QRect CScreenPenEngine::OnMouseMove(int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    if (textEntry_ || display_.isNull()) return {};
    const QPoint now(x, y);
    const QRect step = GetUpdateRect(settings.tool, settings.width, start_, now, size_);
    const QRect r = (step | lastUpdate_) & display_.rect();
    const bool freehand = IsFreehandTool(settings.tool);
    if (freehand) {
        DrawShape(display_, start_, now, {}, false);
        lastUpdate_ = Normal(start_, now);
        start_ = now;
    } else {
        // Rubber band: the display layer stays untouched; the scratch layer shows the shape.
        QPainter p(&scratch_);
        p.drawImage(r.topLeft(), display_, r);
        p.end();
        DrawShape(scratch_, start_, now, {}, false);
        lastUpdate_ = step;
    }
    current_ = now;
    return r;
}

QRect CScreenPenEngine::OnLButtonUp(int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    if (textEntry_) return {};
    gesture_ = false;
    const QPoint now(x, y);
    if (settings.tool == kToolText) {
        const int h = std::abs(settings.font.height);
        textRect_ = QRect(start_, QSize(std::max(h, 40), static_cast<int>(1.2 * h)));
        textEntry_ = true;
        return {};
    }
    DrawShape(display_, start_, now, {}, false);
    const QRect r = GetUpdateRect(settings.tool, settings.width, start_, now, size_) | lastUpdate_;
    // The scratch layer follows, ready for the next rubber band.
    if (!scratch_.isNull()) {
        QPainter p(&scratch_);
        p.drawImage(0, 0, display_);
    }
    return r & QRect(QPoint(0, 0), size_);
}

std::vector<BYTE> CScreenPenEngine::BuildCommand(bool headerOnly) const {
    if (headerOnly) return EncodeHeader(settings);
    if (settings.tool == kToolText) {
        if (gesture_) return {};
        return EncodeText(settings, {textRect_.left(), textRect_.top()},
                          {textRect_.right() + 1, textRect_.bottom() + 1}, text_);
    }
    return EncodeShape(settings, {start_.x(), start_.y()}, {current_.x(), current_.y()});
}

std::vector<PenPoint> CScreenPenEngine::TakeFreehand() {
    std::vector<PenPoint> out;
    out.swap(freehand_);
    return out;
}

void CScreenPenEngine::BeginText(const std::string& text, QSize editSize) {
    previousTool_ = settings.tool;
    settings.tool = kToolText;
    text_ = text;
    if (!editSize.isEmpty()) textRect_.setSize(editSize);
}

QRect CScreenPenEngine::FinishText(const std::string& text) {
    settings.tool = kToolText;
    text_ = text;
    DrawShape(display_, textRect_.topLeft(), textRect_.bottomRight() + QPoint(1, 1), text_, false);
    textEntry_ = false;
    settings.tool = static_cast<BYTE>(previousTool_);
    return textRect_;
}

// ---- commands ----

void CScreenPenEngine::ClearDrawing() {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    display_ = background_.copy();
    scratch_ = background_.copy();
}

void CScreenPenEngine::FillBoard(DWORD colour) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    for (QImage* layer : {&background_, &display_, &scratch_})
        if (!layer->isNull()) layer->fill(ColourOf(colour));
    settings.tool = kToolPencil;
    settings.second = colour;
    settings.pen = colour != 0 ? 0x000000 : 0xFFFFFF;
}

void CScreenPenEngine::DrawFreehandPoints(const std::vector<PenPoint>& points) {
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        DrawShape(display_, ToQ(points[i]), ToQ(points[i + 1]), {}, true);
}

QRect CScreenPenEngine::ExecuteCommand(std::span<const BYTE> command) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    const std::optional<PenCommand> c = ParsePenCommand(command);
    if (!c || display_.isNull()) return {};
    const QRect all(QPoint(0, 0), size_);
    // Received commands leave the local drawing state as it was.
    const PenSettings saved = settings;
    const bool savedGesture = gesture_;
    QRect changed;
    switch (c->op) {
        case kOpClear:
            ClearDrawing();
            changed = all;
            break;
        case kOpBlackBoard:
            FillBoard(0x000000);
            changed = all;
            break;
        case kOpWhiteBoard:
            FillBoard(0xFFFFFF);
            changed = all;
            break;
        case kOpOpened:
            break;
        case kOpClosed:
            FreeResources();
            changed = all;
            break;
        default: {
            settings = c->settings;
            gesture_ = false;
            if (IsFreehandTool(settings.tool)) {
                DrawFreehandPoints(c->points);
                for (std::size_t i = 0; i + 1 < c->points.size(); i += 2)
                    changed |= GetUpdateRect(settings.tool, settings.width, ToQ(c->points[i]),
                                             ToQ(c->points[i + 1]), size_);
            } else {
                DrawShape(display_, ToQ(c->points[0]), ToQ(c->points[1]), c->text, true);
                changed = GetUpdateRect(settings.tool, settings.width, ToQ(c->points[0]),
                                        ToQ(c->points[1]), size_);
            }
            break;
        }
    }
    settings = saved;
    gesture_ = savedGesture;
    return changed & all;
}
