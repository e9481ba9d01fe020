// How large a Wayland window's surface and its buffer are for the picture:
// the decision alone, from the scales the compositor gives, so that it holds
// without a compositor. The picture is always at a whole factor; a
// fractional scale maps the buffer through a viewport, an integer one
// through the surface's buffer scale.
#pragma once

#include "placement.h"

constexpr int SCALE_DENOMINATOR = 120;  // of a fractional scale

struct SurfaceScales {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int userScale = 0;    // the factor the user chose; 0 for the desktop's
    int outputScale = 1;  // of the outputs the window is on
    // The compositor's fractional scale in 120ths where a viewport can map
    // the buffer; 0 where there is none.
    int scale120 = 0;
    // In surface coordinates, as the compositor configured full screen; 0
    // outside it.
    int fullScreenWidth = 0;
    int fullScreenHeight = 0;
    // The output's own pixels, as it is turned; 0 where unknown. Where the
    // scale does not divide them, full screen's surface coordinates round
    // some of them off.
    int outputWidth = 0;
    int outputHeight = 0;
    // Picture pixels of a title bar of the window's own above the picture,
    // at the picture's factor; 0 for none. Full screen shows none.
    int titleBarHeight = 0;
};

struct SurfaceSize {
    // In surface coordinates: the window's size, the viewport's destination
    // where a fractional scale maps the buffer.
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int bufferWidth = 0;  // pixels
    int bufferHeight = 0;
    int bufferScale = 1;  // wl_surface's integer buffer scale; 1 where a viewport maps it
    Placement placement;  // of the picture in the buffer
    // The title bar's surface above the picture, as wide as it, and its
    // buffer's rows at the same buffer scale or fractional scale; 0 for none.
    int titleBarSurfaceHeight = 0;
    int titleBarBufferHeight = 0;
};

// Outside full screen, the picture at the user's factor, else the desktop's
// scale (a fractional one to the nearest whole factor), in output pixels:
// where the output scale does not divide the picture, the buffer is a pixel
// or two larger, black beside it. In full screen, the picture at the largest
// whole factor the output's pixels hold, centred in a buffer that covers the
// output.
SurfaceSize SizeSurface(const SurfaceScales& scales);
