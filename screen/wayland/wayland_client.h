// The state the Wayland backend's files share: one connection to the
// compositor, its globals, and the parts each file keeps for its own job.
// Everything runs on the program's thread, in the runtime's waits, on the
// display's default queue.
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../paste.h"
#include "../placement.h"
#include "../raster.h"
#include "../title_bar.h"
#include "../window.h"
#include "../xkb/compose.h"
#include "text_types.h"

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct xdg_activation_v1;
struct wl_cursor_theme;

namespace wayland {

struct Output {
    wl_output* output = nullptr;
    uint32_t name = 0;
    int scale = 1;
    int width = 0;  // pixels of the current mode, as the output is turned; 0 unknown
    int height = 0;
    bool turned = false;  // a quarter turn either way: the mode's width is its height
};

struct Keyboard {
    wl_keyboard* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    // The compositor's keymap as it came, compiled only when a key needs it
    // or once the first picture is out; -1 when none waits.
    int keymapFd = -1;
    uint32_t keymapSize = 0;
    LocaleComposer composer;
    bool focused = false;
    // Repeat is the client's: the compositor sends one press and one
    // release. A rate of 0 repeats nothing.
    int repeatRate = 25;        // presses a second
    int repeatDelay = 600;      // ms
    uint32_t repeatKey = 0;     // xkb key code
    uint32_t repeatSerial = 0;  // of the press that repeats
    bool repeating = false;
    long long nextRepeat = 0;  // ns, the monotonic clock
};

struct Pointer {
    wl_pointer* pointer = nullptr;
    wl_cursor_theme* theme = nullptr;
    int themeScale = 0;
    wl_surface* cursorSurface = nullptr;
    uint32_t enterSerial = 0;
    bool inside = false;
    bool overTitleBar = false;  // over the title bar of our own, which the picture never hears of
    double x = 0;               // surface coordinates, of the surface it is over
    double y = 0;
    int buttons = 0;
    int wheel = 0;
    double wheelRemainder = 0;  // axis units not yet a whole notch
};

struct Clipboard {
    wl_data_device_manager* manager = nullptr;
    wl_data_device* device = nullptr;
    wl_data_offer* selection = nullptr;  // another client's text, if it offers one
    wl_data_offer* dragged = nullptr;    // offered by a drag over the window: never taken
    wl_data_source* source = nullptr;    // ours while we hold the selection
    std::string copied;                  // UTF-8
    // A paste on its way, read from the owner's end of a pipe.
    int pasteFd = -1;
    TextEncoding pasteEncoding = TextEncoding::Utf8;
    PasteInProgress paste;
};

struct Shell {
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    // Where the compositor draws no decorations, the window draws its own
    // title bar.
    bool ownTitleBar = false;
    bool activated = false;  // as the compositor last configured it
    bool configured = false;
    bool fullScreen = false;  // asked for, or as the compositor last said
    int fullScreenWidth = 0;  // surface coordinates, as the compositor configured them
    int fullScreenHeight = 0;
};

struct Presentation {
    struct Buffer {
        wl_buffer* buffer = nullptr;
        // The shared memory under it, kept so that a buffer of another size
        // that fits is cut from it again rather than made and faulted in anew.
        wl_shm_pool* pool = nullptr;
        uint32_t* pixels = nullptr;  // 0x00RRGGBB, as the framebuffer
        size_t bytes = 0;            // of the pool
        int width = 0;
        int height = 0;
        bool busy = false;  // the compositor reads it until it releases it
        bool stale = true;  // drawn at another size or placement, or never
        // Picture pixels that changed since this buffer was last drawn,
        // inclusive; none while right < left.
        int dirtyLeft = 0;
        int dirtyTop = 0;
        int dirtyRight = -1;
        int dirtyBottom = -1;
    };
    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    int preferredScale120 = 0;  // the compositor's fractional scale, in 120ths; 0 unknown
    std::vector<wl_output*> enteredOutputs;
    Buffer buffers[2];
    Buffer* shown = nullptr;    // the buffer last committed, which the surface shows
    bool stale = true;          // resized, rescaled or never drawn
    bool commitWanted = false;  // a configure acknowledged waits for its commit
    Placement placement;        // in buffer pixels
    int surfaceWidth = 0;       // in the compositor's surface coordinates
    int surfaceHeight = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
    int bufferScale = 1;            // wl_surface's integer buffer scale; 1 where a viewport maps it
    int titleBarSurfaceHeight = 0;  // 0 while the window shows no title bar of its own
    int titleBarBufferHeight = 0;
};

// A subsurface above the picture, as wide as its surface, drawn at the
// picture's factor and committed with it.
struct TitleBar {
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    Presentation::Buffer buffers[2];
    Raster picture;                                // the bar in picture pixels
    bool stale = true;                             // resized, reactivated or never drawn
    bool mapped = false;                           // a buffer attached and committed
    TitleBarPart pressed = TitleBarPart::Outside;  // where the left button went down
};

struct WaylandClient {
    ScreenWindow* window = nullptr;  // the runtime's, which the listeners feed
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    uint32_t seatName = 0;
    xdg_wm_base* wmBase = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    // Bound when a title bar or full screen first needs it.
    wl_subcompositor* subcompositor = nullptr;
    uint32_t subcompositorName = 0;
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    xdg_activation_v1* activation = nullptr;
    std::vector<Output> outputs;
    // Of the latest input event: requests made on the user's behalf (taking
    // the selection) carry it.
    uint32_t inputSerial = 0;
    Keyboard keyboard;
    Pointer pointer;
    Clipboard clipboard;
    Shell shell;
    Presentation presentation;
    bool followingReaders = false;  // asked once the first picture is out
    TitleBar titleBar;
};

extern WaylandClient client;

// connection.cpp
// Ends the program with one line where the compositor went away or ended the
// connection.
[[noreturn]] void ConnectionLost();
// Whether a request that makes an object of `interface` made it; where not
// (the client library short of memory, or the connection gone), says so in
// `error`.
bool Made(const void* object, const wl_interface& interface, std::string& error);

// keyboard.cpp
void SetUpKeyboard();
void ReleaseKeyboard();
// Compiles the keymap the compositor sent, if one waits.
void CompilePendingKeymap();
// Repeats of the key held that are due by `now`.
void RepeatKeys(long long now);
// When the next repeat is due; 0 when none is.
long long NextRepeat();

// pointer.cpp
void SetUpPointer();
void ReleasePointer();
// The report of the pointer as it is, with a press of `pressed` kept.
void UpdateMouse(int pressed = 0);

// clipboard.cpp
void SetUpClipboard();
void ReleaseClipboard();
void RequestPaste();
// Takes the selection with the serial of the input event that asked.
void OfferCopy(const std::string& utf8, uint32_t serial);
// The pipe a paste arrives on, -1 while none is on its way.
int PasteFd();
void ReadPaste();
// Gives up a paste whose owner stopped sending for too long.
void CheckPasteDeadline(long long now);

// shell.cpp
// Makes the surface a toplevel with its title, app id, fixed size and
// decoration; false with the reason where it cannot.
bool CreateToplevel(std::string& error);
void SetFullScreen(bool fullScreen);
// Tells the compositor the window's fixed size, in surface coordinates.
void FixToplevelSize(int width, int height);
void DestroyToplevel();

// presentation.cpp
// Makes the window's surface at the picture's size; false with the reason
// where it cannot.
bool CreateSurface(std::string& error);
// Sizes the surface for the picture at the desktop's scale, or for full
// screen, and marks it to be drawn again where that changed anything.
void UpdateSurfaceSize();
void PresentIfNeeded();
// Surface coordinates to buffer pixels.
int SurfaceToBuffer(double coordinate);
void DestroySurface();
// The buffer at width by height, its shared memory cut again where it holds
// it; false where none could be made.
bool ResizeBuffer(Presentation::Buffer& buffer, int width, int height);
void DestroyBuffer(Presentation::Buffer& buffer);
// 0x00RRGGBB with the byte the compositor may read as alpha set.
uint32_t OpaquePixel(uint32_t rgb);
// Bound at its first use; null where the compositor has none.
wl_subcompositor* Subcompositor();

// title_bar.cpp
// Draws the bar again with the next picture: its size, scale or activation changed.
void UpdateTitleBar();
// Attaches the bar as it is now to its surface where that changed, for the
// window's next commit to apply; marks that commit wanted.
void PresentTitleBar();
// A button over the bar, with the serial of its event.
void TitleBarButton(uint32_t serial, uint32_t button, bool pressed);
void DestroyTitleBar();

// readers.cpp
// Whether a screen reader is on, asked once the first picture is out, and
// the room served while one is.
void ServeScreenReadersOnWayland();

}  // namespace wayland
