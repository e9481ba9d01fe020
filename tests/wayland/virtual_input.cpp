#include "virtual_input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

// Runs inside Connect's first roundtrip, once for each global announced. It stands outside the
// unnamed namespace because VirtualInput's friend declaration names a function of the global
// namespace. With several seats the first one announced is kept.
void HandleInputGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t /*version*/) {
    auto* input = static_cast<VirtualInput*>(data);
    const std::string offered = interface;
    if (offered == wl_seat_interface.name && input->seat_ == nullptr) {
        input->seat_ =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (offered == zwp_virtual_keyboard_manager_v1_interface.name) {
        input->keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (offered == zwlr_virtual_pointer_manager_v1_interface.name) {
        input->pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

namespace {

// Present though empty: libwayland aborts on an event whose listener entry is null.
void HandleGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener REGISTRY_LISTENER = {HandleInputGlobal, HandleGlobalRemoved};

// Decodes one UTF-8 sequence at `i`, advancing past it.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
    // The lead byte tells how many bytes follow. For C3 A9, extra is 1, the lead keeps 0xC3 & 0x1F
    // = 3, and (3 << 6) | 0x29 gives 0xE9, é. A sequence cut off by the end of the text yields the
    // bits read so far. The caller ensures that `i` is inside the text.
    const auto lead = static_cast<unsigned char>(text[i++]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return code;
}

}  // namespace

// Also cleans up after a Connect that failed halfway: what was never created is still null, and
// the xkbcommon unref calls accept null.
VirtualInput::~VirtualInput() {
    if (keyboard_ != nullptr) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    }
    if (pointer_ != nullptr) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
    }
    if (display_ != nullptr) {
        // Disconnecting does not send buffered requests, so the roundtrip carries the two destroy
        // requests out first.
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

bool VirtualInput::Connect(const std::string& socketPath, std::string& error) {
    display_ = wl_display_connect(socketPath.c_str());
    if (display_ == nullptr) {
        error = "cannot connect to " + socketPath;
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
    // The globals arrive as events, so the members checked next are filled only once this returns.
    wl_display_roundtrip(display_);
    if (seat_ == nullptr || keyboardManager_ == nullptr || pointerManager_ == nullptr) {
        error = "the compositor offers no seat, virtual keyboard or virtual pointer";
        return false;
    }
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Created before SetKeyboard, which sends its keymap through this object.
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager_, seat_);
    if (context_ == nullptr || !SetKeyboard("us", "", error)) {
        return false;
    }
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager_, seat_);
    // A refusal arrives as a protocol error, which shows only when the connection is next read.
    if (wl_display_roundtrip(display_) < 0) {
        error = "the compositor refused the virtual devices";
        return false;
    }
    return true;
}

bool VirtualInput::SetKeyboard(const std::string& layout, const std::string& options,
                               std::string& error) {
    const xkb_rule_names names = {"evdev", "pc105", layout.c_str(), "", options.c_str()};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        error = "cannot compile the keymap of " + layout;
        return false;
    }
    // The old keymap is dropped only after the new one compiled, so an unknown layout leaves the
    // previous one in use.
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    // Counts the terminating zero, so that a reader mapping the file finds a complete C string.
    const size_t size = std::strlen(text) + 1;
    const int file = memfd_create("virtual-keymap", MFD_CLOEXEC);
    const bool written = file >= 0 && write(file, text, size) == static_cast<ssize_t>(size);
    free(text);
    if (written) {
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                       static_cast<uint32_t>(size));
    }
    // libwayland duplicates the descriptor when the request is queued, so ours can be closed
    // before anything is sent.
    if (file >= 0) {
        close(file);
    }
    if (!written || wl_display_roundtrip(display_) < 0) {
        error = "cannot hand the keymap over";
        return false;
    }
    return true;
}

// Searches the first layout only, its plain and Shift levels, from the lowest key code up; the
// first match wins. On a US layout `A` is at level 1 of xkb keycode 38, giving key 30 with Shift.
// A symbol that needs a higher level, such as AltGr's, is not found, and the outputs then stay
// untouched.
bool VirtualInput::FindKey(uint32_t keysym, uint32_t& key, bool& shift) const {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
         code <= xkb_keymap_max_keycode(keymap_); ++code) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &symbols);
            if (count == 1 && symbols[0] == keysym) {
                key = code - 8;  // xkb numbers keys from evdev's plus 8
                shift = level == 1;
                return true;
            }
        }
    }
    return false;
}

