// The window on SDL2. Video and events stay on the program's thread: the
// runtime calls that sleep or poll handle the window's messages, so nothing
// here runs between those calls.
#include <SDL.h>
// Only the Wayland part of the window's system information is read; the X11
// part would bring in Xlib, whose `Window` and macros clash with ours. The
// structure keeps its size without it.
#undef SDL_VIDEO_DRIVER_X11
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/icon.h"
#include "backend.h"
#include "key_table.h"
#include "placement.h"

namespace {

// SDL's names for the keys of the key table that are not letters (SDL
// names the letters by their characters, as keysyms do).
struct KeyName {
    SDL_Keycode key;
    uint32_t keysym;
};

constexpr KeyName KEY_NAMES[] = {
    {SDLK_RETURN, XKB_KEY_Return},
    {SDLK_KP_ENTER, XKB_KEY_KP_Enter},
    {SDLK_BACKSPACE, XKB_KEY_BackSpace},
    {SDLK_TAB, XKB_KEY_Tab},
    {SDLK_ESCAPE, XKB_KEY_Escape},
    {SDLK_HOME, XKB_KEY_Home},
    {SDLK_UP, XKB_KEY_Up},
    {SDLK_PAGEUP, XKB_KEY_Prior},
    {SDLK_LEFT, XKB_KEY_Left},
    {SDLK_RIGHT, XKB_KEY_Right},
    {SDLK_END, XKB_KEY_End},
    {SDLK_DOWN, XKB_KEY_Down},
    {SDLK_PAGEDOWN, XKB_KEY_Next},
    {SDLK_INSERT, XKB_KEY_Insert},
    {SDLK_DELETE, XKB_KEY_Delete},
    {SDLK_KP_7, XKB_KEY_KP_Home},
    {SDLK_KP_8, XKB_KEY_KP_Up},
    {SDLK_KP_9, XKB_KEY_KP_Prior},
    {SDLK_KP_4, XKB_KEY_KP_Left},
    {SDLK_KP_6, XKB_KEY_KP_Right},
    {SDLK_KP_1, XKB_KEY_KP_End},
    {SDLK_KP_2, XKB_KEY_KP_Down},
    {SDLK_KP_3, XKB_KEY_KP_Next},
    {SDLK_KP_0, XKB_KEY_KP_Insert},
    {SDLK_KP_PERIOD, XKB_KEY_KP_Delete},
    {SDLK_F1, XKB_KEY_F1},
    {SDLK_F2, XKB_KEY_F2},
    {SDLK_F3, XKB_KEY_F3},
    {SDLK_F4, XKB_KEY_F4},
    {SDLK_F5, XKB_KEY_F5},
    {SDLK_F6, XKB_KEY_F6},
    {SDLK_F7, XKB_KEY_F7},
    {SDLK_F8, XKB_KEY_F8},
    {SDLK_F9, XKB_KEY_F9},
    {SDLK_F10, XKB_KEY_F10},
    {SDLK_F11, XKB_KEY_F11},
    {SDLK_F12, XKB_KEY_F12},
};

uint32_t KeysymOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uint32_t>(key);
    }
    for (const KeyName& name : KEY_NAMES) {
        if (name.key == key) {
            return name.keysym;
        }
    }
    return XKB_KEY_NoSymbol;
}

constexpr const char* APP_ID = "org.kestrum.Kestrum";

constexpr int TONE_SAMPLE_RATE = 44100;
constexpr double TONE_AMPLITUDE = 0.25 * 32767;
constexpr double TWO_PI = 6.283185307179586;

// SDL's Wayland driver gives a window surface only through an OpenGL
// renderer, whose context, where there is no graphics processor, runs a
// software rasteriser with a thread a core and some 50 MB more memory. The
// picture goes instead into shared-memory buffers attached to the window's
// own surface. (SDL still starts EGL for every Wayland window.)
struct WaylandBuffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;  // 0x00RRGGBB, as the framebuffer
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;  // the compositor reads it until it releases it
};

