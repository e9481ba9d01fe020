/*
 * Runs a program on a private Xvfb server and drives and inspects its window over a separate X
 * connection. Launch must come first: it starts the server, connects, starts the program, finds
 * its window by process id, waits for a pixel that is not black and gives the window the focus,
 * which sets the display_ and window_ the other methods rely on. Input goes through XTEST, so the
 * server delivers it like that of real devices, and pictures are read back with XGetImage. The
 * program handles input in its own time, so what it shows is best awaited with WaitFor.
 */
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "assets/glyphs.h"
#include "screen/screen.h"

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);
// Several passes of a loop that polls the mouse every 10 ms.
constexpr auto BUTTON_HOLD = std::chrono::milliseconds(40);
// The limit for each byte of the number, not for the whole of it.
constexpr int SERVER_START_MILLISECONDS = 10000;

// Xlib's default handler ends the process; a test should rather fail.
int lastXError = 0;
// Requests on a window that has gone then come back as null or zero results, which the methods
// below turn into empty pictures and sizes of 0.
int RecordXError(Display* /*display*/, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

// Reads the display number Xvfb writes once it is ready to take clients.
bool ReadDisplayNumber(int fd, std::string& number) {
    // Fails on a timeout, on an empty line, and when the pipe closes before the newline, as it
    // does if the server dies early.
    pollfd ready = {fd, POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, SERVER_START_MILLISECONDS) == 1 && read(fd, &c, 1) == 1) {
        if (c == '\n') {
            return !number.empty();
        }
        number += c;
    }
    return false;
}

// The value is 0 both for a missing property and for one that holds 0; found tells the two apart.
unsigned long PropertyCardinal(Display* display, Window window, Atom property, bool& found) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    found = false;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            // Xlib returns format 32 items as longs, even where a long has 64 bits.
            value = *reinterpret_cast<unsigned long*>(data);
            found = true;
        }
        XFree(data);
    }
    return value;
}

}  // namespace

// The condition is tried at least once, even with a timeout of zero, and once more after the last
// sleep. With 12 ms and a quick condition the tries fall at about 0, 5, 10 and 15 ms, and the last
// one decides.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

XSession::~XSession() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

