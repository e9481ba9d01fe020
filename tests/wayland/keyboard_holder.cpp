// Another client that holds the keyboard: a small surface on the top layer
// of the desktop that takes the keyboard focus for itself for as long as it
// is there, as a launcher or an on-screen prompt does. Clicks elsewhere
// still reach the windows they land on. It writes "holding" once its
// surface is shown and runs until killed.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

constexpr int SIZE = 64;
constexpr uint32_t EXCLUSIVE_KEYBOARD = 1;

struct Holder {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    bool shown = false;
};

void HandleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                  uint32_t /*version*/) {
    auto* holder = static_cast<Holder*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        holder->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        holder->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        holder->shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    }
}

void HandleGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener REGISTRY_LISTENER = {HandleGlobal, HandleGlobalRemoved};

// A grey square, in a buffer of shared memory.
wl_buffer* MakeBuffer(wl_shm* shm) {
    const int stride = SIZE * 4;
    const int bytes = stride * SIZE;
    const int fd = memfd_create("keyboard-holder", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0) {
        return nullptr;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
        std::memset(pixels, 0x80, bytes);
        munmap(pixels, bytes);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, SIZE, SIZE, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void HandleConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t /*width*/,
                     uint32_t /*height*/) {
    auto* holder = static_cast<Holder*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (holder->buffer == nullptr) {
        holder->buffer = MakeBuffer(holder->shm);
    }
    wl_surface_attach(holder->surface, holder->buffer, 0, 0);
    wl_surface_damage(holder->surface, 0, 0, SIZE, SIZE);
    wl_surface_commit(holder->surface);
    holder->shown = true;
}

void HandleClosed(void* /*data*/, zwlr_layer_surface_v1* /*layer*/) {}

const zwlr_layer_surface_v1_listener LAYER_LISTENER = {HandleConfigure, HandleClosed};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "keyboard_holder: no compositor\n");
        return 1;
    }
    Holder holder;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, &holder);
    wl_display_roundtrip(display);
    if (holder.compositor == nullptr || holder.shm == nullptr || holder.shell == nullptr) {
        std::fprintf(stderr, "keyboard_holder: the compositor offers no layer shell\n");
        return 1;
    }
    holder.surface = wl_compositor_create_surface(holder.compositor);
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        holder.shell, holder.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "keyboard-holder");
    zwlr_layer_surface_v1_add_listener(layer, &LAYER_LISTENER, &holder);
    zwlr_layer_surface_v1_set_size(layer, SIZE, SIZE);
    zwlr_layer_surface_v1_set_anchor(
        layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, EXCLUSIVE_KEYBOARD);
    wl_surface_commit(holder.surface);
    while (!holder.shown && wl_display_dispatch(display) >= 0) {
    }
    wl_display_roundtrip(display);
    std::printf("holding\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
