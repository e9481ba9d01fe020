// The picture on Wayland: two shared-memory buffers taken in turn, each
// redrawn only where the picture changed since it was last drawn, and the
// compositor told of the area that changed. The surface has as many pixels
// as the screen shows of it: the output's scale, or the fractional scale
// through a viewport where the compositor offers both, the picture in it
// at a whole factor. In full screen the buffers cover the output, the
// enlarged picture centred on black in them: a compositor may put a
// full-screen surface smaller than its output at the output's top left.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "../surface_size.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland_client.h"

namespace wayland {

namespace {

// The byte XRGB8888 leaves unused, set: weston's software renderer blends
// it as alpha, and a picture of zeros there would not show.
constexpr uint32_t OPAQUE = 0xFF000000u;

Presentation& presentation = client.presentation;

using Buffer = Presentation::Buffer;

void HandleBufferRelease(void* data, wl_buffer* /*buffer*/) {
    static_cast<Buffer*>(data)->busy = false;
}

constexpr wl_buffer_listener BUFFER_LISTENER = {HandleBufferRelease};

// Shared memory for `bytes`, and the compositor's pool of it.
bool CreatePool(Buffer& buffer, size_t bytes) {
    DestroyBuffer(buffer);
    const int file = memfd_create("kestrum-picture", MFD_CLOEXEC);
    if (file < 0) {
        return false;
    }
    void* pixels = ftruncate(file, static_cast<off_t>(bytes)) == 0
                       ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                       : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(file);
        return false;
    }
    buffer.pool = wl_shm_create_pool(client.shm, file, static_cast<int32_t>(bytes));
    close(file);  // the pool keeps what it needs of it
    buffer.pixels = static_cast<uint32_t*>(pixels);
    buffer.bytes = bytes;
    return true;
}

}  // namespace

void DestroyBuffer(Buffer& buffer) {
    if (buffer.buffer != nullptr) {
        wl_buffer_destroy(buffer.buffer);
    }
    if (buffer.pool != nullptr) {
        wl_shm_pool_destroy(buffer.pool);
        munmap(buffer.pixels, buffer.bytes);
    }
    buffer = Buffer();
}

bool ResizeBuffer(Buffer& buffer, int width, int height) {
    const int stride = width * static_cast<int>(sizeof(uint32_t));
    const size_t bytes = static_cast<size_t>(stride) * height;
    if (bytes > buffer.bytes && !CreatePool(buffer, bytes)) {
        return false;
    }
    if (buffer.buffer != nullptr) {
        wl_buffer_destroy(buffer.buffer);
    }
    buffer.buffer =
        wl_shm_pool_create_buffer(buffer.pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    buffer.width = width;
    buffer.height = height;
    buffer.stale = true;
    wl_buffer_add_listener(buffer.buffer, &BUFFER_LISTENER, &buffer);
    return true;
}

uint32_t OpaquePixel(uint32_t rgb) {
    return rgb | OPAQUE;
}

wl_subcompositor* Subcompositor() {
    if (client.subcompositor == nullptr && client.subcompositorName != 0) {
        client.subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(
            client.registry, client.subcompositorName, &wl_subcompositor_interface, 1));
    }
    return client.subcompositor;
}

