// Where the picture lies on a window's surface: at the largest whole factor
// that fits, centred, so that every picture pixel is a square of screen
// pixels. Both backends place it, and map the pointer back, the same way.
#pragma once

#include <climits>

struct Placement {
    int left = 0;
    int top = 0;
    int scale = 1;
};

// A surface smaller than the picture, which a manager or another client may
// make of the window whatever size it asks for, shows the picture's top left
// part at factor 1. `largestScale` bounds the factor where memory for a
// larger picture is lacking.
Placement PlacePicture(int surfaceWidth, int surfaceHeight, int width, int height,
                       int largestScale = INT_MAX);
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
