// The clipboard on Wayland, through wl_data_device. A paste is read from a
// pipe in the loop's own time, never waited for, and never takes the
// selection from its owner; a copy is offered until another client takes
// the selection.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text_types.h"
#include "wayland_client.h"

namespace wayland {

namespace {

Clipboard& clipboard = client.clipboard;

// What an offer's types announced so far: the best text type among them,
// as the owner spells it, kept as the offer's user data.
struct OfferedText {
    int type = NO_TEXT_TYPE;
    std::string name;
};

OfferedText& Offered(wl_data_offer* offer) {
    return *static_cast<OfferedText*>(wl_data_offer_get_user_data(offer));
}

void HandleOfferType(void* /*data*/, wl_data_offer* offer, const char* mime) {
    OfferedText& offered = Offered(offer);
    const int type = FindTextType(mime);
    if (type < offered.type) {
        offered.type = type;
        offered.name = mime;
    }
}

void HandleOfferActions(void* /*data*/, wl_data_offer* /*offer*/, uint32_t /*actions*/) {}

void HandleOfferAction(void* /*data*/, wl_data_offer* /*offer*/, uint32_t /*action*/) {}

constexpr wl_data_offer_listener OFFER_LISTENER = {HandleOfferType, HandleOfferActions,
                                                   HandleOfferAction};

void Forget(wl_data_offer*& offer) {
    if (offer != nullptr) {
        delete &Offered(offer);
        wl_data_offer_destroy(offer);
        offer = nullptr;
    }
}

void HandleDataOffer(void* /*data*/, wl_data_device* /*device*/, wl_data_offer* offer) {
    wl_data_offer_add_listener(offer, &OFFER_LISTENER, new OfferedText());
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
        if (clipboard.pasteEncoding == TextEncoding::Utf8OrLatin1) {
            clipboard.paste.latin1 = !IsValidUtf8(clipboard.paste.bytes);
        }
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
    const OfferedText* offered =
        clipboard.selection != nullptr ? &Offered(clipboard.selection) : nullptr;
    // Another owner with no text on offer has nothing to give.
    if ((ownCopy == nullptr && (offered == nullptr || offered->type == NO_TEXT_TYPE)) ||
        !StartPaste(*client.window, clipboard.paste, ownCopy, MonotonicNow())) {
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        DropPaste(clipboard.paste);
        return;
    }
    wl_data_offer_receive(clipboard.selection, offered->name.c_str(), pipeFds[1]);
    close(pipeFds[1]);
    wl_display_flush(client.display);
    clipboard.pasteFd = pipeFds[0];
    const TextEncoding encoding = TEXT_TYPES[offered->type].encoding;
    clipboard.pasteEncoding = encoding;
    clipboard.paste.latin1 = encoding == TextEncoding::Latin1;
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
        wl_data_source_offer(clipboard.source, type.name);
    }
    wl_data_device_set_selection(clipboard.device, clipboard.source, serial);
}

}  // namespace wayland
