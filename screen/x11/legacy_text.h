// The text of the legacy properties (WM_NAME, WM_ICON_NAME), made without
// Xlib, whose conversion starts its locale machinery (files read, a
// millisecond at start) for a title that never changes.
#pragma once

#include <string>

namespace x11 {

struct LegacyText {
    bool compound = false;  // COMPOUND_TEXT, else STRING
    std::string bytes;
};

// STRING where Latin-1 holds the whole text, as Xlib makes it; else compound
// text: ASCII and the Latin-1 right half where the text has them, the Greek
// right half for the single quotation marks, where Xlib puts them, and
// everything else in UTF-8 segments.
LegacyText EncodeLegacyText(const std::string& utf8);

}  // namespace x11
