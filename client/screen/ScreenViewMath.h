// The geometry of showing a cast area in a window: the fitted rectangle that keeps the cast
// area's aspect, and the mapping of a point of the window back to the cast area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace screen {

// A picture of w × h in area: kept at its size and centred when it fits; otherwise scaled to
// fill the area's height or width (whichever keeps the aspect) and centred the other way.
QRect FitRectToAspect(int w, int h, const QRect& area);
// A point of the fitted rectangle fitted (client coordinates) as a point of the remote area
// (truncated).
QPoint FittedToRemote(const QPoint& client, const QRect& fitted, const QSize& remote);
// A point of the remote area as a point of the fitted rectangle.
QPoint RemoteToFitted(const QPoint& remote, const QRect& fitted, const QSize& remote_size);

}  // namespace screen
