// SIGINT and SIGTERM (Ctrl+C in the terminal, `kill`) act as the window's
// close button on every backend: the handler only notes the signal, and the
// backend's loop, which sleeps on `CloseSignalFd` beside its connection,
// turns it into the close request. A connection that went away must never
// end the program through SIGPIPE either.
//
// A backend whose calls may block on a server that is stopped or stuck (any
// Xlib call may wait for good: a write once the connection's buffer is full,
// a read for a reply) sets EndAtOnceOnSignal for the spans of those calls:
// a signal that comes inside one ends the process there and then, which
// loses nothing, as the server lets go of the window, the image and the
// selection when the connection closes.
#pragma once

// Installs the handlers once; later calls do nothing.
void InstallCloseSignals();
// The default handling again, for a backend that is unloaded after all.
void RemoveCloseSignals();
// Readable once a signal came and until it is taken.
int CloseSignalFd();
// Whether a signal came since the last call.
bool TakeCloseSignal();
// Whether a signal came since the handlers were installed, taken or not.
bool CloseSignalCame();

// While set, a signal ends the process at once (_exit(0)) rather than
// being noted.
void EndAtOnceOnSignal(bool atOnce);
