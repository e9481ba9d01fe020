// What the screen readers' room needs of the X11 backend: whether an
// accessibility bus runs, which the desktop says on the root window, and
// the window as it is shown.
#include "screen/posix/screen_readers.h"
#include "screen/x11/x11.h"

namespace x11 {

namespace {

constexpr long ADDRESS_LIMIT = 1024;  // in 32-bit units, as Xlib counts

std::string ReadAccessibilityBus() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string address;
    if (XGetWindowProperty(client.display, client.root, client.atoms[AT_SPI_BUS], 0, ADDRESS_LIMIT,
                           False, XA_STRING, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr && format == 8) {
        address.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return address;
}

}  // namespace

void FollowScreenReadersOnX11() {
    const std::string address = ReadAccessibilityBus();
    if (!address.empty()) {
        FollowScreenReaders(address);
    }
}

void ServeScreenReadersOnX11(ScreenWindow& window) {
    ReaderFrame frame;
    frame.placement = client.presentation.placement;
    frame.surfaceWidth = client.presentation.surfaceWidth;
    frame.surfaceHeight = client.presentation.surfaceHeight;
    frame.screenX = client.presentation.screenX;
    frame.screenY = client.presentation.screenY;
    frame.active = client.pointer.focused;
    ServeScreenReaders(window, frame);
}

}  // namespace x11
