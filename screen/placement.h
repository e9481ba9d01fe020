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

// A surface smaller than the picture, which a manager or another client may
// make of the window whatever size it asks for, shows the picture's top left
// part at factor 1.
Placement PlacePicture(int surfaceWidth, int surfaceHeight, int width, int height);
// The picture pixel under surface point (surfaceX, surfaceY); false where
// the point lies beside the picture.
bool PicturePoint(const Placement& placement, int width, int height, int surfaceX, int surfaceY,
                  int& x, int& y);

// Surface pixels, from (left, top); empty where width or height is 0.
struct SurfaceArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What picture columns left..right and rows top..bottom cover on the
// surface, as far as it lies on it.
SurfaceArea CoveredArea(const Placement& placement, int surfaceWidth, int surfaceHeight, int left,
                        int top, int right, int bottom);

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
// A window of width by height centred on `monitor`; on a monitor too low
// for it, its top on the monitor's, so that the rows that matter most stay
// on the screen.
Area CentredOn(const Area& monitor, int width, int height);
