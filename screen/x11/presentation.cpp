// The picture on the window: the visual it is drawn for, the image it is
// drawn in (in memory shared with the server where the server confirms it
// reads that memory), scaled across only, the put of what changed since the
// last pass into a pixmap of the image, and the copies of each of its rows
// to the window, as many as the factor.
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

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
    if (presentation.shmAttached) {
        ShmDetach(connection.display, &presentation.shm);
        shmdt(presentation.shm.shmaddr);
        presentation.shmAttached = false;
    } else {
        munmap(presentation.image->data, presentation.imageCapacity);
    }
    presentation.imageCapacity = 0;
    presentation.image->data = nullptr;
    XDestroyImage(presentation.image);
    presentation.image = nullptr;
}

namespace {

// Whether the server reads and writes the segment it was asked to attach.
// One that cannot reach this machine's shared memory (over TCP, or from
// another IPC namespace) refuses the attach, or finds a segment of its own
// under the same number and attaches that. So it writes a pixel of a pixmap
// into the segment, which is read back: the reply is the round trip that
// brings a refusal first, and a segment not shared keeps the pixel unwritten.
bool ServerSharesSegment() {
    Display* display = connection.display;
    XImage* probe = ShmCreateImage(display, presentation.visual, presentation.depth, ZPixmap,
                                   presentation.shm.shmaddr, &presentation.shm, 1, 1);
    if (probe == nullptr) {
        return false;
    }
    const uint32_t mark = VisualPixel(0x5A3C96);
    auto* first = reinterpret_cast<uint32_t*>(presentation.shm.shmaddr);
    *first = ~mark;
    const Pixmap pixmap =
        XCreatePixmap(display, connection.window, 1, 1, static_cast<unsigned>(presentation.depth));
    XSetForeground(display, connection.gc, mark);
    XFillRectangle(display, pixmap, connection.gc, 0, 0, 1, 1);
    const bool shared = ShmGetImage(display, pixmap, probe, 0, 0, AllPlanes) != 0 &&
                        (*first & VisualPixel(0xFFFFFF)) == mark;
    XFreePixmap(display, pixmap);
    probe->data = nullptr;
    XDestroyImage(probe);
    return shared;
}

// Pixels are written as this machine's 32-bit words; Xlib converts for a
// server that orders bytes the other way.
XImage* CreateHeader(int width, int height, char* data, bool shared) {
    XImage* image =
        shared ? ShmCreateImage(connection.display, presentation.visual, presentation.depth,
                                ZPixmap, data, &presentation.shm, width, height)
               : XCreateImage(connection.display, presentation.visual, presentation.depth, ZPixmap,
                              0, data, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              32, 0);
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

XImage* CreateSharedImage(int width, int height) {
    XImage* image = CreateHeader(width, height, nullptr, true);
    if (image == nullptr) {
        return nullptr;
    }
    presentation.shm.shmid = shmget(IPC_PRIVATE, ImageBytes(*image), IPC_CREAT | 0600);
    if (presentation.shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    presentation.shm.shmaddr = static_cast<char*>(shmat(presentation.shm.shmid, nullptr, 0));
    if (presentation.shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(presentation.shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    PrefaultImageMemory(presentation.shm.shmaddr, ImageBytes(*image));
    image->data = presentation.shm.shmaddr;
    presentation.shm.readOnly = False;
    ShmAttach(connection.display, &presentation.shm);
    const bool shared = ServerSharesSegment();
    // Gone once both sides let go of it, however the program ends.
    shmctl(presentation.shm.shmid, IPC_RMID, nullptr);
    if (!shared) {
        // Also lets go of a segment of the server's own it took for ours;
        // one it refused makes an error that concerns nobody.
        ShmDetach(connection.display, &presentation.shm);
        shmdt(presentation.shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        // What the server cannot attach once it never will.
        presentation.shmAvailable = false;
        return nullptr;
    }
    presentation.shmAttached = true;
    return image;
}

// Mapped rather than allocated, so that its pages go back to the system
// with the image.
XImage* CreatePlainImage(int width, int height) {
    XImage* image = CreateHeader(width, height, nullptr, false);
    if (image == nullptr) {
        return nullptr;
    }
    void* memory = mmap(nullptr, ImageBytes(*image), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        XDestroyImage(image);
        return nullptr;
    }
    PrefaultImageMemory(memory, ImageBytes(*image));
    image->data = static_cast<char*>(memory);
    return image;
}

// In the server's shared memory where it takes that; where a segment cannot
// be made (none left, or no address space for it), in memory of our own,
// which goes to the server over the connection. A new segment is faulted in
// on both sides, which makes its first put slower than a plain one (2880 by
// 240: 5.4 ms against 3.3), but the plain put holds the program until the
// server has read it all, and later puts from a segment take half the time.
bool CreateImage(int width, int height) {
    if (presentation.shmAvailable) {
        presentation.image = CreateSharedImage(width, height);
    }
    if (presentation.image == nullptr) {
        presentation.image = CreatePlainImage(width, height);
    }
    if (presentation.image == nullptr) {
        return false;
    }
    presentation.imageCapacity = ImageBytes(*presentation.image);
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
    XImage* reshaped =
        CreateHeader(width, height, presentation.image->data, presentation.shmAttached);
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
    if (presentation.shmAttached) {
        ShmPutImage(connection.display, presentation.pixmap, connection.gc, presentation.image, x,
                    top, x, top, width, height, False);
    } else {
        XPutImage(connection.display, presentation.pixmap, connection.gc, presentation.image, x,
                  top, x, top, width, height);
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
