// The clipboard on Wayland, through wl_data_device. A paste is read from a
// pipe in the loop's own time, never waited for, and never takes the
// selection from its owner; a copy is offered until another client takes
// the selection.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wayland_client.h"

namespace wayland {

namespace {

// The text types we read, best first, and whether each is Latin-1.
struct TextType {
    const char* mime;
    bool latin1;
};

constexpr TextType TEXT_TYPES[] = {
    {"text/plain;charset=utf-8", false},
    {"UTF8_STRING", false},
    {"text/plain", true},
    {"STRING", true},
};

constexpr int NO_TEXT = static_cast<int>(sizeof(TEXT_TYPES) / sizeof(TEXT_TYPES[0]));

Clipboard& clipboard = client.clipboard;

// Each offer carries, as its user data, the index of the best text type
// it announced so far.
int BestType(wl_data_offer* offer) {
    return static_cast<int>(reinterpret_cast<intptr_t>(wl_data_offer_get_user_data(offer)));
}

void HandleOfferType(void* /*data*/, wl_data_offer* offer, const char* mime) {
    for (int type = 0; type < BestType(offer); ++type) {
        if (std::strcmp(mime, TEXT_TYPES[type].mime) == 0) {
            wl_data_offer_set_user_data(offer,
                                        reinterpret_cast<void*>(static_cast<intptr_t>(type)));
        }
    }
}

void HandleOfferActions(void* /*data*/, wl_data_offer* /*offer*/, uint32_t /*actions*/) {}

void HandleOfferAction(void* /*data*/, wl_data_offer* /*offer*/, uint32_t /*action*/) {}

constexpr wl_data_offer_listener OFFER_LISTENER = {HandleOfferType, HandleOfferActions,
                                                   HandleOfferAction};

void Forget(wl_data_offer*& offer) {
    if (offer != nullptr) {
        wl_data_offer_destroy(offer);
        offer = nullptr;
    }
}

void HandleDataOffer(void* /*data*/, wl_data_device* /*device*/, wl_data_offer* offer) {
    wl_data_offer_add_listener(offer, &OFFER_LISTENER,
                               reinterpret_cast<void*>(static_cast<intptr_t>(NO_TEXT)));
}

void HandleDragEnter(void* /*data*/, wl_data_device* /*device*/, uint32_t /*serial*/,
                     wl_surface* /*surface*/, wl_fixed_t /*x*/, wl_fixed_t /*y*/,
                     wl_data_offer* offer) {
    Forget(clipboard.dragged);
    clipboard.dragged = offer;
}

void HandleDragLeave(void* /*data*/, wl_data_device* /*device*/) {
    Forget(clipboard.dragged);
}

void HandleDragMotion(void* /*data*/, wl_data_device* /*device*/, uint32_t /*time*/,
                      wl_fixed_t /*x*/, wl_fixed_t /*y*/) {}

void HandleDrop(void* /*data*/, wl_data_device* /*device*/) {
    Forget(clipboard.dragged);
}

void HandleSelection(void* /*data*/, wl_data_device* /*device*/, wl_data_offer* offer) {
    Forget(clipboard.selection);
    clipboard.selection = offer;
}

constexpr wl_data_device_listener DEVICE_LISTENER = {HandleDataOffer, HandleDragEnter,
                                                     HandleDragLeave, HandleDragMotion,
                                                     HandleDrop,      HandleSelection};

void HandleSourceTarget(void* /*data*/, wl_data_source* /*source*/, const char* /*mime*/) {}

// The copied text goes out whole: it is a few bytes, far below what a pipe
// holds, and a reader that went away is no concern of ours.
void HandleSourceSend(void* /*data*/, wl_data_source* /*source*/, const char* /*mime*/,
                      int32_t fd) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const ssize_t written = write(fd, clipboard.copied.data(), clipboard.copied.size());
    (void)written;
    close(fd);
}

void DropSource() {
    if (clipboard.source != nullptr) {
        wl_data_source_destroy(clipboard.source);
        clipboard.source = nullptr;
    }
}

// Another client took the selection.
void HandleSourceCancelled(void* /*data*/, wl_data_source* /*source*/) {
    DropSource();
}

void HandleSourceDropPerformed(void* /*data*/, wl_data_source* /*source*/) {}

void HandleSourceFinished(void* /*data*/, wl_data_source* /*source*/) {}

void HandleSourceAction(void* /*data*/, wl_data_source* /*source*/, uint32_t /*action*/) {}

constexpr wl_data_source_listener SOURCE_LISTENER = {
    HandleSourceTarget,        HandleSourceSend,     HandleSourceCancelled,
    HandleSourceDropPerformed, HandleSourceFinished, HandleSourceAction};

// The paste goes to the program where it is `complete`, else is dropped.
void EndPaste(bool complete) {
    if (complete) {
        FinishPaste(*client.window, clipboard.paste);
    }
    DropPaste(clipboard.paste);
    close(clipboard.pasteFd);
    clipboard.pasteFd = -1;
}

}  // namespace

