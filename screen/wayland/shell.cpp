// The window as a desktop window: an xdg-shell toplevel of a fixed size,
// its title and app id, full screen, the close request, and its
// decoration: the compositor's where it offers to draw one, else
// libdecor's, which is loaded only then.
#include <dlfcn.h>
#include <libdecor.h>

#include "wayland_client.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

// The few calls of libdecor the window makes, looked up when it is loaded.
struct LibdecorFunctions {
    decltype(&libdecor_new) newContext;
    decltype(&libdecor_unref) unrefContext;
    decltype(&libdecor_decorate) decorate;
    decltype(&libdecor_frame_unref) unrefFrame;
    decltype(&libdecor_frame_set_title) setTitle;
    decltype(&libdecor_frame_set_app_id) setAppId;
    decltype(&libdecor_frame_set_capabilities) setCapabilities;
    decltype(&libdecor_frame_unset_capabilities) unsetCapabilities;
    decltype(&libdecor_frame_set_min_content_size) setMinContentSize;
    decltype(&libdecor_frame_set_max_content_size) setMaxContentSize;
    decltype(&libdecor_frame_set_fullscreen) setFullScreen;
    decltype(&libdecor_frame_unset_fullscreen) unsetFullScreen;
    decltype(&libdecor_frame_unset_maximized) unsetMaximized;
    decltype(&libdecor_frame_map) map;
    decltype(&libdecor_frame_commit) commit;
    decltype(&libdecor_state_new) newState;
    decltype(&libdecor_state_free) freeState;
    decltype(&libdecor_configuration_get_window_state) windowState;
    decltype(&libdecor_configuration_get_content_size) contentSize;
};