namespace {

// The output of the largest scale among those the window is on, else among
// all of them; null while none is known.
const Output* WindowOutput() {
    const Output* chosen = nullptr;
    const auto& entered = presentation.enteredOutputs;
    for (const bool onlyEntered : {true, false}) {
        for (const Output& output : client.outputs) {
            const bool on =
                std::find(entered.begin(), entered.end(), output.output) != entered.end();
            if ((on || !onlyEntered) && (chosen == nullptr || output.scale > chosen->scale)) {
                chosen = &output;
            }
        }
        if (chosen != nullptr) {
            return chosen;
        }
    }
    return nullptr;
}

void HandleSurfaceEnter(void* /*data*/, wl_surface* /*surface*/, wl_output* output) {
    presentation.enteredOutputs.push_back(output);
    UpdateSurfaceSize();
}

void HandleSurfaceLeave(void* /*data*/, wl_surface* /*surface*/, wl_output* output) {
    auto& entered = presentation.enteredOutputs;
    entered.erase(std::remove(entered.begin(), entered.end(), output), entered.end());
    UpdateSurfaceSize();
}

constexpr wl_surface_listener SURFACE_LISTENER = {HandleSurfaceEnter, HandleSurfaceLeave};

void HandlePreferredScale(void* /*data*/, wp_fractional_scale_v1* /*scale*/, uint32_t scale) {
    presentation.preferredScale120 = static_cast<int>(scale);
    UpdateSurfaceSize();
}

constexpr wp_fractional_scale_v1_listener FRACTIONAL_SCALE_LISTENER = {HandlePreferredScale};

void AddToDirtyArea(Buffer& buffer, const Raster& picture) {
    if (buffer.dirtyRight < buffer.dirtyLeft) {
        buffer.dirtyLeft = picture.changedLeft;
        buffer.dirtyTop = picture.changedTop;
        buffer.dirtyRight = picture.changedRight;
        buffer.dirtyBottom = picture.changedBottom;
        return;
    }
    buffer.dirtyLeft = std::min(buffer.dirtyLeft, picture.changedLeft);
    buffer.dirtyTop = std::min(buffer.dirtyTop, picture.changedTop);
    buffer.dirtyRight = std::max(buffer.dirtyRight, picture.changedRight);
    buffer.dirtyBottom = std::max(buffer.dirtyBottom, picture.changedBottom);
}

// Where picture pixel (0, 0) lies in `buffer`.
uint32_t* PictureOrigin(const Buffer& buffer) {
    const Placement& at = presentation.placement;
    return buffer.pixels + static_cast<size_t>(at.top) * buffer.width + at.left;
}

void DrawPictureArea(const Raster& picture, Buffer& buffer, int left, int top, int right,
                     int bottom) {
    ScalePictureArea(picture, left, top, right, bottom, presentation.placement.scale,
                     presentation.placement.scale, PictureOrigin(buffer),
                     static_cast<size_t>(buffer.width), OpaquePixel);
}

// What of the buffer lies beside the picture, where the buffer scale
// asks for a buffer a pixel or two larger than the picture: black.
void FillBesidePicture(Buffer& buffer, const Raster& picture) {
    const Placement& at = presentation.placement;
    const int right = std::min(buffer.width, at.left + picture.width * at.scale);
    const int bottom = std::min(buffer.height, at.top + picture.height * at.scale);
    for (int y = 0; y < buffer.height; ++y) {
        uint32_t* row = buffer.pixels + static_cast<size_t>(y) * buffer.width;
        if (y < at.top || y >= bottom) {
            std::fill_n(row, buffer.width, OPAQUE);
        } else {
            std::fill_n(row, at.left, OPAQUE);
            std::fill(row + right, row + buffer.width, OPAQUE);
        }
    }
}

void DrawInto(Buffer& buffer, const Raster& picture) {
    if (buffer.stale) {
        FillBesidePicture(buffer, picture);
        DrawPictureArea(picture, buffer, 0, 0, picture.width - 1, picture.height - 1);
    } else if (buffer.dirtyRight >= buffer.dirtyLeft) {
        DrawPictureArea(picture, buffer, buffer.dirtyLeft, buffer.dirtyTop, buffer.dirtyRight,
                        buffer.dirtyBottom);
    }
    buffer.stale = false;
    buffer.dirtyRight = -1;
    buffer.dirtyLeft = 0;
}

// A free buffer of the surface's size, made anew where it has another;
// null while the compositor holds both.
Buffer* FreeBuffer() {
    Buffer* target = nullptr;
    for (Buffer& buffer : presentation.buffers) {
        if (!buffer.busy && (target == nullptr || buffer.width == presentation.bufferWidth)) {
            target = &buffer;
        }
    }
    if (target != nullptr &&
        (target->width != presentation.bufferWidth ||
         target->height != presentation.bufferHeight) &&
        !ResizeBuffer(*target, presentation.bufferWidth, presentation.bufferHeight)) {
        return nullptr;
    }
    return target;
}

}  // namespace

bool CreateSurface(std::string& error) {
    if (client.compositor == nullptr) {
        error = "the Wayland compositor offers no wl_compositor of version 4 or later";
        return false;
    }
    if (client.shm == nullptr) {
        error = "the Wayland compositor offers no shared memory (wl_shm)";
        return false;
    }
    presentation.surface = wl_compositor_create_surface(client.compositor);
    if (!Made(presentation.surface, wl_surface_interface, error)) {
        return false;
    }
    wl_surface_add_listener(presentation.surface, &SURFACE_LISTENER, nullptr);
    if (client.viewporter != nullptr && client.fractionalScaleManager != nullptr) {
        presentation.viewport = wp_viewporter_get_viewport(client.viewporter, presentation.surface);
        presentation.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(
            client.fractionalScaleManager, presentation.surface);
        if (!Made(presentation.viewport, wp_viewport_interface, error) ||
            !Made(presentation.fractionalScale, wp_fractional_scale_v1_interface, error)) {
            return false;
        }
        wp_fractional_scale_v1_add_listener(presentation.fractionalScale,
                                            &FRACTIONAL_SCALE_LISTENER, nullptr);
    }
    UpdateSurfaceSize();
    return true;
}

