// The window as a desktop window: an xdg-shell toplevel of a fixed size,
// its title and app id, full screen, the close request, and its
// decoration: the compositor's where it offers to draw one, else a title
// bar of our own.
#include "wayland_client.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

constexpr const char* APP_ID = "org.kestrum.Kestrum";

Shell& shell = client.shell;

// The fixed size, in surface coordinates, while the window is not full screen.
int fixedWidth = 0;
int fixedHeight = 0;

// A compositor that maximises the window gets full screen instead; one that
// says full screen, or stops saying it, is followed.
void FollowStates(bool fullScreen, bool maximized, int width, int height) {
    Presentation& presentation = client.presentation;
    if (maximized && !fullScreen) {
        xdg_toplevel_unset_maximized(shell.toplevel);
        SetFullScreen(true);
    } else if (fullScreen != shell.fullScreen) {
        shell.fullScreen = fullScreen;
        FixToplevelSize(fixedWidth, fixedHeight);
    }
    shell.fullScreenWidth = fullScreen ? width : 0;
    shell.fullScreenHeight = fullScreen ? height : 0;
    UpdateSurfaceSize();
    presentation.commitWanted = true;
}

void HandleToplevelConfigure(void* /*data*/, xdg_toplevel* /*toplevel*/, int32_t width,
                             int32_t height, wl_array* states) {
    bool fullScreen = false;
    bool maximized = false;
    bool activated = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        fullScreen = fullScreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
        maximized = maximized || state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED;
        activated = activated || state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
    }
    if (activated != shell.activated) {
        shell.activated = activated;
        UpdateTitleBar();
    }
    FollowStates(fullScreen, maximized, width, height);
}

// The close button; the window stays until the program ends.
void HandleToplevelClose(void* /*data*/, xdg_toplevel* /*toplevel*/) {
    QueueCloseRequest(*client.window);
}

void HandleToplevelBounds(void* /*data*/, xdg_toplevel* /*toplevel*/, int32_t /*width*/,
                          int32_t /*height*/) {}

void HandleToplevelCapabilities(void* /*data*/, xdg_toplevel* /*toplevel*/,
                                wl_array* /*capabilities*/) {}

constexpr xdg_toplevel_listener TOPLEVEL_LISTENER = {
    HandleToplevelConfigure, HandleToplevelClose, HandleToplevelBounds, HandleToplevelCapabilities};

void HandleSurfaceConfigure(void* /*data*/, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    shell.configured = true;
}

constexpr xdg_surface_listener SURFACE_LISTENER = {HandleSurfaceConfigure};

// A compositor may answer that the window decorates itself after all.
void HandleDecorationMode(void* /*data*/, zxdg_toplevel_decoration_v1* /*decoration*/,
                          uint32_t mode) {
    shell.ownTitleBar = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
    UpdateSurfaceSize();
}

constexpr zxdg_toplevel_decoration_v1_listener DECORATION_LISTENER = {HandleDecorationMode};

bool CreateXdgToplevel(std::string& error) {
    shell.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.presentation.surface);
    if (!Made(shell.xdgSurface, xdg_surface_interface, error)) {
        return false;
    }
    xdg_surface_add_listener(shell.xdgSurface, &SURFACE_LISTENER, nullptr);
    shell.toplevel = xdg_surface_get_toplevel(shell.xdgSurface);
    if (!Made(shell.toplevel, xdg_toplevel_interface, error)) {
        return false;
    }
    xdg_toplevel_add_listener(shell.toplevel, &TOPLEVEL_LISTENER, nullptr);
    xdg_toplevel_set_title(shell.toplevel, client.window->title.c_str());
    xdg_toplevel_set_app_id(shell.toplevel, APP_ID);
    shell.ownTitleBar = client.decorationManager == nullptr;
    UpdateSurfaceSize();
    if (client.decorationManager != nullptr) {
        shell.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(
            client.decorationManager, shell.toplevel);
        if (!Made(shell.decoration, zxdg_toplevel_decoration_v1_interface, error)) {
            return false;
        }
        zxdg_toplevel_decoration_v1_add_listener(shell.decoration, &DECORATION_LISTENER, nullptr);
        zxdg_toplevel_decoration_v1_set_mode(shell.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(client.presentation.surface);
    return true;
}

}  // namespace

bool CreateToplevel(std::string& error) {
    if (client.wmBase == nullptr) {
        error = "the Wayland compositor offers no desktop windows (xdg_wm_base)";
        return false;
    }
    return CreateXdgToplevel(error);
}

// Equal bounds declare the size fixed, so that a tiling compositor floats
// the window rather than stretching it. They are lifted during full screen,
// which some compositors refuse a window whose size is fixed.
void FixToplevelSize(int width, int height) {
    fixedWidth = width;
    fixedHeight = height;
    const int boundWidth = shell.fullScreen ? 0 : width;  // 0: no bound
    const int boundHeight = shell.fullScreen ? 0 : height;
    if (shell.toplevel != nullptr) {
        xdg_toplevel_set_min_size(shell.toplevel, boundWidth, boundHeight);
        xdg_toplevel_set_max_size(shell.toplevel, boundWidth, boundHeight);
    }
}

void SetFullScreen(bool fullScreen) {
    if (fullScreen == shell.fullScreen) {
        return;
    }
    shell.fullScreen = fullScreen;
    FixToplevelSize(fixedWidth, fixedHeight);
    // The bounds are the surface's state, in force once committed, and a
    // compositor may check the request against them.
    if (fullScreen) {
        wl_surface_commit(client.presentation.surface);
        xdg_toplevel_set_fullscreen(shell.toplevel, nullptr);
    } else {
        xdg_toplevel_unset_fullscreen(shell.toplevel);
    }
}

void DestroyToplevel() {
    DestroyTitleBar();
    if (shell.decoration != nullptr) {
        zxdg_toplevel_decoration_v1_destroy(shell.decoration);
    }
    if (shell.toplevel != nullptr) {
        xdg_toplevel_destroy(shell.toplevel);
    }
    if (shell.xdgSurface != nullptr) {
        xdg_surface_destroy(shell.xdgSurface);
    }
    shell = Shell();
}

}  // namespace wayland
