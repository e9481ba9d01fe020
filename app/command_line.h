// The command line, read before the runtime starts: --help and --version
// answer and end the program; --scale, or else KESTRUM_SCALE, sets the
// window's scale.
#pragma once

// Returns only when the program is to open its window. Help and the version
// go to standard output with status 0 (or 1 when they cannot be written); a
// usage mistake is told on standard error, then status 2.
void ReadCommandLine(int argc, char** argv);
