// The title bar of the window's own, where the compositor draws none: a
// subsurface above the picture, the program's glyphs at the picture's
// factor, a close button, a drag that moves the window and a right click
// that asks for the compositor's window menu. The picture's rows never hear
// of the pointer over it.
#include <linux/input-event-codes.h>

#include <algorithm>

#include "viewporter-client-protocol.h"
#include "wayland_client.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

TitleBar& bar = client.titleBar;
Presentation& presentation = client.presentation;

using Buffer = Presentation::Buffer;

bool CreateBarSurface() {
    if (bar.surface != nullptr) {
        return true;
    }
    if (Subcompositor() == nullptr) {
        return false;
    }
    bar.surface = wl_compositor_create_surface(client.compositor);
    bar.subsurface =
        wl_subcompositor_get_subsurface(client.subcompositor, bar.surface, presentation.surface);
    if (bar.surface == nullptr || bar.subsurface == nullptr) {
        return false;
    }
    if (presentation.viewport != nullptr) {
        bar.viewport = wp_viewporter_get_viewport(client.viewporter, bar.surface);
    }
    return true;
}

Buffer* FreeBarBuffer() {
    for (Buffer& buffer : bar.buffers) {
        if (!buffer.busy) {
            const bool sized = buffer.width == presentation.bufferWidth &&
                               buffer.height == presentation.titleBarBufferHeight;
            if (!sized && !ResizeBuffer(buffer, presentation.bufferWidth,
                                        presentation.titleBarBufferHeight)) {
                return nullptr;
            }
            return &buffer;
        }
    }
    return nullptr;
}

// Buffer rows above the bar, where rounding to the buffer scale gave more
// than the bar's own.
int BarTop() {
    return presentation.titleBarBufferHeight - TITLE_BAR_HEIGHT * presentation.placement.scale;
}

void DrawBar(Buffer& buffer) {
    const ScreenWindow& window = *client.window;
    DrawTitleBar(bar.picture, window.framebuffer.width, window.title, client.shell.activated);
    std::fill_n(buffer.pixels, static_cast<size_t>(buffer.width) * buffer.height,
                OpaquePixel(PixelAt(bar.picture, 0, 0)));
    const int scale = presentation.placement.scale;
    uint32_t* origin =
        buffer.pixels + static_cast<size_t>(BarTop()) * buffer.width + presentation.placement.left;
    ScalePictureArea(bar.picture, 0, 0, bar.picture.width - 1, bar.picture.height - 1, scale, scale,
                     origin, static_cast<size_t>(buffer.width), OpaquePixel);
}

void Unmap() {
    if (bar.mapped) {
        wl_surface_attach(bar.surface, nullptr, 0, 0);
        wl_surface_commit(bar.surface);
        bar.mapped = false;
        presentation.commitWanted = true;
    }
}

// What of the bar the pointer is over, from its place on the bar's surface.
TitleBarPart PartUnderPointer() {
    const Pointer& pointer = client.pointer;
    const int scale = presentation.placement.scale;
    if (presentation.titleBarSurfaceHeight == 0) {
        return TitleBarPart::Outside;
    }
    const int bufferX = SurfaceToBuffer(pointer.x) - presentation.placement.left;
    const int bufferY = static_cast<int>(pointer.y * presentation.titleBarBufferHeight /
                                         presentation.titleBarSurfaceHeight) -
                        BarTop();
    // Rows above the bar's own belong to it too.
    return TitleBarPartAt(bar.picture.width, bufferX < 0 ? -1 : bufferX / scale,
                          std::max(bufferY, 0) / scale);
}

// The window's geometry is the picture and the bar above it, so that the
// compositor places, moves and measures the two as one window.
void SetWindowGeometry() {
    const int barHeight = presentation.titleBarSurfaceHeight;
    xdg_surface_set_window_geometry(client.shell.xdgSurface, 0, -barHeight,
                                    presentation.surfaceWidth,
                                    presentation.surfaceHeight + barHeight);
    presentation.commitWanted = true;
}

}  // namespace

void UpdateTitleBar() {
    bar.stale = true;
}

void PresentTitleBar() {
    if (!bar.stale) {
        return;
    }
    if (client.shell.ownTitleBar) {
        SetWindowGeometry();
    }
    if (presentation.titleBarSurfaceHeight == 0 || !CreateBarSurface()) {
        Unmap();
        bar.stale = false;
        return;
    }
    Buffer* target = FreeBarBuffer();
    if (target == nullptr) {
        return;  // drawn once the compositor gives one back
    }
    DrawBar(*target);
    wl_surface_attach(bar.surface, target->buffer, 0, 0);
    wl_surface_set_buffer_scale(bar.surface, presentation.bufferScale);
    if (bar.viewport != nullptr) {
        const bool mapped = presentation.preferredScale120 > 0;
        wp_viewport_set_destination(bar.viewport, mapped ? presentation.surfaceWidth : -1,
                                    mapped ? presentation.titleBarSurfaceHeight : -1);
    }
    wl_surface_damage_buffer(bar.surface, 0, 0, target->width, target->height);
    wl_subsurface_set_position(bar.subsurface, 0, -presentation.titleBarSurfaceHeight);
    // A subsurface's state waits for the window's own commit.
    wl_surface_commit(bar.surface);
    target->busy = true;
    bar.mapped = true;
    bar.stale = false;
    presentation.commitWanted = true;
}

void TitleBarButton(uint32_t serial, uint32_t button, bool pressed) {
    const TitleBarPart part = PartUnderPointer();
    if (button == BTN_LEFT && pressed) {
        bar.pressed = part;
        if (part == TitleBarPart::Title) {
            xdg_toplevel_move(client.shell.toplevel, client.seat, serial);
        }
    } else if (button == BTN_LEFT) {
        // A press that leaves the button before its release closes nothing.
        if (bar.pressed == TitleBarPart::Close && part == TitleBarPart::Close) {
            QueueCloseRequest(*client.window);
        }
        bar.pressed = TitleBarPart::Outside;
    } else if (button == BTN_RIGHT && pressed && part != TitleBarPart::Outside) {
        // At the pointer, in the picture's surface coordinates.
        xdg_toplevel_show_window_menu(
            client.shell.toplevel, client.seat, serial, static_cast<int32_t>(client.pointer.x),
            static_cast<int32_t>(client.pointer.y) - presentation.titleBarSurfaceHeight);
    }
}

void DestroyTitleBar() {
    for (Buffer& buffer : bar.buffers) {
        DestroyBuffer(buffer);
    }
    if (bar.viewport != nullptr) {
        wp_viewport_destroy(bar.viewport);
    }
    if (bar.subsurface != nullptr) {
        wl_subsurface_destroy(bar.subsurface);
    }
    if (bar.surface != nullptr) {
        wl_surface_destroy(bar.surface);
    }
    bar = TitleBar();
}

}  // namespace wayland
