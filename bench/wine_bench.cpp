// Runs the Windows build and a Win32 floor program of our own side by side
// under Wine, run after run, on the X server named by DISPLAY, with one
// Wine server kept warm for the whole bench. Prints each figure beside its
// target as met or missed. A missed target is a result, not an error: the
// exit status is 1 only where something could not be measured.
//
// Wine's windows are X windows, framed by the window manager Wine's managed
// windows need for their focus: both are timed from their spawn to the
// first frame's marks read back (first_frame.h) as on X11, and the program's
// keys are sent and its pixels read there the same way.
//
// Usage: wine_bench RUNS WINE WINE_PREFIX PROGRAM_EXE FLOOR_EXE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

constexpr double IDLE_SECONDS = 10;
// Start-up work still finishing after the first frame is not idling.
constexpr auto SETTLE_TIME = std::chrono::milliseconds(200);
// Wine takes seconds to start a program on a busy machine, even warm.
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(30);

constexpr double LAUNCH_PER_FLOOR = 1.2;
constexpr double IDLE_PER_FLOOR = 1.5;
constexpr double KEY_MEDIAN_MS = 6;
constexpr double KEY_P90_MS = 10;
constexpr double PROGRAM_KILOBYTES = 400;

Display* display;
int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "wine_bench: %s\n", what.c_str());
    ++failures;
}

struct Figures {
    std::vector<double> launch;  // ms
    std::vector<double> idlePercent;
};

struct Running {
    std::string name;
    pid_t pid;
    Window window;
    Figures* figures;
};

bool IsClientWindow(Window window) {
    XClassHint hint = {};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

// The client's window of exactly the picture's size in the tree under
// `top`: the window manager's frame holds Wine's window of the client area,
// beside windows of its own of the same size, which carry no class.
std::optional<Window> PictureWindowUnder(Window top) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, top, &attributes) == 0) {
        return std::nullopt;
    }
    if (attributes.width == PICTURE_WIDTH && attributes.height == PICTURE_HEIGHT &&
        IsClientWindow(top)) {
        return top;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        found = PictureWindowUnder(children[i]);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Wine maps small helper windows of its own beside a program's: the first
// top-level window mapped that holds the picture is the program's.
std::optional<Window> WaitForPictureWindow(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (const std::optional<Window> top = WaitForMappedWindow(display)) {
            if (const std::optional<Window> window = PictureWindowUnder(*top)) {
                return window;
            }
        }
    }
    return std::nullopt;
}

std::optional<Running> LaunchToFirstFrame(const std::string& wine, const std::string& prefix,
                                          const std::string& exe, const std::string& name,
                                          Figures& figures) {
    LaunchOptions options;
    options.arguments = {exe};
    options.environment = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                           "WINEDLLOVERRIDES=mscoree,mshtml="};
    ForgetEvents(display);
    const auto launched = Clock::now();
    const pid_t pid = Launch(wine, options);
    const auto deadline = launched + WINDOW_TIMEOUT;
    const std::optional<Window> window = WaitForPictureWindow(deadline);
    const std::optional<double> frame =
        window ? WaitUntilShown(display, *window, {0, 0, 1}, launched, deadline - Clock::now())
               : std::nullopt;
    if (!frame) {
        Fail(name + " showed no first frame under Wine");
        Stop(pid);
        return std::nullopt;
    }
    figures.launch.push_back(*frame);
    return Running{name, pid, *window, &figures};
}

