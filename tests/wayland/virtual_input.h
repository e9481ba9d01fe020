// Keys and pointer input sent to a Wayland compositor as if from devices of
// its own, through the virtual keyboard and virtual pointer protocols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct xkb_context;
struct xkb_keymap;

class VirtualInput {
  public:
    VirtualInput() = default;
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;
    ~VirtualInput();

    // Connects to the compositor's socket (a path) and creates a keyboard
    // with the US layout and a pointer. Returns false with the reason.
    bool Connect(const std::string& socketPath, std::string& error);

    // Gives the keyboard the keymap of an xkb layout with its options
    // ("compose:ralt"; empty for none). Returns false with the reason.
    bool SetKeyboard(const std::string& layout, const std::string& options, std::string& error);
    // One press of the key with xkb keycode `keycode` while `modifiers` are
    // held, named as xkbcommon names them.
    void PressKeycode(uint32_t keycode, const std::vector<std::string>& modifiers = {});
    // UTF-8 text, one press a character, Shift held where the layout needs it.
    void TypeText(const std::string& utf8);
    // One press of the key giving `keysym` while `modifiers` are held, named
    // as xkbcommon names them (XKB_MOD_NAME_ALT...).
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {});
    // The key giving `keysym` held down, or let go.
    void HoldKey(uint32_t keysym, bool down);
    // Moves the pointer to layout point (x, y) of a layout `width` by
    // `height`, presses and releases the left button there, then moves it to
    // the layout's bottom right corner, out of the way of screenshots.
    void Click(int x, int y, int width, int height);

  private:
    // The key code (evdev) and whether Shift is needed for `keysym`; false
    // where the layout has no key for it.
    bool FindKey(uint32_t keysym, uint32_t& key, bool& shift) const;
    void MovePointer(int x, int y, int width, int height);
    void SendKey(uint32_t key, const std::vector<std::string>& modifiers);
    uint32_t Now() const;
    void Flush();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;

    friend void HandleInputGlobal(void*, wl_registry*, uint32_t, const char*, uint32_t);
};
