#include "panes/internal/PaneIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace paneicons {
namespace {

QImage Strip(int size, int count) {
    QImage strip(size * count, size, QImage::Format_RGB32);
    strip.fill(QColor::fromRgb(kMaskRgb));
    return strip;
}

// A person: head and shoulders in colour c, scaled to a square of side s at x.
void Person(QPainter& p, int x, int s, const QColor& c, const QColor& mark) {
    const double u = s / 16.0;
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawEllipse(QRectF(x + 5 * u, 1.5 * u, 6 * u, 6 * u));
    QPainterPath body;
    body.moveTo(x + 2 * u, 15 * u);
    body.cubicTo(x + 2 * u, 8 * u, x + 14 * u, 8 * u, x + 14 * u, 15 * u);
    body.closeSubpath();
    p.drawPath(body);
    if (mark.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawRect(QRectF(x + 10.5 * u, 9.5 * u, 4.5 * u, 4.5 * u));
    }
}

void People(QImage& strip, int s) {
    QPainter p(&strip);
    Person(p, 0 * s, s, QColor(120, 120, 120), QColor());
    Person(p, 1 * s, s, QColor(200, 70, 40), QColor(255, 210, 0));   // teacher
    Person(p, 2 * s, s, QColor(40, 110, 190), QColor());             // student
    Person(p, 3 * s, s, QColor(40, 110, 190), QColor(230, 40, 40));  // in charge
}

}  // namespace

QImage StatusStrip() {
    constexpr int s = 16;
    QImage strip = Strip(s, 5);
    QPainter p(&strip);
    // 0: a screen
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(90, 160, 230));
    p.drawRect(QRectF(1.5, 2.5, 13, 9));
    p.fillRect(QRectF(6, 12, 4, 2), QColor(30, 30, 30));
    p.fillRect(QRectF(4, 14, 8, 1), QColor(30, 30, 30));
    // 1: a microphone
    p.setBrush(QColor(220, 60, 60));
    p.drawRoundedRect(QRectF(s + 5.5, 1.5, 5, 8), 2.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s + 3.5, 5, 9, 7), 180 * 16, 180 * 16);
    p.drawLine(QPointF(s + 8, 12), QPointF(s + 8, 14.5));
    p.drawLine(QPointF(s + 5, 14.5), QPointF(s + 11, 14.5));
    // 2: a raised hand
    p.setBrush(QColor(245, 200, 140));
    p.drawRoundedRect(QRectF(2 * s + 4.5, 6.5, 7, 8), 2, 2);
    for (int f = 0; f < 4; ++f)
        p.drawRoundedRect(QRectF(2 * s + 4.5 + f * 1.8, 1.5 + (f == 0 || f == 3 ? 1.5 : 0), 1.6, 6),
                          0.8, 0.8);
    // 3: a camera
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(3 * s + 1.5, 4.5, 9, 7), 1.5, 1.5);
    QPolygonF lens;
    lens << QPointF(3 * s + 10.5, 8) << QPointF(3 * s + 14.5, 5) << QPointF(3 * s + 14.5, 11);
    p.drawPolygon(lens);
    p.setBrush(QColor(80, 200, 90));
    p.drawEllipse(QRectF(3 * s + 3, 6, 3, 3));
    // 4: an eye (viewed here)
    p.setBrush(QColor(255, 255, 255));
    QPainterPath eye;
    eye.moveTo(4 * s + 1, 8);
    eye.quadTo(4 * s + 8, 1, 4 * s + 15, 8);
    eye.quadTo(4 * s + 8, 15, 4 * s + 1, 8);
    p.drawPath(eye);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QRectF(4 * s + 5.5, 5.5, 5, 5));
    return strip;
}

QImage SmallStrip() {
    QImage strip = Strip(16, 4);
    People(strip, 16);
    return strip;
}

QImage LargeStrip() {
    QImage strip = Strip(32, 4);
    People(strip, 32);
    return strip;
}

}  // namespace paneicons