::testing::AssertionResult XSession::StartServer() {
    int pipeFds[2];
    // Close-on-exec keeps stray copies of both ends out of child processes; a leaked write end
    // would hold the pipe open after the server's death.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return ::testing::AssertionFailure() << "pipe2 failed";
    }
    std::string error;
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
    // so sessions can run side by side. -noreset keeps it from resetting when its last client
    // leaves.
    const bool started = server_.Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        {}, error, pipeFds[1]);
    // Closed before reading: with this copy open, a server that dies would leave the read waiting
    // for the timeout instead of ending it at once.
    close(pipeFds[1]);
    std::string number;
    const bool ready = started && ReadDisplayNumber(pipeFds[0], number);
    close(pipeFds[0]);
    if (!ready) {
        return ::testing::AssertionFailure() << "Xvfb did not start: " << error << server_.Output();
    }
    displayName_ = ":" + number;
    XSetErrorHandler(RecordXError);
    display_ = XOpenDisplay(displayName_.c_str());
    if (display_ == nullptr) {
        return ::testing::AssertionFailure() << "cannot connect to Xvfb at " << displayName_;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        return ::testing::AssertionFailure() << "Xvfb lacks the XTEST extension";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult XSession::Launch(const std::string& program,
                                            const std::vector<std::string>& environment) {
    ::testing::AssertionResult server = StartServer();
    if (!server) {
        return server;
    }
    std::string error;
    // Only the X server named here, whatever display the tests run under.
    std::vector<std::string> changes = {"DISPLAY=" + displayName_, "WAYLAND_DISPLAY",
                                        "SDL_VIDEODRIVER"};
    changes.insert(changes.end(), environment.begin(), environment.end());
    if (!program_.Start({program}, changes, error)) {
        return ::testing::AssertionFailure() << "cannot start " << program << ": " << error;
    }
    ::testing::AssertionResult window = FindWindow();
    if (!window) {
        return window;
    }
    // The first frame presented after the window's black one is finished: the
    // program draws its whole screen before its loop first sleeps.
    const bool drawn = WaitFor([&] {
        const Picture picture = Capture();
        // An empty capture has no pixels and so counts as still black.
        for (const uint32_t pixel : picture.pixels) {
            if (pixel != 0) {
                return true;
            }
        }
        return false;
    });
    if (!drawn) {
        return ::testing::AssertionFailure() << "the window stayed black";
    }
    Focus();
    return ::testing::AssertionSuccess();
}

void XSession::Focus() {
    // The server refuses the focus to a window that is not viewable, which is why FindWindow waits
    // for that state. Without a window manager nothing else would direct the keys to the window.
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    Flush();
}

void XSession::Unfocus() {
    // With the focus on None the server discards key events until Focus is called again.
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    Flush();
}

::testing::AssertionResult XSession::FindWindow() {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    const bool found = WaitFor([&] {
        // Ends the wait at once if the program has died; the check after the wait then reports its
        // status and output instead of a missing window.
        if (!program_.Running()) {
            return true;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            return false;
        }
        for (unsigned int i = 0; i < count && window_ == 0; ++i) {
            bool hasPid = false;
            XWindowAttributes attributes;
            // PropertyCardinal must run before hasPid is read, as it sets it. Only direct children
            // of the root are searched, and a window not yet viewable is tried again in the next
            // round.
            if (PropertyCardinal(display_, children[i], pidAtom, hasPid) ==
                    static_cast<unsigned long>(program_.Pid()) &&
                hasPid && XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                window_ = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return window_ != 0;
    });
    if (!program_.Running()) {
        return ::testing::AssertionFailure()
               << "the program ended with status " << program_.WaitForExit(DEFAULT_TIMEOUT)
               << " before showing a window: " << program_.Output();
    }
    if (!found) {
        return ::testing::AssertionFailure() << "no window of the program appeared";
    }
    return ::testing::AssertionSuccess();
}

// XSync waits until the server has processed everything sent, so the events are on their way to
// the program when this returns. Whether the program has handled them is another matter.
void XSession::Flush() {
    XSync(display_, False);
}

// A keysym the layout lacks is put on a keycode without any symbols, searched from the highest
// down. The mapping stays, so later calls can find it there.
unsigned XSession::KeycodeFor(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code != 0) {
        return code;
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display_, &first, &last);
    for (int candidate = last; candidate >= first && code == 0; --candidate) {
        int perKeycode = 0;
        KeySym* symbols =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(candidate), 1, &perKeycode);
        bool spare = true;
        for (int i = 0; i < perKeycode; ++i) {
            spare = spare && symbols[i] == NoSymbol;
        }
        XFree(symbols);
        if (spare) {
            code = static_cast<KeyCode>(candidate);
        }
    }
    KeySym mapped = keysym;
    XChangeKeyboardMapping(display_, code, 1, &mapped, 1);
    Flush();
    return code;
}

// Leaves the flush to the caller, so that the events of a key combination need no wait between
// them.
void XSession::SendKey(unsigned long keysym, bool press) {
    XTestFakeKeyEvent(display_, KeycodeFor(keysym), press ? True : False, CurrentTime);
}

// Modifiers are released in reverse: {Control, Shift} goes down as Control, Shift, key and comes
// up as key, Shift, Control. Shift is not added for a symbol that needs it; TypeText sees to that.
void XSession::PressKey(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    for (const unsigned long modifier : modifiers) {
        SendKey(modifier, true);
    }
    SendKey(keysym, true);
    SendKey(keysym, false);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        SendKey(*modifier, false);
    }
    Flush();
}

void XSession::KeyDown(unsigned long keysym) {
    SendKey(keysym, true);
    Flush();
}

void XSession::KeyUp(unsigned long keysym) {
    SendKey(keysym, false);
    Flush();
}

void XSession::TypeText(const std::string& utf8) {
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The first byte gives the sequence's length and, masked, its top bits; each further byte
        // adds six. For E2 82 AC the length is 3, the mask 0x0F leaves 2, and the steps give 0x82
        // and then 0x20AC, whose keysym is 0x10020AC.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length && at + i < utf8.size(); ++i) {
            point = (point << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        }
        at += length;
        // Latin-1 characters are their own keysyms; the rest are offset.
        const KeySym keysym = point == '\n' ? XK_Return : point < 0x100 ? point : 0x1000000 | point;
        const KeyCode code = KeycodeFor(keysym);
        // Shift is held only where the symbol sits on the key's second level and not on its first:
        // on a common Latin layout Q needs it, while q and the space do not.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                             XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
        if (shifted) {
            PressKey(keysym, {XK_Shift_L});
        } else {
            PressKey(keysym);
        }
    }
}

void XSession::MovePointer(int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // XTEST moves the pointer in root coordinates, while callers count from the window's corner.
    // Translating at each call allows for a window that has moved.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    Flush();
}

void XSession::PressButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    Flush();
}

void XSession::ReleaseButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    Flush();
}

void XSession::Click(int x, int y, unsigned button) {
    MovePointer(x, y);
    PressButton(button);
    std::this_thread::sleep_for(BUTTON_HOLD);
    ReleaseButton(button);
}

// The message a window manager sends when asked to close a window. It only asks: the program has
// to end itself, which WaitForExit can confirm.
void XSession::SendCloseRequest() {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    Flush();
}

