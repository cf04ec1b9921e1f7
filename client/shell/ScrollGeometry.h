// The arithmetic both scroll windows share: where a logical point scrolls to, the scroll
// position with centring, and the painter mapping of the visible part.
#pragma once

#include <QPoint>
#include <QSize>
#include <QTransform>

struct ScrollGeometry {
    int mapMode = 0;
    QSize totalLog;  // the logical size
    QSize totalDev;  // the same in device pixels
    int dpiX = 96;
    int dpiY = 96;
};

// The device position a logical point scrolls to, held within 0..limit on each axis.
QPoint ScrollTargetFor(const ScrollGeometry& g, QPoint logical, QPoint limit);
// The scroll position as the bars give it; an axis whose contents are smaller than the client
// area and that is centred shows a negative position (half the spare room).
QPoint CentredScrollPosition(QPoint bars, QSize client, QSize totalDev, bool centre);
// Page units to client pixels for a window scrolled to position (none when printing).
QTransform ScrollTransform(const ScrollGeometry& g, QPoint position, bool printing);
// A client point in page units through the mapping (unchanged when it cannot be inverted).
QPoint ClientToPage(const QTransform& mapping, QPoint client);
