// The command line, read before the runtime starts: --help and --version
// answer and end the program, as do --ratio with --width or --height, and
// --reduce, without a window; --scale, or else KESTRUM_SCALE, sets the
// window's scale.
#pragma once

// Returns only when the program is to open its window. Help, the version
// and an answer go to standard output with status 0 (or 1 when they cannot
// be written); a usage mistake is told on standard error, then status 2, and
// an answer out of range, then status 1.
void ReadCommandLine(int argc, char** argv);