Picture XSession::CaptureArea(int x, int y, int width, int height) {
    Picture picture;
    lastXError = 0;
    // Fails, giving an empty picture, if the window has gone or is not viewable, or if the area
    // reaches beyond it.
    XImage* image = XGetImage(display_, window_, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return picture;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    // Rows from the top, each from left to right.
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // A 24-bit TrueColor server: red, green, blue from high to low.
            picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) &
                                     0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return picture;
}

Picture XSession::Capture() {
    return CaptureArea(0, 0, ClientWidth(), ClientHeight());
}

uint32_t XSession::PixelAt(int x, int y) {
    const Picture picture = CaptureArea(x, y, 1, 1);
    // Real pixels are cut to 24 bits, so this value for a failed capture equals no colour.
    return picture.pixels.empty() ? ~0u : picture.pixels[0];
}

bool XSession::CellMatchesGlyph(int row, int column, uint8_t code, uint32_t foreground,
                                uint32_t background) {
    // Rows and columns count from 1: with cells of 8 by 16, row 2, column 11 starts at pixel (80,
    // 16).
    const Picture cell =
        CaptureArea(CELL_WIDTH * (column - 1), CELL_HEIGHT * (row - 1), CELL_WIDTH, CELL_HEIGHT);
    if (cell.pixels.empty()) {
        return false;
    }
    for (int y = 0; y < CELL_HEIGHT; ++y) {
        for (int x = 0; x < CELL_WIDTH; ++x) {
            // The highest bit is the leftmost pixel: x = 0 tests 0x80 and x = 7 tests 0x01.
            const bool ink = (GLYPHS_8X16[code][y] & (0x80 >> x)) != 0;
            if (cell.At(x, y) != (ink ? foreground : background)) {
                return false;
            }
        }
    }
    return true;
}

bool XSession::CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                              uint32_t background) {
    // Each byte is a glyph code of its own, with no UTF-8 decoding. The cells are captured one
    // after another, so a panel still being redrawn may show different moments; an empty text
    // matches.
    for (size_t i = 0; i < text.size(); ++i) {
        if (!CellMatchesGlyph(row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]),
                              foreground, background)) {
            return false;
        }
    }
    return true;
}

std::string XSession::Title() {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts units of four bytes, so up to 4096 bytes are read. A missing property or
    // one of another type gives an empty title.
    if (XGetWindowProperty(display_, window_, name, 0, 1024, False, utf8, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        if (type == utf8 && format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return title;
}

bool XSession::HasProperty(const std::string& name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // A length of zero asks for the type alone, and type 0 means the window has no such property.
    // Xlib may still allocate data, hence the XFree.
    const bool found =
        XGetWindowProperty(display_, window_, XInternAtom(display_, name.c_str(), False), 0, 0,
                           False, AnyPropertyType, &type, &format, &count, &remaining,
                           &data) == Success &&
        type != 0;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

int XSession::ClientWidth() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) ? attributes.width : 0;
}

int XSession::ClientHeight() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) ? attributes.height : 0;
}

int XSession::WaitForExit(std::chrono::milliseconds timeout) {
    return program_.WaitForExit(timeout);
}

void XSession::ClickHeld(int x, int y, std::chrono::milliseconds hold) {
    MovePointer(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // With a hold of zero no flush separates press and release, so both can reach the program
    // between two of its polls, unlike in Click, which holds the button for a while.
    if (hold.count() > 0) {
        Flush();
        std::this_thread::sleep_for(hold);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Flush();
}

void XSession::SweepPointer(int x1, int y1, int x2, int y2, int moves) {
    constexpr int MOVES_PER_FLUSH = 1000;
    int left = 0;
    int top = 0;
    Window child = 0;
    // Taken once for the whole sweep, which spares a round trip per move but requires the window
    // to stay put.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &left, &top,
                          &child);
    // The moves alternate, starting at the first point: three go to the first, the second and the
    // first again. XFlush sends each batch of 1000 without waiting; for 2500 moves the final Flush
    // sends the last 500 and waits for the server.
    for (int i = 0; i < moves; ++i) {
        const bool first = i % 2 == 0;
        XTestFakeMotionEvent(display_, DefaultScreen(display_), left + (first ? x1 : x2),
                             top + (first ? y1 : y2), CurrentTime);
        if (i % MOVES_PER_FLUSH == MOVES_PER_FLUSH - 1) {
            XFlush(display_);
        }
    }
    Flush();
}

void XSession::SignalProgram(int signal) {
    kill(program_.Pid(), signal);
}

void XSession::KillServer(int signal) {
    // Closed first, because Xlib ends the whole process when it uses a connection whose server has
    // gone. The null pointer keeps the destructor from closing it again; afterwards only methods
    // that need no display, such as WaitForExit, may be called.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    kill(server_.Pid(), signal);
    server_.WaitForExit(DEFAULT_TIMEOUT);
}
