// The pointer on Wayland: where it is over the picture, its buttons and
// wheel, and the arrow it shows, from the cursor theme; over the title bar
// of our own, what it does there.
#include <linux/input-event-codes.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "wayland_client.h"

namespace wayland {

namespace {

constexpr int DEFAULT_CURSOR_SIZE = 24;
// One notch of a wheel moves the vertical axis this far.
constexpr double AXIS_PER_NOTCH = 10.0;

Pointer& pointer = client.pointer;

int CursorSize() {
    const int parsed = std::atoi(EnvironmentValue("XCURSOR_SIZE").c_str());
    return parsed > 0 ? parsed : DEFAULT_CURSOR_SIZE;
}

// The theme's arrow, at the surface's scale; loaded at the pointer's first
// visit, since a window nobody points at needs none.
void ShowArrow() {
    const int scale = std::max(client.presentation.bufferScale,
                               (client.presentation.preferredScale120 + 119) / 120);
    if (pointer.theme == nullptr || pointer.themeScale != scale) {
        if (pointer.theme != nullptr) {
            wl_cursor_theme_destroy(pointer.theme);
        }
        pointer.theme =
            wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), CursorSize() * scale, client.shm);
        pointer.themeScale = scale;
    }
    wl_cursor* arrow = nullptr;
    if (pointer.theme != nullptr) {
        arrow = wl_cursor_theme_get_cursor(pointer.theme, "left_ptr");
        if (arrow == nullptr) {
            arrow = wl_cursor_theme_get_cursor(pointer.theme, "default");
        }
    }
    if (arrow == nullptr || arrow->image_count == 0) {
        return;  // the compositor keeps whichever pointer it showed
    }
    wl_cursor_image* image = arrow->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (pointer.cursorSurface == nullptr) {
        pointer.cursorSurface = wl_compositor_create_surface(client.compositor);
    }
    wl_surface_set_buffer_scale(pointer.cursorSurface, scale);
    wl_surface_attach(pointer.cursorSurface, buffer, 0, 0);
    wl_surface_damage_buffer(pointer.cursorSurface, 0, 0, static_cast<int32_t>(image->width),
                             static_cast<int32_t>(image->height));
    wl_surface_commit(pointer.cursorSurface);
    wl_pointer_set_cursor(pointer.pointer, pointer.enterSerial, pointer.cursorSurface,
                          static_cast<int32_t>(image->hotspot_x) / scale,
                          static_cast<int32_t>(image->hotspot_y) / scale);
}

void HandleEnter(void* /*data*/, wl_pointer* /*pointer*/, uint32_t serial, wl_surface* surface,
                 wl_fixed_t x, wl_fixed_t y) {
    const bool onBar = surface != nullptr && surface == client.titleBar.surface;
    if (surface != client.presentation.surface && !onBar) {
        return;
    }
    pointer.enterSerial = serial;
    // Over the bar the picture reads the mouse as outside.
    pointer.inside = !onBar;
    pointer.overTitleBar = onBar;
    pointer.x = wl_fixed_to_double(x);
    pointer.y = wl_fixed_to_double(y);
    ShowArrow();
    UpdateMouse();
}

void HandleLeave(void* /*data*/, wl_pointer* /*pointer*/, uint32_t /*serial*/,
                 wl_surface* surface) {
    if (surface == client.presentation.surface) {
        pointer.inside = false;
        UpdateMouse();
    } else if (surface != nullptr && surface == client.titleBar.surface) {
        pointer.overTitleBar = false;
        client.titleBar.pressed = TitleBarPart::Outside;
    }
}

void HandleMotion(void* /*data*/, wl_pointer* /*pointer*/, uint32_t /*time*/, wl_fixed_t x,
                  wl_fixed_t y) {
    if (pointer.inside || pointer.overTitleBar) {
        pointer.x = wl_fixed_to_double(x);
        pointer.y = wl_fixed_to_double(y);
        UpdateMouse();
    }
}

int ButtonBit(uint32_t button) {
    switch (button) {
        case BTN_LEFT:
            return LEFT_BUTTON_BIT;
        case BTN_RIGHT:
            return RIGHT_BUTTON_BIT;
        case BTN_MIDDLE:
            return MIDDLE_BUTTON_BIT;
        default:
            return 0;
    }
}

void HandleButton(void* /*data*/, wl_pointer* /*pointer*/, uint32_t serial, uint32_t /*time*/,
                  uint32_t button, uint32_t state) {
    if (pointer.overTitleBar) {
        TitleBarButton(serial, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
        return;
    }
    if (!pointer.inside) {
        return;
    }
    const int bit = ButtonBit(button);
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
        client.inputSerial = serial;
        // A press in the window makes it the active one at once, so that
        // the click that activates it also selects what it lands on; the
        // keyboard's focus may follow a little later.
        client.keyboard.focused = true;
        pointer.buttons |= bit;
        UpdateMouse(bit);
    } else {
        pointer.buttons &= ~bit;
        UpdateMouse();
    }
}

// Up is negative on the axis and a positive count in the report.
void HandleAxis(void* /*data*/, wl_pointer* /*pointer*/, uint32_t /*time*/, uint32_t axis,
                wl_fixed_t value) {
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || !pointer.inside) {
        return;
    }
    pointer.wheelRemainder -= wl_fixed_to_double(value) / AXIS_PER_NOTCH;
    const double notches = std::trunc(pointer.wheelRemainder);
    pointer.wheel += static_cast<int>(notches);
    pointer.wheelRemainder -= notches;
    UpdateMouse();
}

void HandleFrame(void* /*data*/, wl_pointer* /*pointer*/) {}

void HandleAxisSource(void* /*data*/, wl_pointer* /*pointer*/, uint32_t /*source*/) {}

void HandleAxisStop(void* /*data*/, wl_pointer* /*pointer*/, uint32_t /*time*/, uint32_t /*axis*/) {
}

void HandleAxisDiscrete(void* /*data*/, wl_pointer* /*pointer*/, uint32_t /*axis*/,
                        int32_t /*discrete*/) {}

constexpr wl_pointer_listener POINTER_LISTENER = {
    HandleEnter, HandleLeave,      HandleMotion,   HandleButton,       HandleAxis,
    HandleFrame, HandleAxisSource, HandleAxisStop, HandleAxisDiscrete, HandleAxisDiscrete};

}  // namespace

void SetUpPointer() {
    if (pointer.pointer == nullptr) {
        pointer.pointer = wl_seat_get_pointer(client.seat);
        wl_pointer_add_listener(pointer.pointer, &POINTER_LISTENER, nullptr);
    }
}

void ReleasePointer() {
    if (pointer.pointer != nullptr) {
        if (wl_pointer_get_version(pointer.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
            wl_pointer_release(pointer.pointer);
        } else {
            wl_pointer_destroy(pointer.pointer);
        }
    }
    if (pointer.cursorSurface != nullptr) {
        wl_surface_destroy(pointer.cursorSurface);
    }
    if (pointer.theme != nullptr) {
        wl_cursor_theme_destroy(pointer.theme);
    }
    pointer = Pointer();
}

void UpdateMouse(int pressed) {
    const bool active = client.keyboard.focused || client.keyboard.keyboard == nullptr;
    ReportPointer(*client.window, client.presentation.placement, active && pointer.inside,
                  SurfaceToBuffer(pointer.x), SurfaceToBuffer(pointer.y), pointer.wheel,
                  pointer.buttons, pressed);
}

}  // namespace wayland