// Wine gives a window the keyboard when the window manager activates it,
// not when the X focus is set under it.
void Activate(Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager, which the manager obeys
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Each charged for its share of the same interval of idling once start-up
// has settled; those that ended by themselves are dropped.
void MeasureIdle(std::vector<Running>& running) {
    std::this_thread::sleep_for(SETTLE_TIME);
    ChargeIdleShares(running, IDLE_SECONDS, Fail);
}

// q ends the program with status 0; the floor program is killed.
void EndRun(const std::vector<Running>& running, pid_t program) {
    for (const Running& process : running) {
        if (process.pid != program) {
            Stop(process.pid);
            continue;
        }
        Activate(process.window);
        SendKey(display, XK_q, true);
        SendKey(display, XK_q, false);
        const std::optional<int> status = WaitForExit(process.pid, std::chrono::seconds(5));
        if (status != 0) {
            Fail("kestrum.exe did not quit with status 0 on q");
            if (!status) {
                Stop(process.pid);
            }
        }
    }
}

void PrintFigures(int runs, const Figures& program, const Figures& floor,
                  const std::vector<double>& keys, std::optional<double> kilobytes) {
    std::printf(
        "\nUnder Wine on X11, %d interleaved runs beside a Win32 floor program of our own (one "
        "DIB, a 10 ms wait loop);\nmedian (min-max) over runs; launch to the first frame's marks "
        "read back (first_frame.h); key presses: %zu\n\n",
        runs, keys.size());
    PrintRow("figure", {"kestrum.exe", "Win32 floor"}, "target", "verdict");
    PrintRow("spawn to first full image, ms",
             {Summary(program.launch, "%.1f"), Summary(floor.launch, "%.1f")},
             "<= 1.2 x the floor's",
             RelativeVerdict(Median(program.launch), Median(floor.launch), LAUNCH_PER_FLOOR,
                             "the floor's"));
    PrintRow("idle CPU over 10 s, % of a core",
             {Summary(program.idlePercent, "%.2f"), Summary(floor.idlePercent, "%.2f")},
             "<= 1.5 x the floor's",
             RelativeVerdict(Median(program.idlePercent), Median(floor.idlePercent), IDLE_PER_FLOOR,
                             "the floor's"));
    const std::optional<double> median = Median(keys);
    const std::optional<double> p90 =
        keys.empty() ? std::nullopt : std::optional<double>(Quantile(keys, 0.9));
    PrintRow("key to changed pixels, median, ms", {Summary(keys, "%.1f"), "-"}, "<= 6",
             Verdict(median, KEY_MEDIAN_MS));
    char p90Text[32] = "-";
    if (p90) {
        std::snprintf(p90Text, sizeof p90Text, "%.1f", *p90);
    }
    PrintRow("key to changed pixels, p90, ms", {p90Text, "-"}, "<= 10", Verdict(p90, KEY_P90_MS));
    char size[32] = "-";
    if (kilobytes) {
        std::snprintf(size, sizeof size, "%.1f", *kilobytes);
    }
    PrintRow("kestrum.exe size, KB (1024 bytes)", {size, "-"}, "<= 400",
             Verdict(kilobytes, PROGRAM_KILOBYTES));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s RUNS WINE WINE_PREFIX PROGRAM_EXE FLOOR_EXE\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string wine = argv[2];
    const std::string prefix = argv[3];
    const std::string programPath = argv[4];
    const std::string floorPath = argv[5];
    display = OpenBenchDisplay("wine_bench");
    if (display == nullptr) {
        return 2;
    }
    std::error_code error;
    const auto bytes = std::filesystem::file_size(programPath, error);
    const std::optional<double> kilobytes =
        error ? std::nullopt : std::optional<double>(static_cast<double>(bytes) / 1024.0);
    if (!kilobytes) {
        Fail("cannot read the size of " + programPath);
    }

    std::mt19937 random(6);
    Figures program;
    Figures floor;
    std::vector<double> keys;
    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "wine_bench: run %d of %d\n", run, runs);
        std::vector<Running> running;
        std::optional<pid_t> programPid;
        // The order turns round every other run, so that neither always
        // meets the caches the other warmed.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + run) % 2 == 0) {
                if (auto floorRun =
                        LaunchToFirstFrame(wine, prefix, floorPath, "the Win32 floor", floor)) {
                    running.push_back(*floorRun);
                }
            } else if (auto programRun =
                           LaunchToFirstFrame(wine, prefix, programPath, "kestrum.exe", program)) {
                programPid = programRun->pid;
                running.push_back(*programRun);
            }
        }
        MeasureIdle(running);
        const auto programRun =
            std::find_if(running.begin(), running.end(),
                         [&](const Running& process) { return process.pid == programPid; });
        if (programRun != running.end()) {
            Activate(programRun->window);
            const std::vector<double> latencies = KeyToScreen(display, programRun->window, random);
            if (latencies.size() != KEYS_PER_RUN) {
                Fail(std::to_string(latencies.size()) + " of " + std::to_string(KEYS_PER_RUN) +
                     " keys reached the screen under Wine");
            }
            keys.insert(keys.end(), latencies.begin(), latencies.end());
        }
        EndRun(running, programPid.value_or(0));
    }

    PrintFigures(runs, program, floor, keys, kilobytes);
    std::fflush(stdout);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}
