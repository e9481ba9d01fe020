#include "placement.h"

#include <algorithm>

Placement PlacePicture(int surfaceWidth, int surfaceHeight, int width, int height) {
    Placement placement;
    // Whole division, so width and height must not be 0. A 320 by 200 picture on 1000 by 700 gets
    // min(3, 3) = 3, then left (1000 - 960) / 2 = 20 and top (700 - 600) / 2 = 50.
    placement.scale = std::max(std::min(surfaceWidth / width, surfaceHeight / height), 1);
    placement.left = std::max(0, (surfaceWidth - width * placement.scale) / 2);
    placement.top = std::max(0, (surfaceHeight - height * placement.scale) / 2);
    return placement;
}

bool PicturePoint(const Placement& placement, int width, int height, int surfaceX, int surfaceY,
                  int& x, int& y) {
    const int dx = surfaceX - placement.left;
    const int dy = surfaceY - placement.top;
    // Tested before dividing: division truncates towards zero, so -1 / 3 would pass as pixel 0.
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
    // `right` and `bottom` are inclusive, so the edge is that of the next pixel: at factor 3 and
    // offset 20, column 4 ends before 20 + 5 * 3 = 35.
    const int x1 = std::min(placement.left + (right + 1) * scale, surfaceWidth);
    const int y1 = std::min(placement.top + (bottom + 1) * scale, surfaceHeight);
    if (x0 >= x1 || y0 >= y1) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

long long Overlap(const Area& a, const Area& b) {
    const long long width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // Both must be positive, or two negative extents would multiply to an overlap; areas that only
    // touch give 0.
    return width > 0 && height > 0 ? width * height : 0;
}

// The square of the distance from (x, y) to the nearest point of `area`.
long long DistanceSquared(const Area& area, long long x, long long y) {
    // At most one outer term is positive: for columns 0 to 99, x = 120 gives 21, x = -5 gives 5,
    // and x = 50 gives 0.
    const long long dx = std::max({area.x - x, 0LL, x - (area.x + area.width - 1)});
    const long long dy = std::max({area.y - y, 0LL, y - (area.y + area.height - 1)});
    return dx * dx + dy * dy;
}

}  // namespace

Area ChooseMonitor(const std::vector<Area>& monitors, const Area& region, const Area& screen) {
    if (monitors.empty()) {
        return screen;
    }
    const long long centreX = region.x + region.width / 2;
    const long long centreY = region.y + region.height / 2;
    const Area* best = &monitors.front();
    for (const Area& monitor : monitors) {
        const long long overlap = Overlap(monitor, region);
        const long long bestOverlap = Overlap(*best, region);
        // Distance counts only while neither monitor overlaps the region. Both comparisons are
        // strict, so on a tie the earlier monitor in the list stays.
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 &&
                                      DistanceSquared(monitor, centreX, centreY) <
                                          DistanceSquared(*best, centreX, centreY))) {
            best = &monitor;
        }
    }
    return *best;
}

Area CentredOn(const Area& monitor, int width, int height) {
    return {monitor.x + (monitor.width - width) / 2,
            monitor.y + std::max((monitor.height - height) / 2, 0), width, height};
}