struct WaylandPicture {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;  // SDL's; only its buffer and buffer scale are set here
    // A queue of our own, so that SDL's dispatching never runs the listeners
    // below nor ours SDL's.
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    std::vector<wl_output*> outputs;
    int outputScale = 1;  // the largest of the outputs' scales
    WaylandBuffer buffers[2];
};

struct Backend {
    SDL_Window* window = nullptr;
    std::unique_ptr<WaylandPicture> wayland;  // set while SDL runs on Wayland
    SDL_Cursor* arrow = nullptr;
    bool fullScreen = false;
    bool surfaceStale = true;         // exposed, resized or never drawn
    std::vector<uint32_t> presented;  // the picture the surface shows
    Placement placement;
    // The window's size in window coordinates, outside full screen, and the
    // surface pixels to one window coordinate: more than 1 where the
    // compositor scales windows up and we draw at the output's density.
    int windowWidth = 0;
    int windowHeight = 0;
    int pixelsPerPoint = 1;
    bool focused = false;
    bool pointerInside = false;
    bool pointerKnown = false;
    int pointerX = 0;  // window coordinates
    int pointerY = 0;
    int wheel = 0;
    int buttons = 0;
    Uint64 lastFetch = 0;  // when the window system was last asked for events, in ms
};

Backend backend;

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The drivers that show a window someone can see. SDL would fall back to an
// off-screen one where none of them can open, leaving a program that can be
// neither seen nor quit. Wayland is tried only where it could connect: its
// library complains on standard error when it has no runtime directory.
std::string VisibleVideoDrivers() {
    const bool waylandReachable = !EnvironmentValue("WAYLAND_DISPLAY").empty() ||
                                  !EnvironmentValue("XDG_RUNTIME_DIR").empty();
    return waylandReachable ? "x11,wayland,KMSDRM" : "x11,KMSDRM";
}

// SDL's own error names only the drivers it tried; the X11 backend has said
// already why no X display opened.
std::string DescribeMissingDisplay() {
    const std::string chosen = EnvironmentValue("SDL_VIDEODRIVER");
    if (!chosen.empty()) {
        return "no display opens through SDL_VIDEODRIVER=\"" + chosen + "\"";
    }
    const std::string wayland = EnvironmentValue("WAYLAND_DISPLAY");
    return wayland.empty() ? "no Wayland compositor to connect to"
                           : "cannot connect to Wayland display \"" + wayland + "\"";
}

void SetIcon(SDL_Window* window) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, ICON_SIZE, ICON_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;
    }
    for (int y = 0; y < ICON_SIZE; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < ICON_SIZE; ++x) {
            row[x] = ICON_PALETTE[ICON_INDICES[y * ICON_SIZE + x]];
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

void HandleOutputGeometry(void* /*data*/, wl_output* /*output*/, int32_t /*x*/, int32_t /*y*/,
                          int32_t /*physicalWidth*/, int32_t /*physicalHeight*/,
                          int32_t /*subpixel*/, const char* /*make*/, const char* /*model*/,
                          int32_t /*transform*/) {}

void HandleOutputMode(void* /*data*/, wl_output* /*output*/, uint32_t /*flags*/, int32_t /*width*/,
                      int32_t /*height*/, int32_t /*refresh*/) {}

void HandleOutputDone(void* /*data*/, wl_output* /*output*/) {}

void HandleOutputScale(void* data, wl_output* /*output*/, int32_t factor) {
    auto* wayland = static_cast<WaylandPicture*>(data);
    wayland->outputScale = std::max(wayland->outputScale, static_cast<int>(factor));
}

void HandleOutputText(void* /*data*/, wl_output* /*output*/, const char* /*text*/) {}

constexpr wl_output_listener OUTPUT_LISTENER = {HandleOutputGeometry, HandleOutputMode,
                                                HandleOutputDone,     HandleOutputScale,
                                                HandleOutputText,     HandleOutputText};

void HandleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                  uint32_t version) {
    auto* wayland = static_cast<WaylandPicture*>(data);
    if (std::string(interface) == wl_shm_interface.name && wayland->shm == nullptr) {
        wayland->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::string(interface) == wl_output_interface.name && version >= 2) {
        wayland->outputs.push_back(
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2)));
        wl_output_add_listener(wayland->outputs.back(), &OUTPUT_LISTENER, wayland);
    }
}

void HandleGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

constexpr wl_registry_listener REGISTRY_LISTENER = {HandleGlobal, HandleGlobalRemoved};

void HandleBufferRelease(void* data, wl_buffer* /*buffer*/) {
    static_cast<WaylandBuffer*>(data)->busy = false;
}

constexpr wl_buffer_listener BUFFER_LISTENER = {HandleBufferRelease};

void DestroyWaylandBuffer(WaylandBuffer& buffer) {
    if (buffer.buffer != nullptr) {
        wl_buffer_destroy(buffer.buffer);
        munmap(buffer.pixels, buffer.bytes);
    }
    buffer = WaylandBuffer();
}

bool CreateWaylandBuffer(wl_shm* shm, WaylandBuffer& buffer, int width, int height) {
    DestroyWaylandBuffer(buffer);
    const int stride = width * static_cast<int>(sizeof(uint32_t));
    const size_t bytes = static_cast<size_t>(stride) * height;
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
    wl_shm_pool* pool = wl_shm_create_pool(shm, file, static_cast<int32_t>(bytes));
    buffer.buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);  // the buffer keeps what it needs of it
    close(file);
    buffer.pixels = static_cast<uint32_t*>(pixels);
    buffer.bytes = bytes;
    buffer.width = width;
    buffer.height = height;
    wl_buffer_add_listener(buffer.buffer, &BUFFER_LISTENER, &buffer);
    return true;
}

// Black around the picture, each picture pixel a square of `placement.scale`.
void DrawPlacedPicture(const Raster& framebuffer, const Placement& placement,
                       WaylandBuffer& buffer) {
    std::fill(buffer.pixels, buffer.pixels + static_cast<size_t>(buffer.width) * buffer.height, 0u);
    const int scale = placement.scale;
    for (int y = 0; y < framebuffer.height * scale; ++y) {
        const uint32_t* source =
            &framebuffer.pixels[static_cast<size_t>(y / scale) * framebuffer.width];
        uint32_t* row =
            buffer.pixels + static_cast<size_t>(placement.top + y) * buffer.width + placement.left;
        for (int x = 0; x < framebuffer.width * scale; ++x) {
            row[x] = source[x / scale];
        }
    }
}

enum class Shown { Yes, NotYet, Never };

