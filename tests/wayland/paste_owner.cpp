// A clipboard owner of the test's own: it takes the selection through the
// data-control protocol, which needs neither a window nor the focus. One that
// never finishes offers UTF-8 text, and on each request writes nothing
// ("silent"), the start of a number ("partial"), digits without end
// ("endless") or a digit every 0.9 s ("trickle"), never closing the pipe.
// One that finishes ("complete TYPE BYTES") offers the one type named and
// writes the bytes whole to each request.
// It writes "offered" once it holds the selection and "asked" at each
// request, a line each, and runs until killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

struct Owner {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::string mode;
    std::string text;        // what a complete owner writes
    std::vector<int> pipes;  // the requests', held open
};

void HandleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                  uint32_t /*version*/) {
    auto* owner = static_cast<Owner*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && owner->seat == nullptr) {
        owner->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        owner->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}

void HandleGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener REGISTRY_LISTENER = {HandleGlobal, HandleGlobalRemoved};

void HandleSend(void* data, zwlr_data_control_source_v1* /*source*/, const char* /*mime*/,
                int32_t fd) {
    auto* owner = static_cast<Owner*>(data);
    if (owner->mode == "complete") {
        const ssize_t written = write(fd, owner->text.data(), owner->text.size());
        (void)written;
        close(fd);
        std::printf("asked\n");
        std::fflush(stdout);
        return;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    owner->pipes.push_back(fd);
    if (owner->mode == "partial") {
        const ssize_t written = write(fd, "12", 2);
        (void)written;
    }
    std::printf("asked\n");
    std::fflush(stdout);
}

void HandleCancelled(void* /*data*/, zwlr_data_control_source_v1* /*source*/) {}

const zwlr_data_control_source_v1_listener SOURCE_LISTENER = {HandleSend, HandleCancelled};

void HandleDataOffer(void* /*data*/, zwlr_data_control_device_v1* /*device*/,
                     zwlr_data_control_offer_v1* offer) {
    zwlr_data_control_offer_v1_destroy(offer);
}

void HandleSelection(void* /*data*/, zwlr_data_control_device_v1* /*device*/,
                     zwlr_data_control_offer_v1* /*offer*/) {}

void HandleFinished(void* /*data*/, zwlr_data_control_device_v1* /*device*/) {}

void HandlePrimarySelection(void* /*data*/, zwlr_data_control_device_v1* /*device*/,
                            zwlr_data_control_offer_v1* /*offer*/) {}

const zwlr_data_control_device_v1_listener DEVICE_LISTENER = {
    HandleDataOffer, HandleSelection, HandleFinished, HandlePrimarySelection};

// How long a trickling owner takes over each digit.
constexpr int TRICKLE_PAUSE_MS = 900;

// Writes `digits` into each pipe the reader still holds (a full one takes
// nothing); one whose reader left is closed.
void WriteDigits(Owner& owner, const std::string& digits) {
    for (size_t i = 0; i < owner.pipes.size();) {
        if (write(owner.pipes[i], digits.data(), digits.size()) < 0 && errno == EPIPE) {
            close(owner.pipes[i]);
            owner.pipes.erase(owner.pipes.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Owner owner;
    owner.mode = argc > 1 ? argv[1] : "silent";
    const bool complete = owner.mode == "complete" && argc > 3;
    const char* type = complete ? argv[2] : "text/plain;charset=utf-8";
    owner.text = complete ? argv[3] : "";
    const bool endless = owner.mode == "endless";
    const bool trickling = owner.mode == "trickle";
    const std::string digits(endless ? 65536 : 1, '1');
    signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "paste_owner: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, &owner);
    wl_display_roundtrip(display);
    if (owner.seat == nullptr || owner.manager == nullptr) {
        std::fprintf(stderr, "paste_owner: the compositor offers no seat or data control\n");
        return 1;
    }
    zwlr_data_control_device_v1* device =
        zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_device_v1_add_listener(device, &DEVICE_LISTENER, &owner);
    zwlr_data_control_source_v1* source =
        zwlr_data_control_manager_v1_create_data_source(owner.manager);
    zwlr_data_control_source_v1_add_listener(source, &SOURCE_LISTENER, &owner);
    zwlr_data_control_source_v1_offer(source, type);
    zwlr_data_control_device_v1_set_selection(device, source);
    if (wl_display_roundtrip(display) < 0) {
        return 1;
    }
    std::printf("offered\n");
    std::fflush(stdout);
    for (;;) {
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        wl_display_flush(display);
        // The connection, and each pipe to fill, as it takes more.
        std::vector<pollfd> watched = {{wl_display_get_fd(display), POLLIN, 0}};
        for (const int pipe : endless ? owner.pipes : std::vector<int>()) {
            watched.push_back({pipe, POLLOUT, 0});
        }
        const bool timedOut =
            poll(watched.data(), watched.size(), trickling ? TRICKLE_PAUSE_MS : -1) == 0;
        if (watched[0].revents != 0) {
            if (wl_display_read_events(display) < 0) {
                return 1;
            }
        } else {
            wl_display_cancel_read(display);
        }
        wl_display_dispatch_pending(display);
        if (endless || (trickling && timedOut)) {
            WriteDigits(owner, digits);
        }
    }
}
