// What the rooms of the X11 backend share: the connection and its atoms,
// each room's state, and the clock. Everything runs on the program's thread:
// the runtime calls that sleep or poll read the display connection, and
// between them nothing here runs.
//
// Xlib rather than XCB: it brings the resource database (Xft.dpi) and the
// keyboard's XKB map with its level lookup in one library, where XCB needs
// one library for each of them. The few requests of RandR the program makes
// are written here, so that its library stays unloaded.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/full_screen.h"
#include "screen/paste.h"
#include "screen/placement.h"
#include "screen/xkb/compose.h"

namespace x11 {

// The atoms the program names, each with its name on the server, in one
// list: the index an atom is looked up by and the name it is interned by
// cannot part.
#define X11_ATOMS(ATOM)                                               \
    ATOM(CLIPBOARD, "CLIPBOARD")                                      \
    ATOM(UTF8_STRING, "UTF8_STRING")                                  \
    ATOM(TARGETS, "TARGETS")                                          \
    ATOM(TEXT, "TEXT")                                                \
    ATOM(TEXT_PLAIN_UTF8, "text/plain;charset=utf-8")                 \
    ATOM(INCR, "INCR")                                                \
    ATOM(PASTE_PROPERTY, "KESTRUM_PASTE")                             \
    ATOM(WM_PROTOCOLS, "WM_PROTOCOLS")                                \
    ATOM(WM_DELETE_WINDOW, "WM_DELETE_WINDOW")                        \
    ATOM(NET_WM_PING, "_NET_WM_PING")                                 \
    ATOM(NET_WM_NAME, "_NET_WM_NAME")                                 \
    ATOM(NET_WM_ICON_NAME, "_NET_WM_ICON_NAME")                       \
    ATOM(NET_WM_PID, "_NET_WM_PID")                                   \
    ATOM(NET_WM_ICON, "_NET_WM_ICON")                                 \
    ATOM(NET_WM_STATE, "_NET_WM_STATE")                               \
    ATOM(NET_WM_STATE_FULLSCREEN, "_NET_WM_STATE_FULLSCREEN")         \
    ATOM(NET_WM_STATE_MAXIMIZED_VERT, "_NET_WM_STATE_MAXIMIZED_VERT") \
    ATOM(NET_WM_STATE_MAXIMIZED_HORZ, "_NET_WM_STATE_MAXIMIZED_HORZ") \
    ATOM(NET_WM_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE")                   \
    ATOM(NET_WM_WINDOW_TYPE_NORMAL, "_NET_WM_WINDOW_TYPE_NORMAL")     \
    ATOM(NET_SUPPORTED, "_NET_SUPPORTED")                             \
    ATOM(NET_SUPPORTING_WM_CHECK, "_NET_SUPPORTING_WM_CHECK")         \
    ATOM(TIMESTAMP, "TIMESTAMP")                                      \
    ATOM(MULTIPLE, "MULTIPLE")                                        \
    ATOM(ATOM_PAIR, "ATOM_PAIR")                                      \
    ATOM(CLIPBOARD_MANAGER, "CLIPBOARD_MANAGER")                      \
    ATOM(SAVE_TARGETS, "SAVE_TARGETS")                                \
    ATOM(WM_CLIENT_LEADER, "WM_CLIENT_LEADER")                        \
    ATOM(SAVE_PROPERTY, "KESTRUM_SAVE")                               \
    ATOM(TIME_PROPERTY, "KESTRUM_TIME")                               \
    ATOM(COMPOUND_TEXT, "COMPOUND_TEXT")                              \
    ATOM(AT_SPI_BUS, "AT_SPI_BUS")

enum AtomIndex {
#define ATOM_INDEX(index, name) index,
    X11_ATOMS(ATOM_INDEX) ATOM_COUNT
#undef ATOM_INDEX
};

// How a channel of 0x00RRGGBB lands in a pixel of the window's visual.
struct Channel {
    int shift = 0;  // of the channel's highest bit, from bit 0
    int bits = 8;
};

struct Presentation {
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    bool nativePixels = false;  // the visual takes 0x00RRGGBB as it is
    Channel red, green, blue;

    // The picture as last presented, in the visual's pixels, each once: what
    // a pass's changes are compared with, and at factor 1 what is put.
    XImage* image = nullptr;
    // Above factor 1, a few rows of the image enlarged across, put into the
    // pixmap a few rows at a time.
    XImage* enlargedRows = nullptr;
    // The enlarged picture, each row once, whose rows the server copies to
    // the window as many times as the factor.
    Pixmap pixmap = 0;
    int pixmapWidth = 0;  // the picture's width times the factor it was made for
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int screenX = 0;  // the window's place on the screen, as last told
    int screenY = 0;
    bool surfaceStale = true;  // resized or never drawn
    // Puts to an unmapped window are lost; the exposure that follows its
    // mapping asks for the picture.
    bool mapped = false;
    Placement placement;
    int imageSurfaceWidth = 0;  // the surface the pixmap and rows were made for
    int imageSurfaceHeight = 0;
    bool imageMemoryLacking = false;  // said once
};

struct ManagerState {
    bool managed = false;  // a window manager that speaks EWMH runs
    bool managerFullScreen = false;
    int monitorsOpcode = 0;  // RandR's, where the server says where its monitors lie
    Area windowed;           // where the window was before full screen
    FullScreenState fullScreen;
    long long restoreDeadline = 0;
};

struct Keyboard {
    bool keyDown[256] = {};
    bool detectableRepeat = false;
    unsigned numLockMask = 0;
    unsigned altMask = 0;
    bool modifiersKnown = false;
    LocaleComposer composer;
};

struct Pointer {
    bool focused = false;
    bool inside = false;
    int x = 0;  // window coordinates
    int y = 0;
    int wheel = 0;
    int buttons = 0;
};

// A paste's life, and how its owner sends it.
struct Paste {
    PasteInProgress life;
    Time stamp = CurrentTime;  // of the key that asked for it
    bool incremental = false;
    bool triedString = false;  // the owner had no UTF-8, so Latin-1 was asked for
    Atom type = None;
};

struct Clipboard {
    bool owned = false;
    Time ownedSince = CurrentTime;  // when the selection became ours
    std::string copied;             // UTF-8
    // The clipboard manager's own client asked for the copy's text: it has
    // it, whether it ever answers a request to save it or not.
    bool readByManager = false;
    Paste paste;
};

// The first error the server sent about the requests of a check
// (BeginRequestCheck).
struct RequestCheck {
    unsigned long first = 0;  // the first request checked; 0 once the check ended
    // Past the last request checked, where the check is answered as the
    // server gets to them rather than waited for; 0 while they are made.
    unsigned long end = 0;
    bool refused = false;
    int request = 0;  // the major opcode of the request refused
    int code = 0;     // the error the server gave for it
};

// Everything the backend keeps, reset in one assignment once the window is
// closed: the server, the window on it and what every room says to it with,
// then each room's own part.
struct X11Client {
    Display* display = nullptr;
    int fd = -1;
    Window window = 0;
    Window root = 0;
    GC gc = nullptr;
    Atom atoms[ATOM_COUNT] = {};
    Time lastEventTime = CurrentTime;
    // Requests wait in Xlib's buffer until flushed; flushing also reads the
    // connection, which an idle pass has no need of.
    bool unflushed = false;
    bool closeSignalAnswered = false;  // the close request a signal brought is queued
    // What no first frame waits for is asked once the picture is out.
    bool settled = false;
    RequestCheck check;
    RequestCheck windowCheck;  // of the window and what it is drawn with

    Presentation presentation;
    ManagerState manager;
    Keyboard keyboard;
    Pointer pointer;
    Clipboard clipboard;
};

extern X11Client client;

// Errors the server sends about the requests made from now on until
// EndRequestCheck are noted: those of requests the program cannot do
// without. Any other concerns nobody: one about a window gone meanwhile (a
// requestor gone before its selection arrived) is no fault of ours.
void BeginRequestCheck();
// Waits, where requests were made since BeginRequestCheck, until the server
// has carried them out; false where it refused one.
bool EndRequestCheck();
// What the server refused in the last check, the request and the error, in
// Xlib's words.
std::string RefusedRequest(const RequestCheck& check);

// Sleeps until the server sends something or `remaining` nanoseconds
// passed; true when there is something to read, in Xlib's queue or on the
// connection.
bool AwaitServer(long long remaining);

// The 32-bit items of `property` on `window`, at most `limit` of them,
// where it is there of `type` (AnyPropertyType: of any) in format 32; false
// where it is not, also where `window` is gone.
bool ReadProperty32(Window window, Atom property, Atom type, long limit,
                    std::vector<unsigned long>& items);

// presentation.cpp
// A true-colour visual the picture can be drawn in; false, with why, where
// the server offers none.
bool ChooseVisual(std::string& error);
// The visual's colour map: the screen's own for the default visual, else
// one made for it.
void CreateColormap();
// The pixmap of the enlarged picture's rows for the surface as it is now,
// made with the window, whose request check tells whether the server made
// it; the images beside it wait for the first present.
void CreatePixmap(const Raster& picture);
void Present(ScreenWindow& window);
// Whether the window shows the picture as last presented.
bool PictureShown();
// Puts again what the server lost of the picture in the exposed area.
void RepaintExposed(const XExposeEvent& event);
void DestroyImage();

// monitors.cpp
// The screen the window first opens on: RandR's monitors where the server
// lists them (1.5 on), with the major opcode to list them again by (else 0),
// and where the pointer is.
struct StartingScreen {
    int monitorsOpcode = 0;
    std::vector<Area> monitors;
    bool pointerOnScreen = false;  // else on another screen of the display
    int pointerX = 0;
    int pointerY = 0;
};
// Reads it while `alongside` waits for replies of its own (the atoms'):
// RandR's presence and the pointer come back with those, RandR's version
// with its monitors: two round trips, not one after another for each.
StartingScreen ReadStartingScreen(Display* display, Window root,
                                  const std::function<void()>& alongside);
// The monitors the server lists now; none without RandR 1.5.
std::vector<Area> ReadMonitors(Display* display, int opcode, unsigned long root);

// manager.cpp
void LookForManager();
// The monitor the pointer is on, where the window first opens.
Area StartingMonitor(const StartingScreen& start);
void SetSizeHints(bool fixed);
void ChangeFullScreen(FullScreenEvent event);
// Alt+Enter: in or out, as the window stands once the manager is looked for.
void ToggleFullScreen();
void HandleStateChange();
void CheckRestoreTime(long long now);

// identity.cpp
// The scale the desktop asks for, where the user asked for none.
int DesktopScale(Display* display);
// Names the window just made, with `title` (UTF-8), to the manager.
void SetIdentity(const std::string& title);

// pointer.cpp
// The report of the pointer as it is, with a press of `pressed` kept.
void UpdateMouse(ScreenWindow& window, int pressed = 0);
void HandleButtonPress(ScreenWindow& window, const XButtonEvent& event);
void HandleButtonRelease(ScreenWindow& window, const XButtonEvent& event);
void HandleMotion(ScreenWindow& window, const XMotionEvent& event);
void HandleCrossing(ScreenWindow& window, const XCrossingEvent& event);
// The window became the active one or stopped being it.
void HandleFocusChange(ScreenWindow& window, const XFocusChangeEvent& event);

// keys.cpp
void SetUpKeyboard();
void HandleKeyPress(ScreenWindow& window, XKeyEvent& event);
void TakeKeysHeld(const XKeymapEvent& event);

// clipboard.cpp
void AnswerSelectionRequest(const XSelectionRequestEvent& request);
void HandleSelectionNotify(ScreenWindow& window, const XSelectionEvent& event);
// True where the notice was of a part of a paste sent in parts.
bool HandlePastePart(ScreenWindow& window, const XPropertyEvent& event);
void CheckPasteTime(long long now);
void HandleSelectionClear(const XSelectionClearEvent& event);
void RequestClipboard(ScreenWindow& window, unsigned long stamp);
void WriteClipboard(ScreenWindow& window, const std::string& utf8, unsigned long stamp);
void HandOverClipboard();

// readers.cpp
// Follows whether a screen reader is on, where the root window names an
// accessibility bus; again when it names one anew.
void FollowScreenReadersOnX11();
void ServeScreenReadersOnX11(ScreenWindow& window);

// connection.cpp
// True once SIGINT or SIGTERM asked for the end, which then reaches the
// program as the close request.
bool EndSignalled(ScreenWindow& window);

// Marks the span of a runtime call; the wait for the server's next message
// is left out of it, so that a signal then comes back as the close request.
class ServerTalk {
  public:
    ServerTalk();
    ~ServerTalk();
    ServerTalk(const ServerTalk&) = delete;
    ServerTalk& operator=(const ServerTalk&) = delete;
};

}  // namespace x11
