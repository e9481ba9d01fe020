// Loaded into the program with LD_PRELOAD: counts the times Xlib waits for
// the X server, that is the times it sends requests and then has to wait
// for an answer to come in, and at the program's first picture writes the
// count so far to the file SERVER_WAITS_FILE names. Xlib talks to the server
// through libxcb, which sends with writev (sendmsg where it passes
// descriptors) and sleeps in poll; the program's own sleep is a ppoll,
// which is not counted.
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>

struct _XDisplay;
struct _XGC;
struct _XImage;

namespace {

bool sentSinceWait = false;
int waits = 0;
bool written = false;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Xlib is loaded with the X11 backend's module, out of the program's own
// scope.
template <typename Function>
Function FromXlib(const char* name) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<Function>(xlib != nullptr ? dlsym(xlib, name) : nullptr);
}

}  // namespace

extern "C" {

ssize_t writev(int fd, const iovec* pieces, int count) {
    static const auto next = Next<ssize_t (*)(int, const iovec*, int)>("writev");
    sentSinceWait = true;
    return next(fd, pieces, count);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    static const auto next = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    sentSinceWait = true;
    return next(fd, message, flags);
}

// A wait for what the server sends, not for room to send more in.
int poll(pollfd* fds, nfds_t count, int timeout) {
    static const auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
    if (count == 1 && (fds[0].events & POLLIN) != 0 && (fds[0].events & POLLOUT) == 0 &&
        sentSinceWait) {
        sentSinceWait = false;
        ++waits;
    }
    return next(fds, count, timeout);
}

int XPutImage(_XDisplay* display, unsigned long drawable, _XGC* gc, _XImage* image, int sourceX,
              int sourceY, int x, int y, unsigned width, unsigned height) {
    static const auto next = FromXlib<int (*)(_XDisplay*, unsigned long, _XGC*, _XImage*, int, int,
                                              int, int, unsigned, unsigned)>("XPutImage");
    const char* path = std::getenv("SERVER_WAITS_FILE");
    if (!written && path != nullptr) {
        written = true;
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%d\n", waits);
            std::fclose(file);
        }
    }
    return next(display, drawable, gc, image, sourceX, sourceY, x, y, width, height);
}
}
