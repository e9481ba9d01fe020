#include "placement.h"

#include <algorithm>

Placement PlacePicture(int surfaceWidth, int surfaceHeight, int width, int height,
                       int largestScale) {
    Placement placement;
    placement.scale =
        std::clamp(std::min(surfaceWidth / width, surfaceHeight / height), 1, largestScale);
    placement.left = std::max(0, (surfaceWidth - width * placement.scale) / 2);
    placement.top = std::max(0, (surfaceHeight - height * placement.scale) / 2);
    return placement;
}

bool PicturePoint(const Placement& placement, int width, int height, int surfaceX, int surfaceY,
                  int& x, int& y) {
    const int dx = surfaceX - placement.left;
    const int dy = surfaceY - placement.top;
    if (dx < 0 || dy < 0) {
        return false;
    }
    x = dx / placement.scale;
    y = dy / placement.scale;
    return x < width && y < height;
}

SurfaceArea CoveredArea(const Placement& placement, int surfaceWidth, int surfaceHeight, int left,
                        int top, int right, int bottom) {
    const int scale = placement.scale;
    const int x0 = std::max(placement.left + left * scale, 0);
    const int y0 = std::max(placement.top + top * scale, 0);
    const int x1 = std::min(placement.left + (right + 1) * scale, surfaceWidth);
    const int y1 = std::min(placement.top + (bottom + 1) * scale, surfaceHeight);
    if (x0 >= x1 || y0 >= y1) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