Shown PresentOnWayland(const Raster& framebuffer) {
    WaylandPicture& wayland = *backend.wayland;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(backend.window, &width, &height);
    width *= backend.pixelsPerPoint;
    height *= backend.pixelsPerPoint;
    wl_display_dispatch_queue_pending(wayland.display, wayland.queue);
    WaylandBuffer* target = nullptr;
    for (WaylandBuffer& buffer : wayland.buffers) {
        if (!buffer.busy && (target == nullptr || buffer.width == width)) {
            target = &buffer;
        }
    }
    if (target == nullptr) {
        // Both held, which is how a compositor waiting for the window's newest
        // configure leaves them when a picture went in after it was sent:
        // sway keeps drawing the buffer before the last until the configure
        // SDL acknowledged is committed, and only then (or after 200 ms)
        // shows a new window at its place, or one resized. A commit without a
        // buffer applies the configure, the compositor gives a buffer back,
        // and the next pass draws into it.
        wl_surface_commit(wayland.surface);
        wl_display_flush(wayland.display);
        return Shown::NotYet;
    }
    if ((target->width != width || target->height != height) &&
        !CreateWaylandBuffer(wayland.shm, *target, width, height)) {
        return Shown::Never;
    }
    backend.placement = PlacePicture(width, height, framebuffer.width, framebuffer.height);
    DrawPlacedPicture(framebuffer, backend.placement, *target);
    wl_surface_set_buffer_scale(wayland.surface, backend.pixelsPerPoint);
    wl_surface_attach(wayland.surface, target->buffer, 0, 0);
    wl_surface_damage(wayland.surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(wayland.surface);
    wl_display_flush(wayland.display);
    target->busy = true;
    return Shown::Yes;
}

Shown PresentOnWindowSurface(const Raster& framebuffer) {
    SDL_Surface* surface = SDL_GetWindowSurface(backend.window);
    if (surface == nullptr) {
        return Shown::Never;
    }
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(framebuffer.pixels.data()), framebuffer.width, framebuffer.height, 32,
        framebuffer.width * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_RGB888);
    if (picture == nullptr) {
        return Shown::NotYet;
    }
    backend.placement = PlacePicture(surface->w, surface->h, framebuffer.width, framebuffer.height);
    SDL_Rect target = {backend.placement.left, backend.placement.top,
                       framebuffer.width * backend.placement.scale,
                       framebuffer.height * backend.placement.scale};
    if (target.w != surface->w || target.h != surface->h) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    // Surfaces scale nearest-neighbour.
    SDL_BlitScaled(picture, nullptr, surface, &target);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(backend.window);
    return Shown::Yes;
}

Shown PresentIfNeeded(Window& window) {
    Raster& framebuffer = window.framebuffer;
    if (!backend.surfaceStale &&
        (!framebuffer.changed || !ChangedAreaDiffers(framebuffer, backend.presented))) {
        framebuffer.changed = false;
        return Shown::Yes;
    }
    const Shown shown = backend.wayland != nullptr ? PresentOnWayland(framebuffer)
                                                   : PresentOnWindowSurface(framebuffer);
    if (shown == Shown::Yes) {
        backend.presented = framebuffer.pixels;
        backend.surfaceStale = false;
        framebuffer.changed = false;
    }
    return shown;
}

// Outside the picture, or while the window is inactive, x, y and the wheel
// are -1 and the buttons 0: a button mask of -1 would read as every button
// held.
void UpdateMouseReport(Window& window, int pressed = 0) {
    int x = 0;
    int y = 0;
    if (!backend.focused || !backend.pointerInside || !backend.pointerKnown ||
        !PicturePoint(backend.placement, window.framebuffer.width, window.framebuffer.height,
                      backend.pointerX * backend.pixelsPerPoint,
                      backend.pointerY * backend.pixelsPerPoint, x, y)) {
        ReportMouse(window, {-1, -1, -1, 0});
        return;
    }
    ReportMouse(window, {x, y, backend.wheel, backend.buttons}, pressed);
}

void SetFullScreen(bool fullScreen) {
    if (SDL_SetWindowFullscreen(backend.window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) ==
        0) {
        backend.fullScreen = fullScreen;
        if (!fullScreen) {
            // Where no window manager resized the window, SDL would go on
            // believing it as large as the screen.
            SDL_SetWindowSize(backend.window, backend.windowWidth, backend.windowHeight);
        }
    }
    backend.surfaceStale = true;
}

int ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

// Text comes apart, as SDL_TEXTINPUT.
void HandleKeyDown(Window& window, const SDL_Keysym& keysym, bool repeat) {
    KeyModifiers modifiers;
    modifiers.shift = (keysym.mod & KMOD_SHIFT) != 0;
    modifiers.control = (keysym.mod & KMOD_CTRL) != 0;
    modifiers.alt = (keysym.mod & KMOD_ALT) != 0;
    modifiers.numLock = (keysym.mod & KMOD_NUM) != 0;
    const KeyTranslation translation = TranslateKey(KeysymOf(keysym.sym), modifiers);
    if (translation.meaning == KeyMeaning::ToggleFullScreen) {
        if (!repeat) {
            SetFullScreen(!backend.fullScreen);
        }
    } else if (translation.meaning == KeyMeaning::KeyString) {
        PushKey(window.keys, translation.keyString);
    }
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            backend.surfaceStale = true;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (!backend.fullScreen) {
                // Restored first, so that leaving full screen returns to the
                // plain window rather than to a maximised one.
                SDL_RestoreWindow(backend.window);
                SetFullScreen(true);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            backend.focused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            backend.focused = false;
            backend.buttons = 0;  // a release elsewhere would never reach us
            break;
        case SDL_WINDOWEVENT_ENTER:
            backend.pointerInside = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            backend.pointerInside = false;
            break;
        default:
            break;
    }
}

