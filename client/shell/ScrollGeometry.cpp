#include "shell/ScrollGeometry.h"

#include <algorithm>

#include "shell/MapMode.h"

QPoint ScrollTargetFor(const ScrollGeometry& g, QPoint logical, QPoint limit) {
    QPoint p = logical;
    if (g.mapMode != MM_TEXT)
        p = MapModeTransform(g.mapMode, g.totalLog, g.totalDev, g.dpiX, g.dpiY).map(logical);
    return QPoint(std::clamp(p.x(), 0, std::max(0, limit.x())),
                  std::clamp(p.y(), 0, std::max(0, limit.y())));
}

QPoint CentredScrollPosition(QPoint bars, QSize client, QSize totalDev, bool centre) {
    QPoint p = bars;
    if (centre) {
        if (client.width() > totalDev.width()) p.setX(-(client.width() - totalDev.width()) / 2);
        if (client.height() > totalDev.height()) p.setY(-(client.height() - totalDev.height()) / 2);
    }
    return p;
}

QTransform ScrollTransform(const ScrollGeometry& g, QPoint position, bool printing) {
    const QPoint origin = printing ? QPoint(0, 0) : -position;
    return MapModeTransform(g.mapMode, g.totalLog, g.totalDev, g.dpiX, g.dpiY) *
           QTransform::fromTranslate(origin.x(), origin.y());
}

QPoint ClientToPage(const QTransform& mapping, QPoint client) {
    bool invertible = false;
    const QTransform inverse = mapping.inverted(&invertible);
    return invertible ? inverse.map(client) : client;
}
