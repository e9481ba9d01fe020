// SIGINT and SIGTERM (Ctrl+C in the terminal, `kill`) act as the window's
// close button on every backend: the handler only notes the signal, and the
// backend's loop, which sleeps on `CloseSignalFd` beside its connection,
// turns it into the close request. A connection that went away must never
// end the program through SIGPIPE either.
#pragma once

// Installs the handlers once; later calls do nothing.
void InstallCloseSignals();
// Readable once a signal came and until it is taken.
int CloseSignalFd();
// Whether a signal came since the last call.
bool TakeCloseSignal();
