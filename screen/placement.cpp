#include "placement.h"

#include <algorithm>

Placement PlacePicture(int surfaceWidth, int surfaceHeight, int width, int height) {
    Placement placement;
    placement.scale = std::max(1, std::min(surfaceWidth / width, surfaceHeight / height));
    placement.left = (surfaceWidth - width * placement.scale) / 2;
    placement.top = (surfaceHeight - height * placement.scale) / 2;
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