void SetUpClipboard() {
    if (clipboard.device == nullptr && clipboard.manager != nullptr && client.seat != nullptr) {
        clipboard.device = wl_data_device_manager_get_data_device(clipboard.manager, client.seat);
        wl_data_device_add_listener(clipboard.device, &DEVICE_LISTENER, nullptr);
    }
}

void ReleaseClipboard() {
    if (clipboard.pasteFd >= 0) {
        EndPaste(false);
    }
    Forget(clipboard.selection);
    Forget(clipboard.dragged);
    DropSource();
    if (clipboard.device != nullptr) {
        if (wl_data_device_get_version(clipboard.device) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
            wl_data_device_release(clipboard.device);
        } else {
            wl_data_device_destroy(clipboard.device);
        }
        clipboard.device = nullptr;
    }
}

void RequestPaste() {
    const std::string* ownCopy = clipboard.source != nullptr ? &clipboard.copied : nullptr;
    const int type = clipboard.selection != nullptr ? BestType(clipboard.selection) : NO_TEXT;
    // Another owner with no text on offer has nothing to give.
    if ((ownCopy == nullptr && type == NO_TEXT) ||
        !StartPaste(*client.window, clipboard.paste, ownCopy, MonotonicNow())) {
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        DropPaste(clipboard.paste);
        return;
    }
    wl_data_offer_receive(clipboard.selection, TEXT_TYPES[type].mime, pipeFds[1]);
    close(pipeFds[1]);
    wl_display_flush(client.display);
    clipboard.pasteFd = pipeFds[0];
    clipboard.paste.latin1 = TEXT_TYPES[type].latin1;
}

// Only a text under the limit is taken; a longer one is refused whole, the
// rest left unread.
void ReadPaste() {
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(clipboard.pasteFd, buffer, sizeof(buffer));
        if (count > 0) {
            if (!GatherPaste(clipboard.paste, buffer, static_cast<size_t>(count))) {
                EndPaste(false);
                return;
            }
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            if (count == 0 || errno != EAGAIN) {
                EndPaste(count == 0);
            }
            return;
        }
    }
}

void CheckPasteDeadline(long long now) {
    if (DropOverduePaste(clipboard.paste, now)) {
        EndPaste(false);
    }
}

int PasteFd() {
    return clipboard.pasteFd;
}

void OfferCopy(const std::string& utf8, uint32_t serial) {
    clipboard.copied = utf8;
    if (clipboard.manager == nullptr || clipboard.device == nullptr) {
        return;
    }
    DropSource();
    clipboard.source = wl_data_device_manager_create_data_source(clipboard.manager);
    wl_data_source_add_listener(clipboard.source, &SOURCE_LISTENER, nullptr);
    // What is copied is digits and an x: the same bytes in Latin-1.
    for (const TextType& type : TEXT_TYPES) {
        wl_data_source_offer(clipboard.source, type.mime);
    }
    wl_data_device_set_selection(clipboard.device, clipboard.source, serial);
}

}  // namespace wayland