namespace {

constexpr const char* APP_ID = "org.kestrum.Kestrum";
constexpr const char* LIBDECOR_LIBRARY = "libdecor-0.so.0";

Shell& shell = client.shell;

// The fixed size, in surface coordinates, while the window is not full screen.
int fixedWidth = 0;
int fixedHeight = 0;

// A compositor that maximises the window gets full screen instead; one that
// says full screen, or stops saying it, is followed.
void FollowStates(bool fullScreen, bool maximized, int width, int height) {
    Presentation& presentation = client.presentation;
    if (maximized && !fullScreen) {
        if (shell.frame != nullptr) {
            shell.decor->unsetMaximized(shell.frame);
        } else {
            xdg_toplevel_unset_maximized(shell.toplevel);
        }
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
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        fullScreen = fullScreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
        maximized = maximized || state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED;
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

void HandleDecorationMode(void* /*data*/, zxdg_toplevel_decoration_v1* /*decoration*/,
                          uint32_t /*mode*/) {}

constexpr zxdg_toplevel_decoration_v1_listener DECORATION_LISTENER = {HandleDecorationMode};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const LibdecorFunctions* LoadLibdecor() {
    static LibdecorFunctions functions;
    static bool tried = false;
    static bool found = false;
    if (tried) {
        return found ? &functions : nullptr;
    }
    tried = true;
    void* library = dlopen(LIBDECOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    LibdecorFunctions& f = functions;
    found = Find(library, "libdecor_new", f.newContext) &&
            Find(library, "libdecor_unref", f.unrefContext) &&
            Find(library, "libdecor_decorate", f.decorate) &&
            Find(library, "libdecor_frame_unref", f.unrefFrame) &&
            Find(library, "libdecor_frame_set_title", f.setTitle) &&
            Find(library, "libdecor_frame_set_app_id", f.setAppId) &&
            Find(library, "libdecor_frame_set_capabilities", f.setCapabilities) &&
            Find(library, "libdecor_frame_unset_capabilities", f.unsetCapabilities) &&
            Find(library, "libdecor_frame_set_min_content_size", f.setMinContentSize) &&
            Find(library, "libdecor_frame_set_max_content_size", f.setMaxContentSize) &&
            Find(library, "libdecor_frame_set_fullscreen", f.setFullScreen) &&
            Find(library, "libdecor_frame_unset_fullscreen", f.unsetFullScreen) &&
            Find(library, "libdecor_frame_unset_maximized", f.unsetMaximized) &&
            Find(library, "libdecor_frame_map", f.map) &&
            Find(library, "libdecor_frame_commit", f.commit) &&
            Find(library, "libdecor_state_new", f.newState) &&
            Find(library, "libdecor_state_free", f.freeState) &&
            Find(library, "libdecor_configuration_get_window_state", f.windowState) &&
            Find(library, "libdecor_configuration_get_content_size", f.contentSize);
    if (!found) {
        dlclose(library);
    }
    return found ? &functions : nullptr;
}

// libdecor's plugin says what went wrong itself; the window carries on
// without a decoration.
void HandleLibdecorError(libdecor* /*context*/, libdecor_error /*error*/, const char* /*message*/) {
}

libdecor_interface libdecorListener = [] {
    libdecor_interface listener = {};
    listener.error = HandleLibdecorError;
    return listener;
}();

void HandleFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                          void* /*data*/) {
    const LibdecorFunctions& f = *shell.decor;
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    f.windowState(configuration, &state);
    int width = 0;
    int height = 0;
    if (!f.contentSize(configuration, frame, &width, &height)) {
        width = 0;
        height = 0;
    }
    FollowStates((state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0,
                 (state & LIBDECOR_WINDOW_STATE_MAXIMIZED) != 0, width, height);
    libdecor_state* committed =
        f.newState(client.presentation.surfaceWidth, client.presentation.surfaceHeight);
    f.commit(frame, committed, configuration);
    f.freeState(committed);
    shell.configured = true;
}

void HandleFrameClose(libdecor_frame* /*frame*/, void* /*data*/) {
    QueueCloseRequest(*client.window);
}

// The decoration changed and asks for the surface to be committed with it.
void HandleFrameCommit(libdecor_frame* /*frame*/, void* /*data*/) {
    wl_surface_commit(client.presentation.surface);
}

libdecor_frame_interface frameListener = [] {
    libdecor_frame_interface listener = {};
    listener.configure = HandleFrameConfigure;
    listener.close = HandleFrameClose;
    listener.commit = HandleFrameCommit;
    return listener;
}();

bool DecorateWithLibdecor() {
    shell.decor = LoadLibdecor();
    if (shell.decor == nullptr) {
        return false;
    }
    const LibdecorFunctions& f = *shell.decor;
    shell.decorContext = f.newContext(client.display, &libdecorListener);
    if (shell.decorContext == nullptr) {
        return false;
    }
    shell.frame =
        f.decorate(shell.decorContext, client.presentation.surface, &frameListener, nullptr);
    if (shell.frame == nullptr) {
        f.unrefContext(shell.decorContext);
        shell.decorContext = nullptr;
        return false;
    }
    f.setTitle(shell.frame, client.window->title.c_str());
    f.setAppId(shell.frame, APP_ID);
    FixToplevelSize(client.presentation.surfaceWidth, client.presentation.surfaceHeight);
    f.map(shell.frame);
    return true;
}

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
    FixToplevelSize(client.presentation.surfaceWidth, client.presentation.surfaceHeight);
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

// A window without a decoration of either kind still shows and takes keys:
// where libdecor cannot be loaded or cannot decorate the surface, the
// toplevel goes without one.
bool CreateToplevel(std::string& error) {
    if (client.wmBase == nullptr) {
        error = "the Wayland compositor offers no desktop windows (xdg_wm_base)";
        return false;
    }
    if (client.decorationManager == nullptr && DecorateWithLibdecor()) {
        return true;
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
    if (shell.frame != nullptr) {
        // libdecor fixes the size of a window that cannot be resized, and
        // then draws no resize handles and no maximise button.
        if (shell.fullScreen) {
            shell.decor->setCapabilities(shell.frame, LIBDECOR_ACTION_RESIZE);
        } else {
            shell.decor->unsetCapabilities(shell.frame, LIBDECOR_ACTION_RESIZE);
        }
        shell.decor->setMinContentSize(shell.frame, boundWidth, boundHeight);
        shell.decor->setMaxContentSize(shell.frame, boundWidth, boundHeight);
    } else if (shell.toplevel != nullptr) {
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
    // compositor may check the request against them; libdecor applies its
    // own as it takes the request.
    if (fullScreen && shell.frame == nullptr) {
        wl_surface_commit(client.presentation.surface);
    }
    if (shell.frame != nullptr) {
        if (fullScreen) {
            shell.decor->setFullScreen(shell.frame, nullptr);
        } else {
            shell.decor->unsetFullScreen(shell.frame);
        }
    } else if (fullScreen) {
        xdg_toplevel_set_fullscreen(shell.toplevel, nullptr);
    } else {
        xdg_toplevel_unset_fullscreen(shell.toplevel);
    }
}

void DestroyToplevel() {
    if (shell.frame != nullptr) {
        shell.decor->unrefFrame(shell.frame);
        shell.decor->unrefContext(shell.decorContext);
    }
    if (shell.decoration != nullptr) {
        zxdg_toplevel_decoration_v1_destroy(shell.decoration);
    }
    if (shell.toplevel != nullptr) {
        xdg_toplevel_destroy(shell.toplevel);
    }
    if (shell.xdgSurface != nullptr) {
        xdg_surface_destroy(shell.xdgSurface);
    }
    const LibdecorFunctions* loaded = shell.decor;
    shell = Shell();
    shell.decor = loaded;
}

}  // namespace wayland
