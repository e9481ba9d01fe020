// The floor a native Wayland client reaches, measured beside the program:
// an xdg-shell window with one shared-memory buffer of the panel's gray,
// the compositor's keymap compiled with xkbcommon as any client that takes
// keys must, and a loop that wakes every 10 ms as the program's does.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
// The same gray as the plain pixels of FirstFramePixel. The buffer's format is XRGB8888, which
// ignores the top byte, so the FF there has no effect on screen.
constexpr uint32_t PANEL_GRAY = 0xFFB4B9A7;
constexpr int PASS_MS = 10;

// These stay null until HandleGlobal or HandleCapabilities fills them. main cannot go on without
// the first three; the seat and the keyboard may stay null, and the key handlers then never run.
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* wmBase = nullptr;
wl_seat* seat = nullptr;
wl_keyboard* keyboard = nullptr;
xkb_context* context = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* state = nullptr;
bool configured = false;

// Replaces the keymap and its state with those the compositor sends. The descriptor belongs to
// this handler and is closed whatever the format, as a mapping outlives it. If the text cannot be
// mapped, the earlier keymap stays in use.
void HandleKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED) {
        return;
    }
    // Both are null at the first keymap, which the unref calls accept.
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    // The size counts the text's closing NUL, which the parser must not be given, hence the minus
    // one.
    keymap = xkb_keymap_new_from_buffer(context, static_cast<const char*>(text), size - 1,
                                        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // A keymap that does not compile leaves the state null, and HandleKey and HandleModifiers then
    // do nothing.
    state = keymap != nullptr ? xkb_state_new(keymap) : nullptr;
    munmap(text, size);
}

void HandleEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void HandleLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

void HandleKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t) {
    if (state != nullptr) {
        // Wayland sends evdev key codes and XKB counts from 8 above them: the A key, evdev 30, is
        // looked up as 38. The symbol is dropped, as only the work of the lookup matters here.
        xkb_state_key_get_one_sym(state, key + 8);
    }
}

void HandleModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                     uint32_t locked, uint32_t group) {
    if (state != nullptr) {
        // The compositor sends the layout as one effective group, so it goes in as the locked
        // layout, with the depressed and latched ones at 0.
        xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
    }
}

void HandleRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

// The library keeps the pointer to a listener, not a copy, so the tables have static storage.
// Their entries must follow the order of the protocol's events.
constexpr wl_keyboard_listener KEYBOARD_LISTENER = {HandleKeymap, HandleEnter,     HandleLeave,
                                                    HandleKey,    HandleModifiers, HandleRepeat};

void HandleCapabilities(void*, wl_seat*, uint32_t capabilities) {
    // Capabilities can be announced more than once; the null check keeps a second keyboard from
    // being made.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &KEYBOARD_LISTENER, nullptr);
    }
}

void HandleSeatName(void*, wl_seat*, const char*) {}

constexpr wl_seat_listener SEAT_LISTENER = {HandleCapabilities, HandleSeatName};

void HandlePing(void*, xdg_wm_base* base, uint32_t serial) {
    // A compositor may take a client that leaves pings unanswered for hung.
    xdg_wm_base_pong(base, serial);
}

constexpr xdg_wm_base_listener WM_BASE_LISTENER = {HandlePing};

// Runs once for each global, inside main's roundtrip. Everything is bound at version 1, so events
// added in later versions do not arrive, and their handlers only fill the tables.
void HandleGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase, &WM_BASE_LISTENER, nullptr);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(seat, &SEAT_LISTENER, nullptr);
    }
}

void HandleGlobalRemoved(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener REGISTRY_LISTENER = {HandleGlobal, HandleGlobalRemoved};

void HandleSurfaceConfigure(void*, xdg_surface* surface, uint32_t serial) {
    // The configure must be acknowledged before the commit that carries the first buffer; the flag
    // then lets main go on to that commit.
    xdg_surface_ack_configure(surface, serial);
    configured = true;
}

constexpr xdg_surface_listener SURFACE_LISTENER = {HandleSurfaceConfigure};

void HandleToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void HandleToplevelClose(void*, xdg_toplevel*) {}

void HandleToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void HandleToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

constexpr xdg_toplevel_listener TOPLEVEL_LISTENER = {
    HandleToplevelConfigure, HandleToplevelClose, HandleToplevelBounds, HandleToplevelCapabilities};

// Makes one buffer of 1280 bytes a row and 240 rows, 307200 bytes in all, in memory shared with
// the compositor. It is filled once and never drawn to again.
wl_buffer* GrayBuffer() {
    const int stride = WIDTH * 4;
    const size_t bytes = static_cast<size_t>(stride) * HEIGHT;
    const int file = memfd_create("floor", MFD_CLOEXEC);
    // A new memfd is empty, and writing to a mapping beyond the file's end would raise SIGBUS, so
    // it gets its length first.
    if (file < 0 || ftruncate(file, static_cast<off_t>(bytes)) != 0) {
        return nullptr;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (pixels == MAP_FAILED) {
        return nullptr;
    }
    std::fill_n(static_cast<uint32_t*>(pixels), WIDTH * HEIGHT, PANEL_GRAY);
    wl_shm_pool* pool = wl_shm_create_pool(shm, file, static_cast<int32_t>(bytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, WIDTH, HEIGHT, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the request took its own duplicate of the
    // descriptor, so both can go at once.
    wl_shm_pool_destroy(pool);
    close(file);
    return buffer;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return 1;
    }
    // Made before any event is dispatched, because HandleKeymap compiles with it.
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    wl_registry_add_listener(wl_display_get_registry(display), &REGISTRY_LISTENER, nullptr);
    // Returns once the compositor has announced its globals, so the check below sees every pointer
    // that HandleGlobal could set.
    wl_display_roundtrip(display);
    if (compositor == nullptr || shm == nullptr || wmBase == nullptr) {
        return 1;
    }
    wl_surface* surface = wl_compositor_create_surface(compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(shellSurface, &SURFACE_LISTENER, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &TOPLEVEL_LISTENER, nullptr);
    xdg_toplevel_set_title(toplevel, "floor");
    // Equal least and greatest sizes ask for a fixed window, which suits a buffer that is never
    // remade.
    xdg_toplevel_set_min_size(toplevel, WIDTH, HEIGHT);
    xdg_toplevel_set_max_size(toplevel, WIDTH, HEIGHT);
    // This first commit must carry no buffer: it asks for the configure event, and xdg-shell makes
    // attaching a buffer before that an error.
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) >= 0) {
    }
    wl_surface_attach(surface, GrayBuffer(), 0, 0);
    wl_surface_damage(surface, 0, 0, WIDTH, HEIGHT);
    wl_surface_commit(surface);
    for (;;) {
        // Handlers run here, on events read in the pass before, and the requests they made are
        // sent before the wait.
        if (wl_display_dispatch_pending(display) < 0 || wl_display_flush(display) < 0) {
            return 1;
        }
        // Nonzero means that events are still queued; they must be dispatched before the socket
        // may be read.
        if (wl_display_prepare_read(display) != 0) {
            continue;
        }
        pollfd readable = {wl_display_get_fd(display), POLLIN, 0};
        // Waits at most 10 ms, so an idle client wakes about 100 times a second. Each successful
        // prepare must be ended by a read or a cancel, which is why the timeout branch cancels.
        if (poll(&readable, 1, PASS_MS) > 0) {
            if (wl_display_read_events(display) < 0) {
                return 1;
            }
        } else {
            wl_display_cancel_read(display);
        }
    }
}
