// The picture on the window: a 32-bit DIB section holding it as last
// presented, at factor 1, from which each change is stretched onto the
// client area, the bars beside it black.
#include <algorithm>

#include "screen/win32/win32.h"

namespace win32 {

Presentation presentation;

namespace {

// The DIB's 32-bit pixels are blue, green, red and one unused byte: the
// framebuffer's 0x00RRGGBB as it lies in memory.
uint32_t SamePixel(uint32_t rgb) {
    return rgb;
}

// Picture columns left..right, rows top..bottom, from the DIB onto the
// window; the device context clips what falls off the client area.
void Put(HDC target, int left, int top, int right, int bottom) {
    const Placement& at = presentation.placement;
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    StretchBlt(target, at.left + left * at.scale, at.top + top * at.scale, width * at.scale,
               height * at.scale, presentation.memory, left, top, width, height, SRCCOPY);
}

// Black beside the picture, where a device context clipped to what needs
// painting shows it.
void FillBars(HDC target, int pictureWidth, int pictureHeight) {
    const Placement& at = presentation.placement;
    const int right = at.left + pictureWidth * at.scale;
    const int bottom = at.top + pictureHeight * at.scale;
    const int surfaceWidth = presentation.surfaceWidth;
    const int surfaceHeight = presentation.surfaceHeight;
    const RECT bars[] = {{0, 0, surfaceWidth, at.top},
                         {0, bottom, surfaceWidth, surfaceHeight},
                         {0, at.top, at.left, bottom},
                         {right, at.top, surfaceWidth, bottom}};
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) {
            FillRect(target, &bar, black);
        }
    }
}

}  // namespace

bool CreatePicture(const Raster& framebuffer) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = framebuffer.width;
    info.bmiHeader.biHeight = -framebuffer.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    presentation.memory = CreateCompatibleDC(nullptr);
    presentation.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (presentation.memory == nullptr || presentation.bitmap == nullptr) {
        DestroyPicture();
        return false;
    }
    presentation.previousBitmap = SelectObject(presentation.memory, presentation.bitmap);
    presentation.shown = static_cast<uint32_t*>(bits);
    presentation.stale = true;
    return true;
}

void DestroyPicture() {
    if (presentation.previousBitmap != nullptr) {
        SelectObject(presentation.memory, presentation.previousBitmap);
    }
    if (presentation.bitmap != nullptr) {
        DeleteObject(presentation.bitmap);
    }
    if (presentation.memory != nullptr) {
        DeleteDC(presentation.memory);
    }
    presentation = Presentation();
}

void ResizeSurface(const ScreenWindow& window, int width, int height) {
    if (width == presentation.surfaceWidth && height == presentation.surfaceHeight) {
        return;
    }
    presentation.surfaceWidth = width;
    presentation.surfaceHeight = height;
    presentation.placement =
        PlacePicture(width, height, window.framebuffer.width, window.framebuffer.height);
    presentation.stale = true;
}

void Present(ScreenWindow& window) {
    Raster& framebuffer = window.framebuffer;
    const size_t stride = static_cast<size_t>(framebuffer.width);
    if (!PictureNeedsPresenting(framebuffer, presentation.stale ? nullptr : presentation.shown,
                                stride, 1, 1, SamePixel)) {
        framebuffer.changed = false;
        return;
    }
    int left = 0;
    int top = 0;
    int right = framebuffer.width - 1;
    int bottom = framebuffer.height - 1;
    if (!presentation.stale) {
        left = framebuffer.changedLeft;
        top = framebuffer.changedTop;
        right = framebuffer.changedRight;
        bottom = framebuffer.changedBottom;
    }
    ScalePictureArea(framebuffer, left, top, right, bottom, 1, 1, presentation.shown, stride,
                     SamePixel);
    // GDI writes to the DIB in batches: none may be pending over it.
    GdiFlush();
    HDC target = GetDC(mainWindow.handle);
    if (presentation.stale) {
        FillBars(target, framebuffer.width, framebuffer.height);
    }
    Put(target, left, top, right, bottom);
    ReleaseDC(mainWindow.handle, target);
    GdiFlush();
    presentation.stale = false;
    framebuffer.changed = false;
}

// What WM_PAINT names, from the picture as last presented.
void Paint(const ScreenWindow& window) {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(mainWindow.handle, &paint);
    const int width = window.framebuffer.width;
    const int height = window.framebuffer.height;
    FillBars(target, width, height);
    const Placement& at = presentation.placement;
    const RECT& area = paint.rcPaint;
    const int left = std::max(0, (static_cast<int>(area.left) - at.left) / at.scale);
    const int top = std::max(0, (static_cast<int>(area.top) - at.top) / at.scale);
    const int right = std::min(width - 1, (static_cast<int>(area.right) - 1 - at.left) / at.scale);
    const int bottom =
        std::min(height - 1, (static_cast<int>(area.bottom) - 1 - at.top) / at.scale);
    if (presentation.shown != nullptr && right >= left && bottom >= top) {
        Put(target, left, top, right, bottom);
    }
    EndPaint(mainWindow.handle, &paint);
}

}  // namespace win32