// Only a millisecond timestamp for events; cut to 32 bits, it wraps after about 49 days.
uint32_t VirtualInput::Now() const {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A full roundtrip rather than a bare flush, so that it waits until the compositor has processed
// the requests.
void VirtualInput::Flush() {
    wl_display_roundtrip(display_);
}

// The modifier keys go down and up as on a real keyboard, and the state they
// make is sent beside them: the compositor passes on both, and programs
// differ in which they follow.
void VirtualInput::SendKey(uint32_t key, const std::vector<std::string>& modifiers) {
    uint32_t mask = 0;
    std::vector<uint32_t> held;
    for (const std::string& name : modifiers) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, name.c_str());
        uint32_t modifierKey = 0;
        bool shift = false;
        // Any name other than Shift's or Ctrl's is pressed as the left Alt key.
        const xkb_keysym_t keysym = name == XKB_MOD_NAME_SHIFT  ? XKB_KEY_Shift_L
                                    : name == XKB_MOD_NAME_CTRL ? XKB_KEY_Control_L
                                                                : XKB_KEY_Alt_L;
        // A modifier the keymap lacks, or has no key for, is left out, and the main key is still
        // pressed.
        if (index != XKB_MOD_INVALID && FindKey(keysym, modifierKey, shift)) {
            // Shift has index 0 and Control index 2, so holding both makes the mask 1 | 4 = 5.
            mask |= 1u << index;
            held.push_back(modifierKey);
            zwp_virtual_keyboard_v1_key(keyboard_, Now(), modifierKey,
                                        WL_KEYBOARD_KEY_STATE_PRESSED);
        }
    }
    // Sent before the key so that the key is interpreted with the mask. The zeros keep nothing
    // latched or locked and select layout 0, the one FindKey searches.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard_, Now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard_, Now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
    for (const uint32_t modifierKey : held) {
        zwp_virtual_keyboard_v1_key(keyboard_, Now(), modifierKey, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    Flush();
}

void VirtualInput::TypeText(const std::string& utf8) {
    // NextCodePoint advances `i`, by at least one byte. Characters without a key are skipped
    // silently.
    for (size_t i = 0; i < utf8.size();) {
        uint32_t key = 0;
        bool shift = false;
        if (FindKey(xkb_utf32_to_keysym(NextCodePoint(utf8, i)), key, shift)) {
            SendKey(key, shift ? std::vector<std::string>{XKB_MOD_NAME_SHIFT}
                               : std::vector<std::string>{});
        }
    }
}

void VirtualInput::PressKeycode(uint32_t keycode, const std::vector<std::string>& modifiers) {
    SendKey(keycode - 8, modifiers);
}

void VirtualInput::PressKey(uint32_t keysym, const std::vector<std::string>& modifiers) {
    uint32_t key = 0;
    bool shift = false;
    // Holds just the modifiers the caller names; the Shift that FindKey reports is not added.
    if (FindKey(keysym, key, shift)) {
        SendKey(key, modifiers);
    }
}

// Sends no modifier state. The key is looked up anew on release, so the keymap must be the same
// for both calls of a pair.
void VirtualInput::HoldKey(uint32_t keysym, bool down) {
    uint32_t key = 0;
    bool shift = false;
    if (FindKey(keysym, key, shift)) {
        zwp_virtual_keyboard_v1_key(
            keyboard_, Now(), key,
            down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        Flush();
    }
}

// The position is a fraction of the extents: x 640 of width 1280 is halfway across. Coordinates
// must not be negative, as they are sent unsigned. The frame marks the end of one group of pointer
// events.
void VirtualInput::MovePointer(int x, int y, int width, int height) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, Now(), static_cast<uint32_t>(x),
                                            static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                                            static_cast<uint32_t>(height));
    zwlr_virtual_pointer_v1_frame(pointer_);
    Flush();
}

void VirtualInput::Click(int x, int y, int width, int height) {
    MovePointer(x, y, width, height);
    zwlr_virtual_pointer_v1_button(pointer_, Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    // Sent before the sleep; otherwise press and release would leave together and the button would
    // not be seen held.
    Flush();
    // Held across a few of the program's 10 ms passes, so that one of them sees it.
    usleep(50000);
    zwlr_virtual_pointer_v1_button(pointer_, Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    Flush();
    // The last point inside the layout: (1279, 1023) for 1280 by 1024.
    MovePointer(width - 1, height - 1, width, height);
}
