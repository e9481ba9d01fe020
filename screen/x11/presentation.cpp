// The picture on the window: the visual it is drawn for, the image it is
// drawn in at factor 1, the put of what changed since the last pass into a
// pixmap of the picture enlarged across (through a few enlarged rows above
// factor 1), the copies of each pixmap row to the window, as many as the
// factor, and the black bars beside it.
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>

#include "screen/x11/x11.h"

namespace x11 {

namespace {

Presentation& presentation = client.presentation;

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
    Display* display = client.display;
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
    return true;
}

void CreateColormap() {
    Display* display = client.display;
    const int screen = DefaultScreen(display);
    presentation.colormap =
        presentation.visual == DefaultVisual(display, screen)
            ? DefaultColormap(display, screen)
            : XCreateColormap(display, client.root, presentation.visual, AllocNone);
}

namespace {

// Pixels are written as this machine's 32-bit words; Xlib converts for a
// server that orders bytes the other way.
//
// In memory of the program's own, which each put sends over the connection,
// rather than in a segment shared with the server: a new segment's pages
// are faulted on both sides, its attach and the check that the server reads
// it are replies to wait for, and the puts of a pass's changes are small
// either way. Mapped rather than allocated, so that its pages go back to the
// system with the image, and faulted in by one call rather than one fault a
// page (a kernel without the call faults them in as they come).
XImage* CreateImage(int width, int height) {
    XImage* image =
        XCreateImage(client.display, presentation.visual, presentation.depth, ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    image->byte_order = LSBFirst;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        XDestroyImage(image);
        return nullptr;
    }
    madvise(memory, bytes, MADV_POPULATE_WRITE);
    image->data = static_cast<char*>(memory);
    return image;
}

void FreeImage(XImage*& image) {
    if (image == nullptr) {
        return;
    }
    munmap(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
}

}  // namespace

void DestroyImage() {
    if (presentation.pixmap != 0) {
        XFreePixmap(client.display, presentation.pixmap);
        presentation.pixmap = 0;
    }
    FreeImage(presentation.enlargedRows);
    FreeImage(presentation.image);
}

namespace {

// Picture rows enlarged at a time: a put each, enough for few requests and
// few enough for little memory at any factor.
constexpr int ENLARGED_ROWS = 16;

void RemakePixmap(int width, int height) {
    if (presentation.pixmap != 0) {
        XFreePixmap(client.display, presentation.pixmap);
    }
    presentation.pixmap =
        XCreatePixmap(client.display, client.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(presentation.depth));
    presentation.pixmapWidth = width;
}

void SayMemoryLacking() {
    if (!presentation.imageMemoryLacking) {
        std::fprintf(stderr, "kestrum: no memory for the window's picture\n");
        std::fflush(stderr);
        presentation.imageMemoryLacking = true;
    }
}

// The picture's image, made once, the rows it is enlarged through at the
// factor the surface takes, and the pixmap of the enlarged picture's rows,
// where they are not yet made for the surface as it is now; false where the
// program lacks the memory for them, which is said once. The program's
// memory is the same at every factor: the enlarged rows are put a few at a
// time, and only the server holds them all.
bool EnsureImage(const Raster& picture) {
    if (presentation.image != nullptr && presentation.pixmap != 0 &&
        presentation.imageSurfaceWidth == presentation.surfaceWidth &&
        presentation.imageSurfaceHeight == presentation.surfaceHeight) {
        return true;
    }
    const Placement placement = PlacePicture(presentation.surfaceWidth, presentation.surfaceHeight,
                                             picture.width, picture.height);
    const int rowWidth = picture.width * placement.scale;
    if (presentation.image == nullptr) {
        presentation.image = CreateImage(picture.width, picture.height);
    }
    if (placement.scale == 1) {
        FreeImage(presentation.enlargedRows);
    } else if (presentation.enlargedRows == nullptr ||
               presentation.enlargedRows->width != rowWidth) {
        FreeImage(presentation.enlargedRows);
        presentation.enlargedRows = CreateImage(rowWidth, ENLARGED_ROWS);
    }
    if (presentation.image == nullptr ||
        (placement.scale > 1 && presentation.enlargedRows == nullptr)) {
        SayMemoryLacking();
        return false;
    }
    if (presentation.pixmap == 0 || presentation.pixmapWidth != rowWidth) {
        RemakePixmap(rowWidth, picture.height);
    }
    presentation.imageSurfaceWidth = presentation.surfaceWidth;
    presentation.imageSurfaceHeight = presentation.surfaceHeight;
    presentation.placement = placement;
    return true;
}

// A pixmap the server would not make (short of memory, or wider than it
// makes them) is as little memory of our own: said once, and asked for
// again by the next present.
bool EnsureImageTheServerMade(const Raster& picture) {
    BeginRequestCheck();
    const bool made = EnsureImage(picture);
    if (EndRequestCheck()) {
        return made;
    }
    presentation.pixmap = 0;
    SayMemoryLacking();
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
    ScalePictureArea(picture, left, top, right, bottom, 1, 1, ImageRow(0), ImageStride(),
                     VisualPixel);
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
        XCopyArea(client.display, presentation.pixmap, client.window, client.gc, x, row / at.scale,
                  static_cast<unsigned>(area.width), static_cast<unsigned>(rowsAtOnce), area.left,
                  at.top + row);
    }
}

// Puts picture columns left..right and rows top..bottom of the image into
// the pixmap and, where the window is mapped, copies what of them lies on
// its surface there.
void PutPictureArea(int left, int top, int right, int bottom, bool visible) {
    const int scale = presentation.placement.scale;
    if (scale == 1) {
        XPutImage(client.display, presentation.pixmap, client.gc, presentation.image, left, top,
                  left, top, static_cast<unsigned>(right + 1 - left),
                  static_cast<unsigned>(bottom + 1 - top));
    } else {
        const int band = presentation.enlargedRows->height;
        const size_t stride = static_cast<size_t>(presentation.enlargedRows->bytes_per_line) / 4;
        for (int first = top; first <= bottom; first += band) {
            const int last = std::min(first + band - 1, bottom);
            auto* enlarged = reinterpret_cast<uint32_t*>(presentation.enlargedRows->data);
            for (int y = first; y <= last; ++y, enlarged += stride) {
                const uint32_t* row = ImageRow(y);
                for (int x = left; x <= right; ++x) {
                    std::fill_n(enlarged + x * scale, scale, row[x]);
                }
            }
            XPutImage(client.display, presentation.pixmap, client.gc, presentation.enlargedRows,
                      left * scale, 0, left * scale, first,
                      static_cast<unsigned>((right + 1 - left) * scale),
                      static_cast<unsigned>(last + 1 - first));
        }
    }
    if (!visible) {
        return;
    }
    const SurfaceArea area = CoveredArea(presentation.placement, presentation.surfaceWidth,
                                         presentation.surfaceHeight, left, top, right, bottom);
    if (area.width > 0 && area.height > 0) {
        CopyToSurface(area);
    }
}

// Black beside the picture, within `within`. The window has no background
// for the server to paint: painting a large window black at its mapping
// holds the first frame up, and the picture covers most of it anyway. So
// the program paints the bars wherever they are exposed, and wherever a
// change put at the old placement while a resize was on its way may lie.
void FillBesidePicture(const SurfaceArea& within) {
    const SurfaceArea covered =
        CoveredArea(presentation.placement, presentation.surfaceWidth, presentation.surfaceHeight,
                    0, 0, presentation.image->width - 1, presentation.image->height - 1);
    const int right = covered.left + covered.width;
    const int bottom = covered.top + covered.height;
    const SurfaceArea bars[] = {
        {0, 0, presentation.surfaceWidth, covered.top},
        {0, bottom, presentation.surfaceWidth, presentation.surfaceHeight - bottom},
        {0, covered.top, covered.left, covered.height},
        {right, covered.top, presentation.surfaceWidth - right, covered.height}};
    for (const SurfaceArea& bar : bars) {
        const int left = std::max(bar.left, within.left);
        const int top = std::max(bar.top, within.top);
        const int width = std::min(bar.left + bar.width, within.left + within.width) - left;
        const int height = std::min(bar.top + bar.height, within.top + within.height) - top;
        if (width > 0 && height > 0) {
            XFillRectangle(client.display, client.window, client.gc, left, top,
                           static_cast<unsigned>(width), static_cast<unsigned>(height));
        }
    }
}

}  // namespace

void CreatePixmap(const Raster& picture) {
    const Placement placement = PlacePicture(presentation.surfaceWidth, presentation.surfaceHeight,
                                             picture.width, picture.height);
    RemakePixmap(picture.width * placement.scale, picture.height);
}

void Present(ScreenWindow& window) {
    Raster& framebuffer = window.framebuffer;
    // The image holds the picture as last presented.
    const bool shown = !presentation.surfaceStale && presentation.image != nullptr;
    if (!PictureNeedsPresenting(framebuffer, shown ? ImageRow(0) : nullptr, ImageStride(), 1, 1,
                                VisualPixel)) {
        framebuffer.changed = false;
        return;
    }
    // Until the window is mapped the picture goes no further than the
    // pixmap: the exposure of the mapping copies it.
    const bool visible = presentation.mapped;
    if (presentation.surfaceStale) {
        if (!EnsureImageTheServerMade(framebuffer)) {
            return;
        }
        DrawPictureArea(framebuffer, 0, 0, framebuffer.width - 1, framebuffer.height - 1);
        if (visible) {
            FillBesidePicture({0, 0, presentation.surfaceWidth, presentation.surfaceHeight});
        }
        PutPictureArea(0, 0, framebuffer.width - 1, framebuffer.height - 1, visible);
    } else {
        DrawPictureArea(framebuffer, framebuffer.changedLeft, framebuffer.changedTop,
                        framebuffer.changedRight, framebuffer.changedBottom);
        PutPictureArea(framebuffer.changedLeft, framebuffer.changedTop, framebuffer.changedRight,
                       framebuffer.changedBottom, visible);
    }
    presentation.surfaceStale = false;
    client.unflushed = true;
    framebuffer.changed = false;
}

bool PictureShown() {
    return presentation.mapped && !presentation.surfaceStale && presentation.image != nullptr;
}

// The picture as last presented is in the pixmap. A surface made stale since
// is put whole by the next present, after what the server has exposed.
void RepaintExposed(const XExposeEvent& event) {
    if (presentation.surfaceStale || presentation.image == nullptr) {
        return;
    }
    FillBesidePicture({event.x, event.y, event.width, event.height});
    const Placement& at = presentation.placement;
    const int left = std::max(event.x, at.left);
    const int top = std::max(event.y, at.top);
    const int right =
        std::min({event.x + event.width, at.left + presentation.image->width * at.scale,
                  presentation.surfaceWidth});
    const int bottom =
        std::min({event.y + event.height, at.top + presentation.image->height * at.scale,
                  presentation.surfaceHeight});
    if (right > left && bottom > top) {
        CopyToSurface({left, top, right - left, bottom - top});
    }
    client.unflushed = true;
}

}  // namespace x11
