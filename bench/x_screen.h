// What the benchmark asks of an X server: windows mapped, pixels read back
// and keys sent through XTest, on a connection of its own beside the
// measured clients.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <random>
#include <vector>

#include "process.h"

// Window pixels, from (x, y).
struct WindowArea {
    int x;
    int y;
    unsigned width;
    unsigned height;
};

// Where a picture lies on a window: its top left and its factor.
struct Placed {
    int left;
    int top;
    int scale;
};

// Opens DISPLAY and checks for XTest, noting X errors rather than dying of
// them; nullptr with a line on standard error where it cannot.
Display* OpenBenchDisplay(const char* program);

// Forgets the windows mapped so far, so that the next one seen is the new
// client's.
void ForgetEvents(Display* display);
// The first top-level window mapped since the events were last forgotten.
std::optional<Window> WaitForMappedWindow(Display* display);

// The pixels of `area`, or nullptr where the window cannot give them (not
// yet viewable, or the area beyond its size).
XImage* Capture(Display* display, Window window, const WindowArea& area);
bool SamePicture(XImage* a, XImage* b);

// Every window pixel of each of the first frame's marks is the colour of
// the picture pixel it enlarges at `placed`. Small areas are read, not the
// whole picture, so that looking costs the server little at any size.
bool ShowsFirstFrame(Display* display, Window window, const Placed& placed);
// Milliseconds from `since` until the window shows the first frame at
// `placed`, looking every 200 µs; nullopt after `patience`.
std::optional<double> WaitUntilShown(Display* display, Window window, const Placed& placed,
                                     Clock::time_point since, Clock::duration patience);

void SendKey(Display* display, unsigned long keysym, bool press);

// Presses of the digit 1 each run times.
constexpr int KEYS_PER_RUN = 30;
// Sleeps to a random moment of the program's polling cycle: pauses of whole
// milliseconds after a picture that follows a pass would give the press only
// ten places in the 10 ms cycle, and the median would step with the draw of
// the pauses.
void PauseBeforePress(std::mt19937& random);
// Milliseconds from each press of the digit 1 to the first change of the
// program's entry boxes at scale 1, for KEYS_PER_RUN presses; fewer where
// one never showed. Five digits fill the Width entry and the sixth clears
// it, so every press changes the picture.
std::vector<double> KeyToScreen(Display* display, Window window, std::mt19937& random);
