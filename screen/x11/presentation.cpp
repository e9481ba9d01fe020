// The picture on the window: the visual it is drawn for, the image it is
// drawn in, scaled across only, the put of what changed since the last pass
// into a pixmap of the image, and the copies of each of its rows to the
// window, as many as the factor.
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "screen/x11/x11.h"

namespace x11 {

Presentation presentation;

namespace {

// The picture pixel format of a TrueColor visual, channel by channel.
Channel ChannelOf(unsigned long mask) {
    Channel channel;
    if (mask == 0) {
        return channel;
    }
    int low = 0;
    while (((mask >> low) & 1) == 0) {
        ++low;
    }
    int bits = 0;
    while (((mask >> (low + bits)) & 1) != 0) {
        ++bits;
    }
    channel.bits = bits;
    channel.shift = low;
    return channel;
}

uint32_t ScaleChannel(uint32_t value, const Channel& channel) {
    const uint32_t scaled =
        channel.bits >= 8 ? value << (channel.bits - 8) : value >> (8 - channel.bits);
    return scaled << channel.shift;
}

uint32_t VisualPixel(uint32_t rgb) {
    if (presentation.nativePixels) {
        return rgb;
    }
    return ScaleChannel((rgb >> 16) & 0xFF, presentation.red) |
           ScaleChannel((rgb >> 8) & 0xFF, presentation.green) |
           ScaleChannel(rgb & 0xFF, presentation.blue);
}

}  // namespace

// A TrueColor visual whose pixels fill 32 bits, the default one if it is
// such; a server offering none (a depth-8 colour-map server) cannot show the
// picture.
bool ChooseVisual(std::string& error) {
    Display* display = connection.display;
    const int screen = DefaultScreen(display);
    XVisualInfo wanted = {};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found =
        XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
    const XVisualInfo* best = nullptr;
    for (int i = 0; i < count; ++i) {
        const XVisualInfo& info = found[i];
        if (info.depth != 24 && info.depth != 30 && info.depth != 32) {
            continue;
        }
        if (best == nullptr || info.visual == DefaultVisual(display, screen) ||
            (info.depth == 24 && best->depth != 24 &&
             best->visual != DefaultVisual(display, screen))) {
            best = &info;
        }
    }
    if (best == nullptr) {
        if (found != nullptr) {
            XFree(found);
        }
        error = "the X display offers no true-colour visual of 24 bits or more (its depth is " +
                std::to_string(DefaultDepth(display, screen)) + ")";
        return false;
    }
    presentation.visual = best->visual;
    presentation.depth = best->depth;
    presentation.red = ChannelOf(best->red_mask);
    presentation.green = ChannelOf(best->green_mask);
    presentation.blue = ChannelOf(best->blue_mask);
    presentation.nativePixels =
        best->red_mask == 0xFF0000 && best->green_mask == 0xFF00 && best->blue_mask == 0xFF;
    XFree(found);
    presentation.colormap =
        presentation.visual == DefaultVisual(display, screen)
            ? DefaultColormap(display, screen)
            : XCreateColormap(display, connection.root, presentation.visual, AllocNone);
    return true;
}

void DestroyImage() {
    if (presentation.pixmap != 0) {
        XFreePixmap(connection.display, presentation.pixmap);
        presentation.pixmap = 0;
    }
    if (presentation.image == nullptr) {
        return;
    }
    munmap(presentation.image->data, presentation.imageCapacity);
    presentation.imageCapacity = 0;
    presentation.image->data = nullptr;
    XDestroyImage(presentation.image);
    presentation.image = nullptr;
}

namespace {

// Pixels are written as this machine's 32-bit words; Xlib converts for a
// server that orders bytes the other way.
XImage* CreateHeader(int width, int height, char* data) {
    XImage* image =
        XCreateImage(connection.display, presentation.visual, presentation.depth, ZPixmap, 0, data,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image != nullptr) {
        image->byte_order = LSBFirst;
    }
    return image;
}

size_t ImageBytes(const XImage& image) {
    return static_cast<size_t>(image.bytes_per_line) * image.height;
}

// The picture drawn next writes every page of a new image: faulted in by
// one call rather than one fault a page, which at a large factor is most
// of the launch. A kernel without the call faults them in as they come.
void PrefaultImageMemory(void* memory, size_t bytes) {
    madvise(memory, bytes, MADV_POPULATE_WRITE);
}

// In memory of the program's own, which each put sends over the connection.
// Measured beside a segment shared with the server (MIT-SHM), it was faster
// at every size: a new segment's pages are faulted on both sides, its attach
// and the check that the server reads it are replies to wait for, and the
// puts of a pass's changes are small either way. Mapped rather than
// allocated, so that its pages go back to the system with the image.
bool CreateImage(int width, int height) {
    XImage* image = CreateHeader(width, height, nullptr);
    if (image == nullptr) {
        return false;
    }
    void* memory = mmap(nullptr, ImageBytes(*image), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        XDestroyImage(image);
        return false;
    }
    PrefaultImageMemory(memory, ImageBytes(*image));
    image->data = static_cast<char*>(memory);
    presentation.image = image;
    presentation.imageCapacity = ImageBytes(*image);
    return true;
}

// The image made width by height over the memory it has, where that holds
// it and no more than twice it: from full screen back to a window of a
// large factor, and there again, the memory stays, its pages touched
// already; a small window lets the large one go.
bool ReshapeImage(int width, int height) {
    if (presentation.image == nullptr) {
        return false;
    }
    XImage* reshaped = CreateHeader(width, height, presentation.image->data);
    if (reshaped == nullptr) {
        return false;
    }
    const size_t bytes = ImageBytes(*reshaped);
    if (bytes > presentation.imageCapacity || bytes * 2 < presentation.imageCapacity) {
        reshaped->data = nullptr;
        XDestroyImage(reshaped);
        return false;
    }
    presentation.image->data = nullptr;
    XDestroyImage(presentation.image);
    presentation.image = reshaped;
    return true;
}

void RemakePixmap(int width, int height) {
    if (presentation.pixmap != 0) {
        XFreePixmap(connection.display, presentation.pixmap);
    }
    presentation.pixmap =
        XCreatePixmap(connection.display, connection.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(presentation.depth));
}

// An image of the picture at the largest factor the surface takes, or the
// largest below it that memory can be found for: a full screen at a smaller
// factor rather than a black one. Only the picture is in it, each row once:
// beside it the window shows its background, black.
bool EnsureImage(const Raster& picture) {
    if (presentation.image != nullptr &&
        presentation.imageSurfaceWidth == presentation.surfaceWidth &&
        presentation.imageSurfaceHeight == presentation.surfaceHeight) {
        return true;
    }
    presentation.imageSurfaceWidth = presentation.surfaceWidth;
    presentation.imageSurfaceHeight = presentation.surfaceHeight;
    for (int largest = INT_MAX;;) {
        const Placement placement =
            PlacePicture(presentation.surfaceWidth, presentation.surfaceHeight, picture.width,
                         picture.height, largest);
        const int width = picture.width * placement.scale;
        const int height = picture.height;
        const bool unchanged = presentation.image != nullptr &&
                               presentation.image->width == width &&
                               presentation.image->height == height;
        const bool kept = unchanged || ReshapeImage(width, height);
        // The old memory goes before the new is touched.
        if (!kept) {
            DestroyImage();
        }
        if (kept || CreateImage(width, height)) {
            if (!unchanged) {
                RemakePixmap(width, height);
            }
            presentation.placement = placement;
            return true;
        }
        if (placement.scale == 1) {
            break;
        }
        largest = placement.scale - 1;
    }
    if (!presentation.imageMemoryLacking) {
        std::fprintf(stderr, "kestrum: no memory for the window's picture\n");
        std::fflush(stderr);
        presentation.imageMemoryLacking = true;
    }
    return false;
}

uint32_t* ImageRow(int y) {
    return reinterpret_cast<uint32_t*>(presentation.image->data +
                                       static_cast<size_t>(y) * presentation.image->bytes_per_line);
}

// In pixels; none without an image.
size_t ImageStride() {
    return presentation.image == nullptr
               ? 0
               : static_cast<size_t>(presentation.image->bytes_per_line) / sizeof(uint32_t);
}

void DrawPictureArea(const Raster& picture, int left, int top, int right, int bottom) {
    ScalePictureArea(picture, left, top, right, bottom, presentation.placement.scale, 1,
                     ImageRow(0), ImageStride(), VisualPixel);
}

// Copies the pixmap to `area` of the surface, which the picture covers: each
// surface row from the pixmap row of its picture row, all rows in one copy
// at factor 1, where they follow one another.
void CopyToSurface(const SurfaceArea& area) {
    const Placement& at = presentation.placement;
    const int x = area.left - at.left;
    const int top = area.top - at.top;
    const int rowsAtOnce = at.scale == 1 ? area.height : 1;
    for (int row = top; row < top + area.height; row += rowsAtOnce) {
        XCopyArea(connection.display, presentation.pixmap, connection.window, connection.gc, x,
                  row / at.scale, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(rowsAtOnce), area.left, at.top + row);
    }
}

// Puts picture columns left..right and rows top..bottom of the image into
// the pixmap and, where the window is mapped, copies what of them lies on
// its surface there.
void PutPictureArea(int left, int top, int right, int bottom, bool visible) {
    const int scale = presentation.placement.scale;
    const int x = left * scale;
    const auto width = static_cast<unsigned>((right + 1 - left) * scale);
    const auto height = static_cast<unsigned>(bottom + 1 - top);
    XPutImage(connection.display, presentation.pixmap, connection.gc, presentation.image, x, top, x,
              top, width, height);
    if (!visible) {
        return;
    }
    const SurfaceArea area = CoveredArea(presentation.placement, presentation.surfaceWidth,
                                         presentation.surfaceHeight, left, top, right, bottom);
    if (area.width > 0 && area.height > 0) {
        CopyToSurface(area);
    }
}

// Black around the picture. The server paints the window's background
// wherever the window grows or is exposed, but a change put at the old
// placement while a resize was on its way may lie there now.
void ClearAroundPicture(const Raster& picture) {
    const SurfaceArea covered =
        CoveredArea(presentation.placement, presentation.surfaceWidth, presentation.surfaceHeight,
                    0, 0, picture.width - 1, picture.height - 1);
    const int right = covered.left + covered.width;
    const int bottom = covered.top + covered.height;
    const SurfaceArea bands[] = {
        {0, 0, presentation.surfaceWidth, covered.top},
        {0, bottom, presentation.surfaceWidth, presentation.surfaceHeight - bottom},
        {0, covered.top, covered.left, covered.height},
        {right, covered.top, presentation.surfaceWidth - right, covered.height}};
    for (const SurfaceArea& band : bands) {
        // A width or height of 0 would clear to the window's edge.
        if (band.width > 0 && band.height > 0) {
            XClearArea(connection.display, connection.window, band.left, band.top,
                       static_cast<unsigned>(band.width), static_cast<unsigned>(band.height),
                       False);
        }
    }
}

}  // namespace

void Present(ScreenWindow& window) {
    Raster& framebuffer = window.framebuffer;
    // The image holds the picture as last presented.
    const bool shown = !presentation.surfaceStale && presentation.image != nullptr;
    if (!PictureNeedsPresenting(framebuffer, shown ? ImageRow(0) : nullptr, ImageStride(),
                                presentation.placement.scale, 1, VisualPixel)) {
        framebuffer.changed = false;
        return;
    }
    // Until the window is mapped the picture goes no further than the
    // pixmap: the exposure of the mapping copies it.
    const bool visible = presentation.mapped;
    if (presentation.surfaceStale) {
        if (!EnsureImage(framebuffer)) {
            return;
        }
        DrawPictureArea(framebuffer, 0, 0, framebuffer.width - 1, framebuffer.height - 1);
        if (visible) {
            ClearAroundPicture(framebuffer);
        }
        PutPictureArea(0, 0, framebuffer.width - 1, framebuffer.height - 1, visible);
    } else {
        DrawPictureArea(framebuffer, framebuffer.changedLeft, framebuffer.changedTop,
                        framebuffer.changedRight, framebuffer.changedBottom);
        PutPictureArea(framebuffer.changedLeft, framebuffer.changedTop, framebuffer.changedRight,
                       framebuffer.changedBottom, visible);
    }
    presentation.surfaceStale = false;
    connection.unflushed = true;
    framebuffer.changed = false;
}

bool PictureShown() {
    return presentation.mapped && !presentation.surfaceStale && presentation.image != nullptr;
}

// The server painted the window's background there; the bars keep it, and
// the picture as last presented is in the pixmap. A surface made stale since
// is put whole by the next present, after what the server has exposed.
void RepaintExposed(const XExposeEvent& event) {
    if (presentation.surfaceStale || presentation.image == nullptr) {
        return;
    }
    const Placement& at = presentation.placement;
    const int left = std::max(event.x, at.left);
    const int top = std::max(event.y, at.top);
    const int right = std::min(
        {event.x + event.width, at.left + presentation.image->width, presentation.surfaceWidth});
    const int bottom =
        std::min({event.y + event.height, at.top + presentation.image->height * at.scale,
                  presentation.surfaceHeight});
    if (right > left && bottom > top) {
        CopyToSurface({left, top, right - left, bottom - top});
        connection.unflushed = true;
    }
}

}  // namespace x11