void SetPointer(int x, int y) {
    backend.pointerX = x;
    backend.pointerY = y;
    backend.pointerKnown = true;
}

void HandleEvent(Window& window, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:  // the window's close request: it stays open until WindowClose
            QueueCloseRequest(window);
            break;
        case SDL_KEYDOWN:
            HandleKeyDown(window, event.key.keysym, event.key.repeat != 0);
            break;
        case SDL_TEXTINPUT:
            QueueTypedText(window, event.text.text);
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_MOUSEMOTION:
            SetPointer(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A press in the window makes it the active one; SDL reports the
            // focus that comes with it only some 200 ms later, by which time
            // a quick click would have been missed.
            backend.focused = true;
            SetPointer(event.button.x, event.button.y);
            backend.buttons |= ButtonBit(event.button.button);
            UpdateMouseReport(window, ButtonBit(event.button.button));
            break;
        case SDL_MOUSEBUTTONUP:
            SetPointer(event.button.x, event.button.y);
            backend.buttons &= ~ButtonBit(event.button.button);
            break;
        case SDL_MOUSEWHEEL:
            backend.wheel +=
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            break;
        default:
            break;
    }
}

// Handles what is already in SDL's queue without asking the window system for
// more: each fetch from it brings in everything it has waiting.
void HandleQueuedEvents(Window& window) {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        HandleEvent(window, event);
    }
}

// Sleeps until `deadline`, then fetches everything the window system has
// waiting, once. The program looks at keys and the mouse only between passes,
// so waking for each event during the sleep would bring nothing in sooner; it
// would only cost a fetch per wake-up, the larger part of an idle tool's
// processor time. A deadline already passed fetches nothing when the window
// system was asked within the same millisecond, as it is when a key poll
// follows a sleep.
void HandleMessagesUntil(Window& window, Uint64 deadline) {
    PresentIfNeeded(window);
    const Uint64 now = SDL_GetTicks64();
    if (now < deadline) {
        SDL_Delay(static_cast<Uint32>(deadline - now));
    } else if (now == backend.lastFetch) {
        UpdateMouseReport(window);
        return;
    }
    SDL_PumpEvents();
    backend.lastFetch = SDL_GetTicks64();
    HandleQueuedEvents(window);
    PresentIfNeeded(window);  // a window exposed meanwhile shows the picture again
    UpdateMouseReport(window);
}

SDL_AudioDeviceID OpenToneDevice(SDL_AudioSpec& obtained) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    // Opening the default device where the system lists none fails anyway,
    // and the sound library would fill standard error saying so.
    if (SDL_GetNumAudioDevices(0) == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = TONE_SAMPLE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 256;  // a short buffer lets closing the device take little past the tone
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return device;
}

