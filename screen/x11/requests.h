// Requests of an extension written out by hand, for the extensions whose
// client libraries would each load at every start for a few requests.
// Include it last: Xlib's internals define min and max macros, which would
// rewrite the C++ library's.
#pragma once

#include <X11/Xlibint.h>
#undef min
#undef max

namespace x11 {

// Puts a request of `Request`'s size in Xlib's buffer, numbered as the
// extension's `request`, with the display locked (LockDisplay) until
// FinishRequest.
template <typename Request>
Request* StartRequest(Display* display, int opcode, CARD8 request) {
    auto* started =
        static_cast<Request*>(_XGetRequest(display, static_cast<CARD8>(opcode), sizeof(Request)));
    started->request = request;
    return started;
}

// What UnlockDisplay and SyncHandle do, for a display not named dpy.
inline void FinishRequest(Display* display) {
    UnlockDisplay(display);
    if (display->synchandler != nullptr) {
        display->synchandler(display);
    }
}

}  // namespace x11