void UpdateSurfaceSize() {
    const ScreenWindow& window = *client.window;
    SurfaceScales scales;
    scales.pictureWidth = window.framebuffer.width;
    scales.pictureHeight = window.framebuffer.height;
    scales.userScale = window.scale;
    const Output* output = WindowOutput();
    scales.outputScale = output != nullptr ? output->scale : 1;
    scales.scale120 = presentation.viewport != nullptr ? presentation.preferredScale120 : 0;
    if (client.shell.fullScreen) {
        scales.fullScreenWidth = client.shell.fullScreenWidth;
        scales.fullScreenHeight = client.shell.fullScreenHeight;
        if (output != nullptr) {
            scales.outputWidth = output->turned ? output->height : output->width;
            scales.outputHeight = output->turned ? output->width : output->height;
        }
    }
    if (client.shell.ownTitleBar && client.subcompositorName != 0) {
        scales.titleBarHeight = TITLE_BAR_HEIGHT;
    }
    const SurfaceSize size = SizeSurface(scales);
    const bool fullScreen = scales.fullScreenWidth > 0 && scales.fullScreenHeight > 0;
    if (!fullScreen) {
        // The window's size is the picture's and its bar's together.
        FixToplevelSize(size.surfaceWidth, size.surfaceHeight + size.titleBarSurfaceHeight);
    }
    if (size.surfaceWidth == presentation.surfaceWidth &&
        size.surfaceHeight == presentation.surfaceHeight &&
        size.bufferWidth == presentation.bufferWidth &&
        size.bufferHeight == presentation.bufferHeight &&
        size.bufferScale == presentation.bufferScale &&
        size.titleBarSurfaceHeight == presentation.titleBarSurfaceHeight &&
        size.titleBarBufferHeight == presentation.titleBarBufferHeight) {
        return;
    }
    presentation.surfaceWidth = size.surfaceWidth;
    presentation.surfaceHeight = size.surfaceHeight;
    presentation.bufferWidth = size.bufferWidth;
    presentation.bufferHeight = size.bufferHeight;
    presentation.bufferScale = size.bufferScale;
    presentation.placement = size.placement;
    presentation.titleBarSurfaceHeight = size.titleBarSurfaceHeight;
    presentation.titleBarBufferHeight = size.titleBarBufferHeight;
    UpdateTitleBar();
    presentation.stale = true;
    for (Buffer& buffer : presentation.buffers) {
        buffer.stale = true;
    }
    UpdateMouse();
}

namespace {

// A configure acknowledged takes effect with the next commit, picture or not.
void CommitIfWanted() {
    if (presentation.commitWanted) {
        wl_surface_commit(presentation.surface);
        presentation.commitWanted = false;
    }
}

}  // namespace

void PresentIfNeeded() {
    Raster& picture = client.window->framebuffer;
    if (!client.shell.configured) {
        return;
    }
    PresentTitleBar();
    // The buffer last committed holds the picture as last presented.
    const Buffer* shown = presentation.shown;
    const bool intact = !presentation.stale && shown != nullptr && !shown->stale;
    if (!PictureNeedsPresenting(picture, intact ? PictureOrigin(*shown) : nullptr,
                                intact ? static_cast<size_t>(shown->width) : 0,
                                presentation.placement.scale, presentation.placement.scale,
                                OpaquePixel)) {
        picture.changed = false;
        CommitIfWanted();
        return;
    }
    Buffer* target = FreeBuffer();
    if (target == nullptr) {
        // Both held: the picture goes in once the compositor gives one back,
        // and a configure acknowledged meanwhile applies without it.
        CommitIfWanted();
        return;
    }
    if (picture.changed) {
        for (Buffer& buffer : presentation.buffers) {
            AddToDirtyArea(buffer, picture);
        }
    }
    DrawInto(*target, picture);
    wl_surface* surface = presentation.surface;
    wl_surface_attach(surface, target->buffer, 0, 0);
    wl_surface_set_buffer_scale(surface, presentation.bufferScale);
    if (presentation.viewport != nullptr) {
        const bool mapped = presentation.preferredScale120 > 0;
        wp_viewport_set_destination(presentation.viewport, mapped ? presentation.surfaceWidth : -1,
                                    mapped ? presentation.surfaceHeight : -1);
    }
    if (presentation.stale || presentation.shown == nullptr) {
        wl_surface_damage_buffer(surface, 0, 0, target->width, target->height);
    } else {
        const Placement& at = presentation.placement;
        wl_surface_damage_buffer(surface, at.left + picture.changedLeft * at.scale,
                                 at.top + picture.changedTop * at.scale,
                                 (picture.changedRight - picture.changedLeft + 1) * at.scale,
                                 (picture.changedBottom - picture.changedTop + 1) * at.scale);
    }
    wl_surface_commit(surface);
    target->busy = true;
    presentation.shown = target;
    presentation.stale = false;
    presentation.commitWanted = false;
    picture.changed = false;
}

int SurfaceToBuffer(double coordinate) {
    if (presentation.surfaceWidth == 0) {
        return -1;
    }
    return static_cast<int>(coordinate * presentation.bufferWidth / presentation.surfaceWidth);
}

void DestroySurface() {
    for (Buffer& buffer : presentation.buffers) {
        DestroyBuffer(buffer);
    }
    if (presentation.fractionalScale != nullptr) {
        wp_fractional_scale_v1_destroy(presentation.fractionalScale);
    }
    if (presentation.viewport != nullptr) {
        wp_viewport_destroy(presentation.viewport);
    }
    if (presentation.surface != nullptr) {
        wl_surface_destroy(presentation.surface);
    }
    presentation = Presentation();
}

}  // namespace wayland
