// What the X session's files share: Xlib, and the session's handler of X
// errors.
#pragma once

#include "x_session.h"
// Xlib after GoogleTest, which the session's header brings: Xlib's macros
// (None, Bool, Status) would break GoogleTest's own names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Xlib's default handler ends the process; a test should rather fail. The
// code of the last error the session's connection had, 0 for none since it
// was last cleared.
extern int lastXError;
int RecordXError(Display* display, XErrorEvent* event);
