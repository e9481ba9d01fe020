// What the rooms of the browser's backend share. The page's script keeps
// the events the browser fires in a queue of its own; the backend takes
// them from it only while the runtime waits, on the program's one thread,
// so the window changes at the same points of a pass as on the desktop.
#pragma once

#include <string>

#include "screen/backend.h"
#include "screen/paste.h"
#include "screen/placement.h"

namespace web {

// What the page's script queues; the numbers agree with page.js.
enum class EventKind {
    None = 0,
    // A key press with its `code` and `key`; a character an on-screen
    // keyboard or an input method typed comes as a press of its own.
    Key = 1,
    Pointer = 2,     // the pointer moved, or a button went down or up
    Surface = 3,     // the page's size or its device pixel ratio changed
    Focus = 4,       // the page became active or inactive
    Paste = 5,       // the text a paste event carried, or none
    FullScreen = 6,  // a double tap asked to switch full screen
};

// One event as the page hands it over: the meaning of the numbers depends
// on the kind; `text` holds what the kind carries, in UTF-8.
struct PageEvent {
    EventKind kind = EventKind::None;
    int numbers[6] = {};
    std::string text;
};

// The numbers of a key event: the modifier bits of key_reading.h and the
// stamp.
enum KeyNumber { KEY_MODIFIERS, KEY_STAMP };

// The numbers of a pointer event: device pixels from the page's top left.
enum PointerNumber {
    POINTER_X,
    POINTER_Y,
    POINTER_BUTTONS,
    POINTER_PRESSED,
    POINTER_INSIDE,
    POINTER_WHEEL,  // the wheel turned away from the user counts up, towards down
};

// The numbers of a surface event: the page's size in device pixels.
enum SurfaceNumber { SURFACE_WIDTH, SURFACE_HEIGHT };

// The numbers of a paste event: whether it carried text, the stamp of the
// key whose action it was (or of the request it answers), and whether no key
// asked for it, in which case the stamp is a new one of its own.
enum PasteNumber { PASTE_HAS_TEXT, PASTE_STAMP, PASTE_OF_ITS_OWN };

// keys.cpp
void HandleKey(ScreenWindow& window, const PageEvent& event);
// A paste that no key asked for (the browser's menu, a phone's) is taken as
// Ctrl+V, stamped `stamp`.
void QueuePasteKey(ScreenWindow& window, unsigned long stamp);

// pointer.cpp
void HandlePointer(ScreenWindow& window, const PageEvent& event);
void HandleFocus(ScreenWindow& window, const PageEvent& event);
// The pointer again, mapped through the placement now in effect.
void ReportPointerAgain(ScreenWindow& window);

// clipboard.cpp
void HandlePaste(ScreenWindow& window, const PageEvent& event);
void CheckPasteTime(long long now);
void RequestClipboard(ScreenWindow& window, unsigned long stamp);
void WriteClipboard(ScreenWindow& window, const std::string& utf8, unsigned long stamp);

// presentation.cpp
void HandleSurface(ScreenWindow& window, const PageEvent& event);
void Present(ScreenWindow& window);
const Placement& PicturePlacement();

// fields.cpp
void DescribeFieldsIfChanged(ScreenWindow& window);

// page.cpp
void ToggleFullScreen();

}  // namespace web
