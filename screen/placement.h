// Where the picture lies on a window's surface: at the largest whole factor
// that fits, centred, so that every picture pixel is a square of screen
// pixels. Both backends place it, and map the pointer back, the same way.
#pragma once

#include <vector>

struct Placement {
    int left = 0;
    int top = 0;
    int scale = 1;
};

Placement PlacePicture(int surfaceWidth, int surfaceHeight, int width, int height);
// The picture pixel under surface point (surfaceX, surfaceY); false where
// the point lies beside the picture.
bool PicturePoint(const Placement& placement, int width, int height, int surfaceX, int surfaceY,
                  int& x, int& y);

// A rectangle of the screen, as a monitor covers it or a window lies on it.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Area& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// The monitor `region` lies on most; where it lies on none, the one nearest
// its centre; with no monitors known, the whole screen. A point is a region
// of 1 by 1.
Area ChooseMonitor(const std::vector<Area>& monitors, const Area& region, const Area& screen);
// A window of width by height centred on `monitor`.
Area CentredOn(const Area& monitor, int width, int height);
