// The floor an X11 client reaches, measured beside the program: a 320x240
// Xlib window, one image put through MIT-SHM when the window is exposed, and
// a loop that sleeps 10 ms at a time on the connection as the program's
// does. The image carries the first frame's marks (first_frame.h).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "first_frame.h"

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                              PICTURE_WIDTH, PICTURE_HEIGHT, 0, 0, 0);
    XSelectInput(display, window, ExposureMask | KeyPressMask);
    XShmSegmentInfo segment = {};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                    nullptr, &segment, PICTURE_WIDTH, PICTURE_HEIGHT);
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * PICTURE_HEIGHT,
                           IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    XShmAttach(display, &segment);
    XMapWindow(display, window);
    // The segment is removed once the server holds it.
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    // A depth-24 TrueColor visual: 0xRRGGBB in 32 bits.
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            row[x] = FirstFramePixel(x, y);
        }
    }
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    const timespec pass = {0, 10 * 1000 * 1000};
    for (;;) {
        // Flushes what was put, then reads what came.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose && event.xexpose.count == 0) {
                XShmPutImage(display, window, DefaultGC(display, screen), image, 0, 0, 0, 0,
                             PICTURE_WIDTH, PICTURE_HEIGHT, False);
            }
        }
        // A pass that times out asks nothing more of Xlib.
        int ready = 0;
        while ((ready = ppoll(&connection, 1, &pass, nullptr)) == 0) {
        }
        if (ready < 0) {
            return 1;
        }
    }
}
