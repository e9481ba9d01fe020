// A paste's life, the same on every window system: one asked for at a time,
// our own copy handed over as it is, another owner's text gathered part by
// part up to the limit within one bound of time for the whole paste, then
// delivered or dropped. A window system only moves the bytes.
#pragma once

#include <cstddef>
#include <string>

#include "window.h"

// How long another owner may take over a whole paste: one that trickles its
// text keeps no paste pending, nor Ctrl+V ignored, for longer than this.
constexpr long long PASTE_PATIENCE_NS = 2000000000LL;

struct PasteInProgress {
    bool waiting = false;
    bool latin1 = false;  // the owner sends Latin-1, else UTF-8
    long long deadline = 0;
    std::string bytes;
};

// Whether the backend is to ask the clipboard's owner for its text, from
// now on a paste under way. Not while one is; and where the copy on offer
// is our own (`ownCopy` non-null), that is delivered at once instead.
bool StartPaste(ScreenWindow& window, PasteInProgress& paste, const std::string* ownCopy,
                long long now);
// Adds a part the owner sent; false where the text went past the limit,
// which drops the paste.
bool GatherPaste(PasteInProgress& paste, const char* bytes, size_t count);
// The text gathered goes to the program.
void FinishPaste(ScreenWindow& window, PasteInProgress& paste);
void DropPaste(PasteInProgress& paste);
// Drops a paste whose time ran out by `now`; true where one did.
bool DropOverduePaste(PasteInProgress& paste, long long now);