void QueueTone(SDL_AudioDeviceID device, const SDL_AudioSpec& spec, int hertz, int milliseconds) {
    const int sampleCount = static_cast<int>(static_cast<int64_t>(spec.freq) * milliseconds / 1000);
    std::vector<int16_t> samples(static_cast<size_t>(sampleCount));
    const double step = TWO_PI * hertz / spec.freq;
    for (int i = 0; i < sampleCount; ++i) {
        samples[i] = static_cast<int16_t>(std::lround(TONE_AMPLITUDE * std::sin(step * i)));
    }
    SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

bool OpenWaylandPicture(std::string& error) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(backend.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
        error = std::string("no Wayland surface to show the picture on (") + SDL_GetError() + ")";
        return false;
    }
    backend.wayland = std::make_unique<WaylandPicture>();
    WaylandPicture& wayland = *backend.wayland;
    wayland.display = info.info.wl.display;
    wayland.surface = info.info.wl.surface;
    wayland.queue = wl_display_create_queue(wayland.display);
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), wayland.queue);
    wayland.registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    wl_registry_add_listener(wayland.registry, &REGISTRY_LISTENER, &wayland);
    // The first round trip announces the globals, the second the outputs' scales.
    for (int trip = 0; trip < 2; ++trip) {
        if (wl_display_roundtrip_queue(wayland.display, wayland.queue) < 0) {
            error = "the Wayland connection failed";
            return false;
        }
    }
    if (wayland.shm == nullptr) {
        error = "the Wayland compositor offers no shared memory for the picture";
        return false;
    }
    return true;
}

void CloseWaylandPicture() {
    WaylandPicture& wayland = *backend.wayland;
    for (WaylandBuffer& buffer : wayland.buffers) {
        DestroyWaylandBuffer(buffer);
    }
    for (wl_output* output : wayland.outputs) {
        wl_output_destroy(output);
    }
    if (wayland.shm != nullptr) {
        wl_shm_destroy(wayland.shm);
    }
    wl_registry_destroy(wayland.registry);
    wl_display_flush(wayland.display);
    wl_event_queue_destroy(wayland.queue);
    backend.wayland.reset();
}

