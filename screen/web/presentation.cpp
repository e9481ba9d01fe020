// The picture on the page: a canvas as large as the page in device pixels,
// with the picture at the largest whole factor centred on it, so that every
// picture pixel is a square of whole device pixels at any ratio of device
// to CSS pixels (the browser would put a canvas placed at a fraction of a
// CSS pixel on the next whole one, or smooth it). What changed is written at
// factor 1 into an image of the page's script, which enlarges that area onto
// the canvas without smoothing.
#include <emscripten.h>

#include <vector>

#include "screen/web/web.h"

namespace web {

namespace {

struct Presentation {
    int surfaceWidth = 0;  // the page, in device pixels
    int surfaceHeight = 0;
    Placement placement;
    bool placed = false;  // the canvas stands where `placement` says
    // The picture as last presented, at factor 1 in the canvas's byte
    // order: what a pass's changes are compared with.
    std::vector<uint32_t> shown;
};

Presentation presentation;

// Red, green, blue and opaque alpha, byte by byte in memory.
uint32_t CanvasPixel(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

EM_JS(void, web_place_canvas,
      (int left, int top, int scale, int width, int height, int surfaceWidth, int surfaceHeight),
      { Module.page.placeCanvas(left, top, scale, width, height, surfaceWidth, surfaceHeight); });

// Rows top..bottom and columns left..right of `pixels`, a picture `width`
// wide, onto the canvas.
EM_JS(void, web_draw_area,
      (const uint32_t* pixels, int width, int height, int left, int top, int right, int bottom),
      { Module.page.drawArea(pixels, width, height, left, top, right, bottom); });

}  // namespace

void HandleSurface(ScreenWindow& window, const PageEvent& event) {
    const int width = event.numbers[SURFACE_WIDTH];
    const int height = event.numbers[SURFACE_HEIGHT];
    if (width == presentation.surfaceWidth && height == presentation.surfaceHeight) {
        return;
    }
    presentation.surfaceWidth = width;
    presentation.surfaceHeight = height;
    presentation.placement =
        PlacePicture(width, height, window.framebuffer.width, window.framebuffer.height);
    presentation.placed = false;
    ReportPointerAgain(window);
}

const Placement& PicturePlacement() {
    return presentation.placement;
}

void Present(ScreenWindow& window) {
    Raster& picture = window.framebuffer;
    const auto stride = static_cast<size_t>(picture.width);
    if (presentation.shown.size() != stride * picture.height) {
        presentation.shown.assign(stride * picture.height, 0);
        presentation.placed = false;
    }
    const bool whole = !presentation.placed;
    if (whole) {
        const Placement& placement = presentation.placement;
        web_place_canvas(placement.left, placement.top, placement.scale, picture.width,
                         picture.height, presentation.surfaceWidth, presentation.surfaceHeight);
        presentation.placed = true;
    }
    uint32_t* shown = presentation.shown.data();
    if (!PictureNeedsPresenting(picture, whole ? nullptr : shown, stride, 1, 1, CanvasPixel)) {
        picture.changed = false;
        return;
    }
    const int left = whole ? 0 : picture.changedLeft;
    const int top = whole ? 0 : picture.changedTop;
    const int right = whole ? picture.width - 1 : picture.changedRight;
    const int bottom = whole ? picture.height - 1 : picture.changedBottom;
    ScalePictureArea(picture, left, top, right, bottom, 1, 1, shown, stride, CanvasPixel);
    web_draw_area(shown, picture.width, picture.height, left, top, right, bottom);
    picture.changed = false;
}

}  // namespace web
