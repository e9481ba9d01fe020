#include "x_screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "first_frame.h"

namespace {

constexpr auto POLL_INTERVAL = std::chrono::microseconds(200);
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(10);
constexpr auto SCREEN_TIMEOUT = std::chrono::seconds(1);

// The Width and Height boxes with their frames: where a typed digit shows.
constexpr WindowArea ENTRY_REGION = {79, 15, 59, 51};

// Global because Xlib's error handler is process-wide and gets no user data; Capture clears it
// before each read.
bool xError = false;

// A window that is not yet viewable, or smaller than asked, answers XGetImage
// with an error; the caller just polls again.
int NoteError(Display*, XErrorEvent*) {
    xError = true;
    return 0;
}

// Sleeps in select because XNextEvent has no timeout. The result of select is not needed: after a
// timeout, a signal or part of an event, the loop asks XPending again and checks the deadline.
bool WaitForXEvent(Display* display, Clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        // With 2.5 s left, 2500000 µs split into 2 s and 500000 µs, as the microsecond field must
        // stay below a million.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval timeout = {static_cast<time_t>(micros / 1000000),
                           static_cast<suseconds_t>(micros % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &timeout);
    }
    return true;
}

// With left 5 and scale 3, a mark at x 10 is read from window x 35, and image column 7 must match
// picture column 10 + 7 / 3 = 12.
bool ShowsMark(Display* display, Window window, const Placed& placed, const PictureArea& mark) {
    const int scale = placed.scale;
    XImage* image = Capture(
        display, window,
        {placed.left + mark.x * scale, placed.top + mark.y * scale,
         static_cast<unsigned>(mark.width * scale), static_cast<unsigned>(mark.height * scale)});
    if (image == nullptr) {
        return false;
    }
    bool shown = true;
    for (int y = 0; y < image->height && shown; ++y) {
        for (int x = 0; x < image->width && shown; ++x) {
            shown =
                XGetPixel(image, x, y) == FirstFramePixel(mark.x + x / scale, mark.y + y / scale);
        }
    }
    XDestroyImage(image);
    return shown;
}

}  // namespace

Display* OpenBenchDisplay(const char* program) {
    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (display == nullptr ||
        !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "%s: needs an X server with XTest on DISPLAY\n", program);
        return nullptr;
    }
    XSetErrorHandler(NoteError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    return display;
}

void ForgetEvents(Display* display) {
    // True discards the queue after a round trip, so maps the server has already handled are
    // dropped too.
    XSync(display, True);
}

std::optional<Window> WaitForMappedWindow(Display* display) {
    const auto deadline = Clock::now() + WINDOW_TIMEOUT;
    while (WaitForXEvent(display, deadline)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) {
            return event.xmap.window;
        }
    }
    return std::nullopt;
}

// The caller owns the image and frees it with XDestroyImage.
XImage* Capture(Display* display, Window window, const WindowArea& area) {
    xError = false;
    XImage* image =
        XGetImage(display, window, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
    XSync(display, False);
    if (xError && image != nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// Compares pixel bytes only, leaving out padding at the row ends. Both images must have the same
// size and pixel format, as only those of `a` are used.
bool SamePicture(XImage* a, XImage* b) {
    for (int y = 0; y < a->height; ++y) {
        if (std::memcmp(a->data + y * a->bytes_per_line, b->data + y * b->bytes_per_line,
                        static_cast<size_t>(a->width) * (a->bits_per_pixel / 8)) != 0) {
            return false;
        }
    }
    return true;
}

bool ShowsFirstFrame(Display* display, Window window, const Placed& placed) {
    for (const PictureArea& mark : FIRST_FRAME_MARKS) {
        if (!ShowsMark(display, window, placed, mark)) {
            return false;
        }
    }
    return true;
}

// Patience runs from this call, while the result counts from `since`, which may be earlier.
std::optional<double> WaitUntilShown(Display* display, Window window, const Placed& placed,
                                     Clock::time_point since, Clock::duration patience) {
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        if (ShowsFirstFrame(display, window, placed)) {
            return MillisecondsSince(since);
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return std::nullopt;
}

void SendKey(Display* display, unsigned long keysym, bool press) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, 0);
    // The fake key only sits in Xlib's output buffer until it is flushed.
    XFlush(display);
}

void PauseBeforePress(std::mt19937& random) {
    std::uniform_int_distribution<int> microseconds(15000, 45000);
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
}

std::vector<double> KeyToScreen(Display* display, Window window, std::mt19937& random) {
    // Another window may lie over the program's, and a covered part of a
    // window reads back undefined.
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> latencies;
    for (int key = 0; key < KEYS_PER_RUN; ++key) {
        PauseBeforePress(random);
        XImage* before = Capture(display, window, ENTRY_REGION);
        if (before == nullptr) {
            break;
        }
        SendKey(display, XK_1, true);
        const auto pressed = Clock::now();
        const auto deadline = pressed + SCREEN_TIMEOUT;
        while (Clock::now() < deadline) {
            XImage* now = Capture(display, window, ENTRY_REGION);
            const bool changed = now != nullptr && !SamePicture(before, now);
            if (now != nullptr) {
                XDestroyImage(now);
            }
            if (changed) {
                latencies.push_back(MillisecondsSince(pressed));
                break;
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        SendKey(display, XK_1, false);
        XDestroyImage(before);
    }
    return latencies;
}