// The picture times a whole factor: the user's, else on Wayland the output's
// scale, else 1. Under a compositor that scales windows up, the surface has
// that many pixels to the point, so the factor counts screen pixels.
void SizeWindow(const Window& window) {
    const int outputScale = backend.wayland != nullptr ? backend.wayland->outputScale : 1;
    const int factor = window.scale > 0 ? window.scale : outputScale;
    const int width = window.framebuffer.width * factor;
    const int height = window.framebuffer.height * factor;
    backend.pixelsPerPoint =
        width % outputScale == 0 && height % outputScale == 0 ? outputScale : 1;
    backend.windowWidth = width / backend.pixelsPerPoint;
    backend.windowHeight = height / backend.pixelsPerPoint;
    SDL_SetWindowSize(backend.window, backend.windowWidth, backend.windowHeight);
    SDL_SetWindowPosition(backend.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// Equal bounds declare the size fixed, so that a tiling compositor floats the
// window rather than stretching it. SDL sends them to a Wayland compositor
// only once the window is shown, and there before its first picture.
void FixWindowSize() {
    SDL_SetWindowMinimumSize(backend.window, backend.windowWidth, backend.windowHeight);
    SDL_SetWindowMaximumSize(backend.window, backend.windowWidth, backend.windowHeight);
}

// sway answers a window's first picture with the configure that puts it on
// screen, and shows the window once that configure is acknowledged and
// committed. Taking it at once, rather than at the next pass, shows the
// window up to a pass sooner. The round trip runs SDL's listeners, which
// acknowledge it; the buffer committed again still holds the picture.
void TakeConfigureForFirstPicture() {
    WaylandPicture& wayland = *backend.wayland;
    if (wl_display_roundtrip(wayland.display) >= 0) {
        wl_surface_commit(wayland.surface);
        wl_display_flush(wayland.display);
    }
}

// A window that exists but cannot show its picture fails: it could be
// neither seen nor knowingly closed.
bool ShowSizedWindow(Window& window, std::string& error) {
    if (std::string(SDL_GetCurrentVideoDriver()) == "wayland" && !OpenWaylandPicture(error)) {
        return false;
    }
    SizeWindow(window);
    // Nothing is ever dropped on the window; the events would carry strings
    // for the receiver to free.
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    SetIcon(backend.window);
    SDL_ShowWindow(backend.window);
    FixWindowSize();
    backend.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (backend.arrow != nullptr) {
        SDL_SetCursor(backend.arrow);
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_StartTextInput();
    SDL_RaiseWindow(backend.window);
    const Uint32 flags = SDL_GetWindowFlags(backend.window);
    backend.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    backend.pointerInside = (flags & SDL_WINDOW_MOUSE_FOCUS) != 0;
    backend.surfaceStale = true;
    if (PresentIfNeeded(window) == Shown::Never) {
        error = std::string("no picture can be shown in it (") + SDL_GetError() + ")";
        return false;
    }
    if (backend.wayland != nullptr) {
        TakeConfigureForFirstPicture();
    }
    return true;
}

void CloseSdlWindow() {
    if (backend.window != nullptr) {
        if (backend.fullScreen) {
            SDL_SetWindowFullscreen(backend.window, 0);
        }
        SDL_DestroyWindow(backend.window);
    }
    if (backend.wayland != nullptr) {
        CloseWaylandPicture();
    }
    if (backend.arrow != nullptr) {
        SDL_FreeCursor(backend.arrow);
    }
    SDL_Quit();
    backend = Backend();
}

OpenResult Open(Window& window, std::string& error) {
    // Without it SDL loads the whole OpenGL stack for a window it fills in
    // software anyway.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Entries take digits, a point, signs and a few letters, none of which
    // needs a compose sequence, while reading the locale's compose table is a
    // fifth of the start-up under X11. A table the user names is still read.
    // Where there is no X display, the keyboard library of Wayland reads it
    // instead, and complains of an empty one.
    if (!EnvironmentValue("DISPLAY").empty()) {
        setenv("XCOMPOSEFILE", "/dev/null", 0);
    }
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "1");
    // The click that activates the window also selects what it lands on.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A small tool left open must not keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The desktop entry's name, by which a compositor or an X11 dock finds the
    // launcher and its icon.
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", APP_ID, 0);
    setenv("SDL_VIDEO_X11_WMCLASS", APP_ID, 0);
    if (EnvironmentValue("SDL_VIDEODRIVER").empty()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, VisibleVideoDrivers().c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = DescribeMissingDisplay();
        SDL_Quit();
        return OpenResult::NoDisplay;
    }
    backend.window =
        SDL_CreateWindow(window.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         window.framebuffer.width, window.framebuffer.height, SDL_WINDOW_HIDDEN);
    if (backend.window == nullptr || !ShowSizedWindow(window, error)) {
        if (backend.window == nullptr) {
            error = SDL_GetError();
        }
        CloseSdlWindow();
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

void Wait(Window& window, int milliseconds) {
    HandleMessagesUntil(window, SDL_GetTicks64() + std::max(milliseconds, 0));
}

void Beep(Window& window, int hertz, int milliseconds) {
    const Uint64 deadline = SDL_GetTicks64() + std::max(milliseconds, 0);
    SDL_AudioSpec spec = {};
    const SDL_AudioDeviceID device = OpenToneDevice(spec);
    if (device != 0) {
        QueueTone(device, spec, hertz, milliseconds);
        SDL_PauseAudioDevice(device, 0);
    }
    HandleMessagesUntil(window, deadline);
    if (device != 0) {
        // Closed again so that no sound thread outlives the tone.
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// SDL reads the clipboard at once; the text is taken on the same pass.
void RequestClipboard(Window& window) {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return;
    }
    window.paste.arrived = true;
    window.paste.utf8 = text;
    SDL_free(text);
}

void WriteClipboard(Window& /*window*/, const std::string& utf8) {
    SDL_SetClipboardText(utf8.c_str());
}

void Close(Window& /*window*/) {
    CloseSdlWindow();
}

const WindowBackend SDL_BACKEND = {Open, Wait, Beep, RequestClipboard, WriteClipboard, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const WindowBackend* KestrumSdlBackend() {
    return &SDL_BACKEND;
}
