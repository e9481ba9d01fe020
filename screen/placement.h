// Where the picture lies on a window's surface: at the largest whole factor
// that fits, centred, so that every picture pixel is a square of screen
// pixels. Both backends place it, and map the pointer back, the same way.
#pragma once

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
