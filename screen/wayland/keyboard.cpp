// Keys on Wayland: the compositor's keymap through libxkbcommon, compose
// sequences from the locale's tables, and the repeat the compositor leaves
// to its clients.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "../key_funnel.h"
#include "../xkb/key_places.h"
#include "wayland_client.h"

namespace wayland {

namespace {

// xkb numbers keys from the kernel's codes plus 8.
constexpr uint32_t XKB_KEYCODE_OFFSET = 8;

Keyboard& keyboard = client.keyboard;

void StopRepeat() {
    keyboard.repeating = false;
}

void DropKeymap() {
    xkb_state_unref(keyboard.state);
    xkb_keymap_unref(keyboard.keymap);
    keyboard.state = nullptr;
    keyboard.keymap = nullptr;
}

void DropPendingKeymap() {
    if (keyboard.keymapFd >= 0) {
        close(keyboard.keymapFd);
        keyboard.keymapFd = -1;
    }
}

// Compiling a keymap takes longer than everything else the window does
// before its first picture, and nothing there needs it: it waits for the
// first key, or for the first picture to be out.
void HandleKeymap(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t format, int32_t fd,
                  uint32_t size) {
    DropPendingKeymap();
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    DropKeymap();
    StopRepeat();
    keyboard.keymapFd = fd;
    keyboard.keymapSize = size;
}

void HandleEnter(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t serial,
                 wl_surface* /*surface*/, wl_array* /*keys*/) {
    // Keys already held when the focus came are no presses of ours.
    client.inputSerial = serial;
    keyboard.focused = true;
    UpdateMouse();
}

void HandleLeave(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                 wl_surface* /*surface*/) {
    keyboard.focused = false;
    StopRepeat();
    // A sequence begun before the focus went is not to finish with a key
    // pressed after it came back.
    keyboard.composer.Reset();
    client.pointer.buttons = 0;  // a release elsewhere would never reach us
    UpdateMouse();
}

bool IsActive(const char* modifier) {
    return xkb_state_mod_name_is_active(keyboard.state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
}

SymbolCharacter WithCharacter(xkb_keysym_t symbol) {
    return {symbol, xkb_keysym_to_utf32(symbol)};
}

void HandlePress(uint32_t code, uint32_t serial, bool repeat) {
    PressedKey press;
    press.modifiers.shift = IsActive(XKB_MOD_NAME_SHIFT);
    press.modifiers.control = IsActive(XKB_MOD_NAME_CTRL);
    press.modifiers.alt = IsActive(XKB_MOD_NAME_ALT);
    press.modifiers.numLock = IsActive(XKB_MOD_NAME_NUM);
    press.groupCount = static_cast<int>(std::min<xkb_layout_index_t>(
        xkb_keymap_num_layouts_for_key(keyboard.keymap, code), KEY_GROUP_LIMIT));
    for (int group = 0; group < press.groupCount; ++group) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(
            keyboard.keymap, code, static_cast<xkb_layout_index_t>(group), 0, &symbols);
        press.groups[group] = WithCharacter(count > 0 ? symbols[0] : XKB_KEY_NoSymbol);
    }
    press.activeGroup = static_cast<int>(xkb_state_key_get_layout(keyboard.state, code));
    press.usLetter = UsLetterOfKey(code);
    press.typed = {xkb_state_key_get_one_sym(keyboard.state, code),
                   xkb_state_key_get_utf32(keyboard.state, code)};
    press.repeat = repeat;
    press.stamp = serial;
    if (FeedKeyPress(*client.window, press, &keyboard.composer) == KeyAction::ToggleFullScreen) {
        SetFullScreen(!client.shell.fullScreen);
    }
}

void HandleKey(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t serial, uint32_t /*time*/,
               uint32_t key, uint32_t state) {
    CompilePendingKeymap();
    if (keyboard.state == nullptr) {
        return;
    }
    const uint32_t code = key + XKB_KEYCODE_OFFSET;
    if (state == WL_KEYBOARD_KEY_STATE_RELEASED) {
        if (keyboard.repeating && code == keyboard.repeatKey) {
            StopRepeat();
        }
        return;
    }
    client.inputSerial = serial;
    HandlePress(code, serial, false);
    if (keyboard.repeatRate > 0 && xkb_keymap_key_repeats(keyboard.keymap, code)) {
        keyboard.repeating = true;
        keyboard.repeatKey = code;
        keyboard.repeatSerial = serial;
        keyboard.nextRepeat = MonotonicNow() + keyboard.repeatDelay * 1000000LL;
    }
}

void HandleModifiers(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                     uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    CompilePendingKeymap();
    if (keyboard.state != nullptr) {
        xkb_state_update_mask(keyboard.state, depressed, latched, locked, 0, 0, group);
    }
}

void HandleRepeatInfo(void* /*data*/, wl_keyboard* /*keyboard*/, int32_t rate, int32_t delay) {
    keyboard.repeatRate = std::max(rate, 0);
    keyboard.repeatDelay = std::max(delay, 0);
    if (keyboard.repeatRate == 0) {
        StopRepeat();
    }
}

constexpr wl_keyboard_listener KEYBOARD_LISTENER = {
    HandleKeymap, HandleEnter, HandleLeave, HandleKey, HandleModifiers, HandleRepeatInfo};

}  // namespace

void SetUpKeyboard() {
    if (keyboard.keyboard == nullptr) {
        keyboard.keyboard = wl_seat_get_keyboard(client.seat);
        wl_keyboard_add_listener(keyboard.keyboard, &KEYBOARD_LISTENER, nullptr);
    }
}

void CompilePendingKeymap() {
    if (keyboard.keymapFd < 0) {
        return;
    }
    const int fd = keyboard.keymapFd;
    const uint32_t size = keyboard.keymapSize;
    keyboard.keymapFd = -1;
    if (keyboard.context == nullptr) {
        keyboard.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    }
    void* text = keyboard.context != nullptr ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                                             : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED) {
        return;
    }
    // The text ends in a NUL, which the parser must not see.
    keyboard.keymap = xkb_keymap_new_from_buffer(keyboard.context, static_cast<const char*>(text),
                                                 size > 0 ? size - 1 : 0, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keyboard.keymap != nullptr) {
        keyboard.state = xkb_state_new(keyboard.keymap);
    }
}

void ReleaseKeyboard() {
    if (keyboard.keyboard != nullptr) {
        if (wl_keyboard_get_version(keyboard.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(keyboard.keyboard);
        } else {
            wl_keyboard_destroy(keyboard.keyboard);
        }
    }
    DropPendingKeymap();
    DropKeymap();
    xkb_context_unref(keyboard.context);
    keyboard = Keyboard();
}

void RepeatKeys(long long now) {
    while (keyboard.repeating && now >= keyboard.nextRepeat) {
        keyboard.nextRepeat += 1000000000LL / keyboard.repeatRate;
        HandlePress(keyboard.repeatKey, keyboard.repeatSerial, true);
    }
}

long long NextRepeat() {
    return keyboard.repeating ? keyboard.nextRepeat : 0;
}

}  // namespace wayland
