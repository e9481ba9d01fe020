// What the screen readers' room needs of the Wayland backend. No window
// property names the accessibility bus here: the session bus is asked for
// it once a reader is on.
#include <algorithm>

#include "../posix/screen_readers.h"
#include "wayland_client.h"

namespace wayland {

namespace {

// The picture's place in surface coordinates, which a reader's extents are
// told in; at a fractional scale a box's edges are rounded.
Placement SurfacePlacement() {
    const Presentation& presentation = client.presentation;
    Placement placement = presentation.placement;
    if (presentation.bufferWidth > 0 && presentation.bufferWidth != presentation.surfaceWidth) {
        const auto toSurface = [&](int pixels) {
            return pixels * presentation.surfaceWidth / presentation.bufferWidth;
        };
        placement.left = toSurface(placement.left);
        placement.top = toSurface(placement.top);
        placement.scale = std::max(1, toSurface(placement.scale));
    }
    return placement;
}

}  // namespace

void ServeScreenReadersOnWayland() {
    if (client.presentation.shown == nullptr) {
        return;  // the first picture goes out before anything is asked
    }
    if (!client.followingReaders) {
        client.followingReaders = true;
        FollowScreenReaders("");
    }
    ReaderFrame frame;
    frame.placement = SurfacePlacement();
    frame.surfaceWidth = client.presentation.surfaceWidth;
    frame.surfaceHeight = client.presentation.surfaceHeight;
    frame.active = client.keyboard.focused;
    ServeScreenReaders(*client.window, frame);
}

}  // namespace wayland
