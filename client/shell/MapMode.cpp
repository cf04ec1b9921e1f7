#include "shell/MapMode.h"

#include <cmath>

double LogicalUnitsPerInch(int mapMode) {
    switch (mapMode) {
        case MM_LOMETRIC:
            return 254.0;
        case MM_HIMETRIC:
            return 2540.0;
        case MM_LOENGLISH:
            return 100.0;
        case MM_HIENGLISH:
            return 1000.0;
        case MM_TWIPS:
            return 1440.0;
        default:
            return 0.0;
    }
}

QSize LogicalToDeviceSize(int mapMode, QSize logical, double dpiX, double dpiY) {
    const double units = LogicalUnitsPerInch(mapMode);
    if (units == 0.0) return logical;
    return QSize(static_cast<int>(std::lround(logical.width() * dpiX / units)),
                 -static_cast<int>(std::lround(logical.height() * dpiY / units)));
}

QTransform MapModeTransform(int mapMode, QSize totalLogical, QSize totalDevice, double dpiX,
                            double dpiY) {
    if (mapMode == MM_SCALETOFIT) {
        const double sx =
            totalLogical.width() ? double(totalDevice.width()) / totalLogical.width() : 1.0;
        const double sy =
            totalLogical.height() ? double(totalDevice.height()) / totalLogical.height() : 1.0;
        return QTransform::fromScale(sx, sy);
    }
    const double units = LogicalUnitsPerInch(mapMode);
    if (units == 0.0) return QTransform();
    return QTransform::fromScale(dpiX / units, -dpiY / units);
}
