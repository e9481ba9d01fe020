// Requests of an extension written out by hand, for the extensions whose
// client libraries would each load at every start for a few requests.
// Include it last: Xlib's internals define min and max macros, which would
// rewrite the C++ library's.
#pragma once

#include <X11/Xlibint.h>
#undef min
#undef max

#include <cstdint>
#include <cstring>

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

// The reply, of a fixed size, to the request just started, which the program
// does not stop for: Xlib hands it over while it waits for a later reply, as
// XInternAtoms gathers its own, so that requests that do not need one
// another's answers come back in one round trip. Made with the display
// locked, right after its request is started; an error in its place goes to
// the error handler as any other.
template <typename Reply>
class AwaitedReply {
  public:
    explicit AwaitedReply(Display* display)
        : display_(display), sequence_(X_DPY_GET_REQUEST(display)) {
        handler_.next = display->async_handlers;
        handler_.handler = Take;
        handler_.data = reinterpret_cast<XPointer>(this);
        display->async_handlers = &handler_;
    }
    ~AwaitedReply() {
        LockDisplay(display_);
        DeqAsyncHandler(display_, &handler_);
        UnlockDisplay(display_);
    }
    AwaitedReply(const AwaitedReply&) = delete;
    AwaitedReply& operator=(const AwaitedReply&) = delete;

    // The reply, or null where an error came instead; waits for the server
    // only where no later reply was waited for since the request.
    const Reply* Get() {
        if (!answered_) {
            XSync(display_, False);
        }
        return arrived_ ? &reply_ : nullptr;
    }

  private:
    static Bool Take(Display* display, xReply* reply, char* buffer, int length, XPointer data) {
        auto* awaited = reinterpret_cast<AwaitedReply*>(data);
        if (X_DPY_GET_LAST_REQUEST_READ(display) != awaited->sequence_) {
            return False;
        }
        awaited->answered_ = true;
        if (reply->generic.type == X_Error) {
            return False;
        }
        Reply copy;
        std::memcpy(&awaited->reply_,
                    _XGetAsyncReply(display, reinterpret_cast<char*>(&copy), reply, buffer, length,
                                    (sizeof(Reply) - sizeof(xReply)) / 4, True),
                    sizeof(Reply));
        awaited->arrived_ = true;
        return True;
    }

    Display* display_;
    uint64_t sequence_;
    _XAsyncHandler handler_ = {};
    bool answered_ = false;
    bool arrived_ = false;
    Reply reply_ = {};
};

}  // namespace x11
