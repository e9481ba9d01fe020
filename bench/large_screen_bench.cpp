// Runs the program on a large X server (DISPLAY; an Xvfb of 3840x2160 in
// make bench), run after run: launched at scale 1 and at scale 8, which take
// turns at going first, each to its first full image; then the scale 8
// window goes to full screen with Alt+Enter and back a few times. Prints
// each figure beside its target as met or missed; the exit status is 1 only
// where something could not be measured.
//
// A picture counts as fully shown when the first frame's marks
// (first_frame.h) read back right where the picture lies at that factor:
// small XGetImage areas of the window on the bench's own connection, every
// 200 µs. The corner marks are the picture's first and last pixels, so a
// picture half put is not taken for whole, and they lie where no other
// factor or place of the picture puts the same colours, so the picture before
// the switch is not taken for the one after it. Nothing is typed: the picture
// stays the first frame throughout.
//
// Usage: large_screen_bench RUNS PROGRAM
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "first_frame.h"
#include "process.h"
#include "report.h"
#include "x_screen.h"

namespace {

constexpr int LARGE_SCALE = 8;
constexpr int SWITCHES_PER_RUN = 5;
// Start-up work still finishing after the first frame is not the window's.
constexpr auto SETTLE_TIME = std::chrono::milliseconds(200);
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(10);
constexpr auto SWITCH_TIMEOUT = std::chrono::seconds(2);

// Targets.
constexpr double LAUNCH_PER_SCALE_1 = 2;
constexpr double SWITCH_MEDIAN_MS = 16;  // one frame at 60 Hz
constexpr double FULL_SCREEN_OVER_PICTURE_MB = 6;

Display* display;
int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "large_screen_bench: %s\n", what.c_str());
    ++failures;
}

struct Figures {
    std::vector<double> launchAtScale1;  // ms
    std::vector<double> launchAtLargeScale;
    std::vector<double> enter;  // ms, each switch
    std::vector<double> leave;
    std::vector<double> windowedMegabytes;
    std::vector<double> fullScreenMegabytes;
};

struct Launched {
    pid_t pid;
    Window window;
    double milliseconds;
};

std::optional<Launched> LaunchAtScale(const std::string& path, int scale) {
    ForgetEvents(display);
    LaunchOptions options;
    options.arguments = {"--scale", std::to_string(scale)};
    const auto launched = Clock::now();
    const pid_t pid = Launch(path, options);
    const std::optional<Window> window = WaitForMappedWindow(display);
    const std::optional<double> frame =
        window ? WaitUntilShown(display, *window, {0, 0, scale}, launched, WINDOW_TIMEOUT)
               : std::nullopt;
    if (!frame) {
        Fail("kestrum --scale " + std::to_string(scale) + " showed no first frame");
        Stop(pid);
        return std::nullopt;
    }
    return Launched{pid, *window, *frame};
}

double PeakMegabytes(pid_t pid) {
    return static_cast<double>(StatusValue(pid, "VmHWM")) / 1024.0;
}

