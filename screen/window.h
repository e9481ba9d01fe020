// The runtime's window, shared with the backend that shows it (backend.h).
// The runtime draws into `framebuffer`; the backend presents it and feeds
// `keys`, `mouse` and `paste` through the helpers below, and changes the
// window in no other way.
//
// What a backend writes here is plain data of fixed size: a backend module
// has a C++ library of its own, so nothing one side allocates may be freed
// by the other.
#pragma once

#include <cstdint>
#include <string>

#include "key_queue.h"
#include "placement.h"
#include "raster.h"
#include "screen.h"

// A press that came and went between two polls would otherwise never be
// seen: it is kept, where it happened, until a poll has reported it.
struct PendingPress {
    bool waiting = false;
    MouseReport report = {-1, -1, -1, 0};
};

// A requested clipboard text, handed out once on the pass it arrives.
struct PendingPaste {
    bool arrived = false;
    bool latin1 = false;  // else UTF-8
    size_t length = 0;
    char bytes[CLIPBOARD_TEXT_LIMIT] = {};
};

// What a screen reader is told of the program's fields, as the program
// last described them (DescribeFields): plain data of fixed size, read by a
// module of its own.
constexpr int READABLE_FIELD_LIMIT = 4;
constexpr size_t READABLE_TEXT_LIMIT = 16;
constexpr size_t ANNOUNCEMENT_LIMIT = 64;
struct ReadableField {
    char name[READABLE_TEXT_LIMIT] = {};  // UTF-8
    char text[READABLE_TEXT_LIMIT] = {};  // code page 437, as the box shows it
    int left = 0;                         // the box, in picture pixels, inclusive
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// `changed` is set when any of it took a new value; a backend that passes
// the fields on clears it once it has. Each announcement counts one more in
// `announced`, so that a reader is told each new one once, whenever it
// looks; of several between two looks only the latest is kept.
struct ReadableView {
    bool changed = false;
    int fieldCount = 0;
    int selected = -1;  // the field typed keys go to
    ReadableField fields[READABLE_FIELD_LIMIT];
    unsigned long announced = 0;
    char announcement[ANNOUNCEMENT_LIMIT] = {};  // UTF-8
};

// The keys pressed, as a screen reader hears them: a ring the funnel
// writes each press into and the readers' room reads on from where it
// stopped, whose oldest keys a room that fell behind misses.
constexpr int HEARD_KEY_LIMIT = 16;
// The modifiers held, in the bits the X protocol gives them, which the
// readers' bus takes too.
enum HeardModifier : int {
    HEARD_SHIFT = 1 << 0,
    HEARD_CONTROL = 1 << 2,
    HEARD_ALT = 1 << 3,
    HEARD_NUM_LOCK = 1 << 4,
};
struct HeardKey {
    uint32_t symbol = 0;     // the key symbol it gives with the modifiers held
    char32_t character = 0;  // what it types; 0 for none
    int modifiers = 0;       // HeardModifier bits
};
struct HeardKeys {
    unsigned long count = 0;  // ever heard: the latest is at (count - 1) % HEARD_KEY_LIMIT
    HeardKey keys[HEARD_KEY_LIMIT];
};

struct ScreenWindow {
    std::string title;  // UTF-8
    int scale = 0;      // requested by the user; 0 lets the desktop decide
    // Drawing sets `changed` for any pixel that took a new value, even when a
    // later write of the same pass put the old one back: the backend compares
    // with what it last presented before presenting again, and clears it.
    Raster framebuffer;
    KeyQueue keys;
    MouseReport mouse = {-1, -1, -1, 0};  // as it is now, in picture pixels
    PendingPress press;
    PendingPaste paste;
    ReadableView readable;
    HeardKeys heard;
};

// What every backend feeds the runtime through.
//
// Text the user typed, UTF-8: each character code page 437 has becomes one
// key; characters it lacks, and those that would read as control bytes,
// are dropped.
void QueueTypedText(ScreenWindow& window, const std::string& utf8);
// One character typed, as QueueTypedText takes each.
void QueueTypedCodePoint(ScreenWindow& window, char32_t codePoint);
// A key string of the key table, with the time the window system stamped
// the press with (0 where it gives none).
void QueueKey(ScreenWindow& window, const std::string& key, unsigned long stamp = 0);
// The clipboard's text that a request asked for, in UTF-8 or Latin-1; one
// longer than CLIPBOARD_TEXT_LIMIT bytes is no paste.
void DeliverPaste(ScreenWindow& window, const std::string& bytes, bool latin1 = false);
// The window's close request, never dropped however many keys follow it.
void QueueCloseRequest(ScreenWindow& window);
// The mouse as it is now; `pressed` is a button bit that went down with this
// report, kept until a poll has seen it.
void ReportMouse(ScreenWindow& window, const MouseReport& report, int pressed = 0);

// A click of the left button at picture point (x, y), as a press and
// release made there; the pointer's report stays as it is.
void QueueClick(ScreenWindow& window, int x, int y);

// The buttons' bits in a MouseReport.
constexpr int LEFT_BUTTON_BIT = 1;
constexpr int RIGHT_BUTTON_BIT = 2;
constexpr int MIDDLE_BUTTON_BIT = 4;

// The pointer at (x, y) in window pixels, over the picture placed at
// `placement`. Outside the picture, or while the window is inactive
// (`active` false), x, y and the wheel are -1 and no button is held.
void ReportPointer(ScreenWindow& window, const Placement& placement, bool active, int x, int y,
                   int wheel, int buttons, int pressed = 0);

// The monotonic clock the backends keep their deadlines by, in nanoseconds.
long long MonotonicNow();

// The variable's value; empty where it is unset.
std::string EnvironmentValue(const char* name);