// From here VmHWM counts from what the process holds now.
bool ResetPeak(pid_t pid) {
    std::ofstream clearRefs("/proc/" + std::to_string(pid) + "/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

// Milliseconds from the Enter of Alt+Enter, pressed while Alt is held, to
// the picture fully shown at `after`; nullopt after the patience.
std::optional<double> SwitchTo(Window window, const Placed& after) {
    SendKey(display, XK_Alt_L, true);
    SendKey(display, XK_Return, true);
    const auto pressed = Clock::now();
    const std::optional<double> shown =
        WaitUntilShown(display, window, after, pressed, SWITCH_TIMEOUT);
    SendKey(display, XK_Return, false);
    SendKey(display, XK_Alt_L, false);
    return shown;
}

// The window at the large scale, to full screen and back, again and again;
// VmHWM windowed, then from the first switch to the last full-screen
// picture.
void SwitchBackAndForth(const Launched& program, const Placed& fullScreen, std::mt19937& random,
                        Figures& figures) {
    std::this_thread::sleep_for(SETTLE_TIME);
    figures.windowedMegabytes.push_back(PeakMegabytes(program.pid));
    XSetInputFocus(display, program.window, RevertToParent, CurrentTime);
    XSync(display, False);
    if (!ResetPeak(program.pid)) {
        Fail("cannot reset the program's VmHWM");
        return;
    }
    // Switches fall at random moments of the program's polling cycle.
    std::uniform_int_distribution<int> pause(30, 90);
    std::optional<double> fullScreenPeak;
    for (int turn = 0; turn < SWITCHES_PER_RUN; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const std::optional<double> entered = SwitchTo(program.window, fullScreen);
        if (!entered) {
            Fail("Alt+Enter showed no full-screen picture");
            return;
        }
        figures.enter.push_back(*entered);
        fullScreenPeak = PeakMegabytes(program.pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const std::optional<double> left = SwitchTo(program.window, {0, 0, LARGE_SCALE});
        if (!left) {
            Fail("Alt+Enter in full screen did not show the window again");
            return;
        }
        figures.leave.push_back(*left);
    }
    figures.fullScreenMegabytes.push_back(*fullScreenPeak);
}

// The largest whole factor that fits the screen, centred.
Placed FullScreenPlacement() {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    const int scale = std::min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT);
    return {(width - PICTURE_WIDTH * scale) / 2, (height - PICTURE_HEIGHT * scale) / 2, scale};
}

std::string Milliseconds(std::optional<double> value) {
    if (!value) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

void PrintFigures(int runs, const Figures& figures, const Placed& fullScreen) {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    const int pictureWidth = PICTURE_WIDTH * fullScreen.scale;
    const int pictureHeight = PICTURE_HEIGHT * fullScreen.scale;
    // In MB of 2^20 bytes, as VmHWM is shown everywhere in the bench.
    const double fullScreenLimit =
        static_cast<double>(pictureWidth) * pictureHeight * 4 / (1024.0 * 1024.0) +
        FULL_SCREEN_OVER_PICTURE_MB;
    std::printf(
        "\nOn a %dx%d X server, %d interleaved runs (scale 1 and %d take turns at launching "
        "first); median (min-max)\nover runs; switches: all %zu of the runs; a picture fully "
        "shown when the first frame's marks read back\nat its place and factor\n\n",
        width, height, runs, LARGE_SCALE, figures.enter.size());
    PrintRow("figure", {"kestrum"}, "target", "verdict");
    PrintRow("--scale 1 launch, ms", {Summary(figures.launchAtScale1, "%.1f")}, "-", "-");
    char launchFigure[80];
    std::snprintf(launchFigure, sizeof launchFigure, "--scale %d launch (%dx%d), ms", LARGE_SCALE,
                  PICTURE_WIDTH * LARGE_SCALE, PICTURE_HEIGHT * LARGE_SCALE);
    PrintRow(launchFigure, {Summary(figures.launchAtLargeScale, "%.1f")}, "<= 2 x scale 1's",
             RelativeVerdict(Median(figures.launchAtLargeScale), Median(figures.launchAtScale1),
                             LAUNCH_PER_SCALE_1, "scale 1's"));
    char enterFigure[80];
    std::snprintf(enterFigure, sizeof enterFigure, "Alt+Enter to %dx%d, median, ms", pictureWidth,
                  pictureHeight);
    PrintRow(enterFigure, {Milliseconds(Median(figures.enter))}, "<= 16",
             Verdict(Median(figures.enter), SWITCH_MEDIAN_MS));
    PrintRow("  highest, ms", {Milliseconds(Highest(figures.enter))}, "-", "-");
    PrintRow("Alt+Enter back, median, ms", {Milliseconds(Median(figures.leave))}, "<= 16",
             Verdict(Median(figures.leave), SWITCH_MEDIAN_MS));
    PrintRow("  highest, ms", {Milliseconds(Highest(figures.leave))}, "-", "-");
    char windowedFigure[80];
    std::snprintf(windowedFigure, sizeof windowedFigure, "VmHWM at scale %d, MB", LARGE_SCALE);
    PrintRow(windowedFigure, {Summary(figures.windowedMegabytes, "%.1f")}, "-", "-");
    char fullScreenTarget[40];
    std::snprintf(fullScreenTarget, sizeof fullScreenTarget, "<= %.1f (picture + 6)",
                  fullScreenLimit);
    PrintRow("VmHWM in full screen, MB", {Summary(figures.fullScreenMegabytes, "%.1f")},
             fullScreenTarget, Verdict(Median(figures.fullScreenMegabytes), fullScreenLimit));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string programPath = argv[2];
    display = OpenBenchDisplay("large_screen_bench");
    if (display == nullptr) {
        return 2;
    }
    const Placed fullScreen = FullScreenPlacement();
    std::mt19937 random(20);
    Figures figures;
    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "large_screen_bench: run %d of %d\n", run, runs);
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + run) % 2 == 1) {
                if (const std::optional<Launched> small = LaunchAtScale(programPath, 1)) {
                    figures.launchAtScale1.push_back(small->milliseconds);
                    Stop(small->pid);
                }
                continue;
            }
            if (const std::optional<Launched> large = LaunchAtScale(programPath, LARGE_SCALE)) {
                figures.launchAtLargeScale.push_back(large->milliseconds);
                SwitchBackAndForth(*large, fullScreen, random, figures);
                Stop(large->pid);
            }
        }
    }
    PrintFigures(runs, figures, fullScreen);
    std::fflush(stdout);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}
