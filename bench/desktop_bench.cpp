// Runs the real program, a floor X client of our own, a yardstick X client
// and a bare 10 ms sleep loop side by side, run after run, on the X server
// named by DISPLAY and, given headless compositors' runtime directories, the
// program under each of them in the same runs. Prints each figure beside its
// target as met or missed. A missed target is a result, not an error: the
// exit status is 1 only where something could not be measured.
//
// On X11 the floor program (x11_floor.cpp) is the least an Xlib client with
// one shared-memory image and a 10 ms loop costs; it paints the first frame's
// marks, so that both are timed to their first full image by reading the
// same pixels back. On Wayland a floor client of our own runs beside it: the
// least a native client with one shared-memory buffer and a keymap costs.
// What the compositor is sent is read from each client's own protocol log,
// the same way for both.
//
// Usage: desktop_bench RUNS PROGRAM X11_FLOOR YARDSTICK SLEEP_LOOP [FLOOR_CLIENT
// WAYLAND_RUNTIME_DIR...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "protocol_log.h"
#include "report.h"
#include "tests/wayland/virtual_input.h"
#include "wayland_desktop.h"
#include "x_screen.h"

namespace {

constexpr double IDLE_SECONDS = 10;
// Start-up work still finishing after the first frame is not idling.
constexpr auto SETTLE_TIME = std::chrono::milliseconds(200);
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(10);
constexpr auto SCREEN_TIMEOUT = std::chrono::seconds(1);

// Targets on X11.
constexpr double LAUNCH_PER_YARDSTICK = 0.35;
constexpr double LAUNCH_PER_X11_FLOOR = 1.2;
constexpr double PEAK_PER_X11_FLOOR = 1.3;
constexpr double MAPPED_LIBRARIES = 12;
constexpr double THREADS = 1;
constexpr double IDLE_PER_SLEEP_LOOP = 1.5;
constexpr double KEY_MEDIAN_MS = 6;
constexpr double KEY_P90_MS = 10;

// Targets on Wayland, against the floor client and the sleep loop.
constexpr double MAPPED_PER_FLOOR = 2;
// Where the program draws its title bar and the compositor has nothing to do
// for it, it has less reason to be slower.
constexpr double MAPPED_PER_FLOOR_WITH_TITLE_BAR = 1.5;
constexpr double PEAK_PER_FLOOR = 1.5;

Display* display;
int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "desktop_bench: %s\n", what.c_str());
    ++failures;
}

void SendKey(KeySym symbol, bool press) {
    SendKey(display, symbol, press);
}

// What one of the measured processes showed, a value per run.
struct Figures {
    std::vector<double> launch;     // ms
    std::vector<double> committed;  // ms to the first committed buffer, on Wayland
    std::vector<double> peakMegabytes;
    std::vector<double> libraries;
    std::vector<double> threads;
    std::vector<double> idlePercent;
    bool sdlMapped = false;
};

// A process of the current run.
struct Running {
    std::string name;
    pid_t pid;
    Figures* figures;
    long long threads = 0;  // the most seen
};

void NoteThreads(std::vector<Running>& running) {
    for (Running& process : running) {
        process.threads = std::max(process.threads, StatusValue(process.pid, "Threads"));
    }
}

// The processes still running, each charged for its share of the same
// interval of idling once start-up has settled.
void MeasureIdle(std::vector<Running>& running) {
    std::this_thread::sleep_for(SETTLE_TIME);
    ChargeIdleShares(running, IDLE_SECONDS, Fail);
    NoteThreads(running);
}

void NoteMemoryAndLibraries(const Running& process) {
    const std::vector<std::string> libraries = MappedLibraries(process.pid);
    process.figures->libraries.push_back(static_cast<double>(libraries.size()));
    process.figures->sdlMapped |= std::any_of(
        libraries.begin(), libraries.end(),
        [](const std::string& path) { return path.find("/libSDL2") != std::string::npos; });
    process.figures->peakMegabytes.push_back(
        static_cast<double>(StatusValue(process.pid, "VmHWM")) / 1024.0);
    process.figures->threads.push_back(static_cast<double>(process.threads));
}

struct ProgramWindow {
    pid_t pid;
    Window window;
};

// A client on X11, the program or the floor program, from its spawn to its
// first full image at scale 1.
std::optional<ProgramWindow> LaunchToFirstFrame(const std::string& path, const std::string& name,
                                                std::vector<Running>& running, Figures& figures) {
    ForgetEvents(display);
    const auto launched = Clock::now();
    const pid_t pid = Launch(path);
    const std::optional<Window> window = WaitForMappedWindow(display);
    const std::optional<double> frame =
        window ? WaitUntilShown(display, *window, {0, 0, 1}, launched, WINDOW_TIMEOUT)
               : std::nullopt;
    if (!frame) {
        Fail(name + " showed no first frame on X11");
        Stop(pid);
        return std::nullopt;
    }
    figures.launch.push_back(*frame);
    running.push_back({name, pid, &figures});
    return ProgramWindow{pid, *window};
}

// The yardstick, to its window mapped.
void LaunchYardstick(const std::string& path, std::vector<Running>& running, Figures& figures) {
    ForgetEvents(display);
    const auto launched = Clock::now();
    LaunchOptions options;
    options.quiet = true;  // its complaints about missing fonts and bitmaps
    const pid_t pid = Launch(path, options);
    if (!WaitForMappedWindow(display)) {
        Fail(path + " mapped no window");
        Stop(pid);
        return;
    }
    figures.launch.push_back(MillisecondsSince(launched));
    running.push_back({"xcalc", pid, &figures});
}

// A compositor the program and the floor client run under, with what each
// showed there.
struct WaylandRun {
    WaylandDesktop desktop;
    std::unique_ptr<VirtualInput> keyboard;  // null where it takes no virtual keys
    std::string noKeys;                      // why not, in a word or two
    Figures program;
    Figures floor;
    std::vector<double> keys;
    bool usable = true;
    // The program of the current run, and its protocol log.
    pid_t programPid = 0;
    std::unique_ptr<ProtocolLog> programLog;
};

// A client under a compositor, to the first buffer committed to its window
// as its own protocol log shows; the program also to the first screenshot
// that shows the panel, where screenshots can be taken. The compositor may
// show a window only once it has answered the size it was given.
std::optional<pid_t> LaunchOnWayland(const std::string& path, ProtocolLog& log,
                                     WaylandDesktop& desktop, std::vector<Running>& running,
                                     Figures& figures, const std::string& name, bool panel) {
    LaunchOptions options = desktop.ClientOptions();
    options.environment.push_back("WAYLAND_DEBUG=client");
    options.errorLog = log.Path();
    const uint32_t since = LogClockNow();
    const auto launched = Clock::now();
    const pid_t pid = Launch(path, options);
    const auto deadline = launched + WINDOW_TIMEOUT;
    std::optional<double> committed;
    std::optional<int> status;
    // A program that gives up on Wayland ends without a window.
    while (!committed && !status && Clock::now() < deadline) {
        committed = log.NextCommittedBuffer(
            since, std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
        status = committed ? std::nullopt : WaitForExit(pid, std::chrono::milliseconds(0));
    }
    if (!committed) {
        Fail(name + " committed no buffer" +
             (status ? ", ended with status " + std::to_string(*status) : ""));
        if (!status) {
            Stop(pid);
        }
        return std::nullopt;
    }
    while (panel && desktop.CanShowScreen() && !desktop.ShowsPanel()) {
        if (Clock::now() >= deadline) {
            Fail(name + " committed a buffer that never showed the panel");
            Stop(pid);
            return std::nullopt;
        }
    }
    if (panel && desktop.CanShowScreen()) {
        figures.launch.push_back(MillisecondsSince(launched));
    }
    figures.committed.push_back(*committed);
    running.push_back({name, pid, &figures});
    return pid;
}

// The program and the floor client under one compositor; each goes first in
// every other run.
void LaunchBothOnWayland(WaylandRun& wayland, int run, const std::string& programPath,
                         const std::string& floorPath, const std::filesystem::path& logs,
                         std::vector<Running>& running) {
    const std::string prefix = std::string(wayland.desktop.Name()) + "-" + std::to_string(run);
    wayland.programLog = std::make_unique<ProtocolLog>(logs / (prefix + "-kestrum.log"));
    wayland.programPid = 0;
    for (int turn = 0; turn < 2 && wayland.usable; ++turn) {
        std::optional<pid_t> pid;
        if ((turn + run) % 2 == 0) {
            ProtocolLog floorLog(logs / (prefix + "-floor.log"));
            pid = LaunchOnWayland(floorPath, floorLog, wayland.desktop, running, wayland.floor,
                                  std::string("the floor client under ") + wayland.desktop.Name(),
                                  false);
        } else {
            pid = LaunchOnWayland(programPath, *wayland.programLog, wayland.desktop, running,
                                  wayland.program,
                                  std::string("kestrum under ") + wayland.desktop.Name(), true);
            wayland.programPid = pid.value_or(0);
        }
        // A program that fails there once would only make every run wait
        // for it in vain.
        if (!pid) {
            std::fprintf(stderr, "desktop_bench: not launched under %s again\n",
                         wayland.desktop.Name());
            wayland.usable = false;
        }
    }
}

// Milliseconds from each press of the digit 1, sent by a virtual keyboard,
// to the program's next commit of a buffer in its protocol log. As on X11,
// every press changes the picture.
std::vector<double> KeyToCommit(WaylandRun& wayland, std::mt19937& random) {
    if (!wayland.desktop.Focus(wayland.programPid)) {
        Fail(std::string(wayland.desktop.Name()) + " did not give the program the keyboard");
        return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> latencies;
    for (int key = 0; key < KEYS_PER_RUN; ++key) {
        PauseBeforePress(random);
        const uint32_t pressed = LogClockNow();
        wayland.keyboard->PressKey(XKB_KEY_1);
        const std::optional<double> latency =
            wayland.programLog->NextCommittedBuffer(pressed, Clock::now() + SCREEN_TIMEOUT);
        if (!latency) {
            break;
        }
        latencies.push_back(*latency);
    }
    return latencies;
}

// q ends the program with status 0; the others are killed.
void EndRun(const std::vector<Running>& running, pid_t programOnX11) {
    for (const Running& process : running) {
        if (process.pid != programOnX11) {
            Stop(process.pid);
            continue;
        }
        SendKey(XK_q, true);
        SendKey(XK_q, false);
        const std::optional<int> status = WaitForExit(process.pid, std::chrono::seconds(2));
        if (status != 0) {
            Fail("kestrum on X11 did not quit with status 0 on q");
            if (!status) {
                Stop(process.pid);
            }
        }
    }
}

// The median and 90th percentile of `keys` against their targets;
// `unmeasured` says why there are none, where it is known.
void PrintKeyRows(const std::string& figure, const std::vector<double>& keys,
                  const std::string& unmeasured, size_t columns) {
    const std::optional<double> keyMedian = Median(keys);
    const std::optional<double> keyP90 =
        keys.empty() ? std::nullopt : std::optional<double>(Quantile(keys, 0.9));
    char median[32] = "-";
    char p90[32] = "-";
    if (!keys.empty()) {
        std::snprintf(median, sizeof median, "%.1f", *keyMedian);
        std::snprintf(p90, sizeof p90, "%.1f", *keyP90);
    }
    const auto verdict = [&](std::optional<double> value, double limit) {
        return !unmeasured.empty() && !value ? unmeasured : Verdict(value, limit);
    };
    std::vector<std::string> medianCells(columns, "-");
    std::vector<std::string> p90Cells(columns, "-");
    medianCells[0] = median;
    p90Cells[0] = p90;
    PrintRow(figure + ", median, ms", medianCells, "<= 6", verdict(keyMedian, KEY_MEDIAN_MS));
    PrintRow(figure + ", p90, ms", p90Cells, "<= 10", verdict(keyP90, KEY_P90_MS));
}

void PrintSdlRow(const Figures& program) {
    if (program.libraries.empty()) {
        PrintRow("libSDL2 mapped", {"-", "-", "-", "-"}, "no", "not measured");
        return;
    }
    PrintRow("libSDL2 mapped", {program.sdlMapped ? "yes" : "no", "-", "-", "-"}, "no",
             program.sdlMapped ? "missed" : "met");
}

// xcalc's launch is to its window mapped: it draws with its own widgets, and
// nothing of its picture is known beforehand.
void PrintX11Figures(int runs, const Figures& program, const Figures& floor,
                     const Figures& yardstick, const Figures& sleepLoop,
                     const std::vector<double>& keys) {
    std::printf(
        "On X11, %d interleaved runs; median (min-max) over runs; launch to the first frame's "
        "marks read back\n(first_frame.h) for kestrum and the floor program, to the window "
        "mapped for xcalc; key presses: all %zu of the runs\n\n",
        runs, keys.size());
    PrintRow("figure", {"kestrum", "floor program", "xcalc", "sleep loop"}, "target", "verdict");
    PrintRow("spawn to first full image, ms",
             {Summary(program.launch, "%.1f"), Summary(floor.launch, "%.1f"),
              Summary(yardstick.launch, "%.1f"), "-"},
             "<= 1.2 x the floor's",
             RelativeVerdict(Median(program.launch), Median(floor.launch), LAUNCH_PER_X11_FLOOR,
                             "the floor's"));
    PrintRow("  the same, against xcalc", {"", "", "", ""}, "<= 0.35 x xcalc's",
             RelativeVerdict(Median(program.launch), Median(yardstick.launch), LAUNCH_PER_YARDSTICK,
                             "xcalc's"));
    PrintRow("peak RSS (VmHWM), MB",
             {Summary(program.peakMegabytes, "%.2f"), Summary(floor.peakMegabytes, "%.2f"),
              Summary(yardstick.peakMegabytes, "%.2f"), Summary(sleepLoop.peakMegabytes, "%.2f")},
             "<= 1.3 x the floor's",
             RelativeVerdict(Median(program.peakMegabytes), Median(floor.peakMegabytes),
                             PEAK_PER_X11_FLOOR, "the floor's"));
    PrintRow("  the same, against xcalc", {"", "", "", ""}, "<= xcalc's",
             RelativeVerdict(Median(program.peakMegabytes), Median(yardstick.peakMegabytes), 1,
                             "xcalc's"));
    PrintRow("libraries mapped",
             {Summary(program.libraries, "%.0f"), Summary(floor.libraries, "%.0f"),
              Summary(yardstick.libraries, "%.0f"), Summary(sleepLoop.libraries, "%.0f")},
             "<= 12", Verdict(Median(program.libraries), MAPPED_LIBRARIES));
    PrintSdlRow(program);
    PrintRow("threads",
             {Summary(program.threads, "%.0f"), Summary(floor.threads, "%.0f"),
              Summary(yardstick.threads, "%.0f"), Summary(sleepLoop.threads, "%.0f")},
             "1", Verdict(Highest(program.threads), THREADS));
    PrintRow("idle CPU over 10 s, % of a core",
             {Summary(program.idlePercent, "%.2f"), Summary(floor.idlePercent, "%.2f"),
              Summary(yardstick.idlePercent, "%.2f"), Summary(sleepLoop.idlePercent, "%.2f")},
             "<= 1.5 x sleep loop's",
             RelativeVerdict(Median(program.idlePercent), Median(sleepLoop.idlePercent),
                             IDLE_PER_SLEEP_LOOP, "sleep loop's"));
    PrintKeyRows("key to changed pixels", keys, "", 4);
}

// The first committed buffer is, for the program, the finished panel: it
// presents nothing before. Where the compositor draws no title bar (weston)
// the program's own is in that commit, and the floor client has none.
void PrintWaylandFigures(const WaylandRun& wayland, const Figures& sleepLoop) {
    const Figures& program = wayland.program;
    const Figures& floor = wayland.floor;
    const bool ownTitleBar = std::strcmp(wayland.desktop.Name(), "weston") == 0;
    std::printf(
        "\nOn Wayland (headless %s%s) in the same runs, beside a floor client of our own (one "
        "shared-memory buffer,\nits keymap, a 10 ms loop); times from each client's own protocol "
        "log (WAYLAND_DEBUG=client); key presses: %zu\n\n",
        wayland.desktop.Name(), ownTitleBar ? ", the program's own title bar" : "",
        wayland.keys.size());
    PrintRow("figure",
             {std::string("kestrum, ") + wayland.desktop.Name(), "floor client", "sleep loop"},
             "target", "verdict");
    PrintRow("launch to first commit, ms",
             {Summary(program.committed, "%.1f"), Summary(floor.committed, "%.1f"), "-"},
             ownTitleBar ? "<= 1.5 x the floor's" : "<= 2 x the floor's",
             RelativeVerdict(Median(program.committed), Median(floor.committed),
                             ownTitleBar ? MAPPED_PER_FLOOR_WITH_TITLE_BAR : MAPPED_PER_FLOOR,
                             "the floor's"));
    if (wayland.desktop.CanShowScreen()) {
        PrintRow("launch to panel on screen, ms", {Summary(program.launch, "%.1f"), "-", "-"}, "-",
                 "-");
    }
    PrintRow("peak RSS (VmHWM), MB",
             {Summary(program.peakMegabytes, "%.1f"), Summary(floor.peakMegabytes, "%.1f"),
              Summary(sleepLoop.peakMegabytes, "%.1f")},
             "<= 1.5 x the floor's",
             RelativeVerdict(Median(program.peakMegabytes), Median(floor.peakMegabytes),
                             PEAK_PER_FLOOR, "the floor's"));
    const std::optional<double> libraries = Median(program.libraries);
    PrintRow("libraries mapped",
             {Summary(program.libraries, "%.0f"), Summary(floor.libraries, "%.0f"),
              Summary(sleepLoop.libraries, "%.0f")},
             "<= 12", Verdict(libraries, MAPPED_LIBRARIES));
    const std::optional<double> threads = Highest(program.threads);
    PrintRow("threads",
             {Summary(program.threads, "%.0f"), Summary(floor.threads, "%.0f"),
              Summary(sleepLoop.threads, "%.0f")},
             "1", Verdict(threads, THREADS));
    PrintRow("idle CPU over 10 s, % of a core",
             {Summary(program.idlePercent, "%.2f"), Summary(floor.idlePercent, "%.2f"),
              Summary(sleepLoop.idlePercent, "%.2f")},
             "<= 1.5 x sleep loop's",
             RelativeVerdict(Median(program.idlePercent), Median(sleepLoop.idlePercent),
                             IDLE_PER_SLEEP_LOOP, "sleep loop's"));
    PrintKeyRows("key to committed buffer", wayland.keys, wayland.noKeys, 3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc == 7) {
        std::fprintf(stderr,
                     "usage: %s RUNS PROGRAM X11_FLOOR YARDSTICK SLEEP_LOOP [FLOOR_CLIENT "
                     "WAYLAND_RUNTIME_DIR...]\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string programPath = argv[2];
    const std::string x11FloorPath = argv[3];
    const std::string yardstickPath = argv[4];
    const std::string sleepLoopPath = argv[5];
    const std::string floorPath = argc > 6 ? argv[6] : "";
    display = OpenBenchDisplay("desktop_bench");
    if (display == nullptr) {
        return 2;
    }
    std::vector<std::unique_ptr<WaylandRun>> waylands;
    for (int i = 7; i < argc; ++i) {
        auto wayland = std::make_unique<WaylandRun>();
        std::string error;
        if (!wayland->desktop.Connect(argv[i], error)) {
            std::fprintf(stderr, "desktop_bench: %s\n", error.c_str());
            return 2;
        }
        wayland->keyboard = std::make_unique<VirtualInput>();
        if (!wayland->keyboard->Connect(wayland->desktop.SocketPath(), error)) {
            std::fprintf(stderr, "desktop_bench: no keys under %s: %s\n", wayland->desktop.Name(),
                         error.c_str());
            wayland->keyboard.reset();
            wayland->noKeys = "no virtual keyboard";
        }
        waylands.push_back(std::move(wayland));
    }
    char logsTemplate[] = "/tmp/kestrum-bench-logs-XXXXXX";
    if (!waylands.empty() && mkdtemp(logsTemplate) == nullptr) {
        std::perror("desktop_bench: cannot make a directory for the protocol logs");
        return 2;
    }
    const std::filesystem::path logs = logsTemplate;

    std::mt19937 random(6);
    Figures program;
    Figures x11Floor;
    Figures yardstick;
    Figures sleepLoop;
    std::vector<double> keys;
    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "desktop_bench: run %d of %d\n", run, runs);
        std::vector<Running> running;
        std::optional<ProgramWindow> onX11;
        std::vector<std::function<void()>> launches = {
            [&] { LaunchToFirstFrame(x11FloorPath, "the floor program", running, x11Floor); },
            [&] { onX11 = LaunchToFirstFrame(programPath, "kestrum on X11", running, program); },
            [&] { LaunchYardstick(yardstickPath, running, yardstick); },
        };
        // The order turns round every other run, so that of any two neither
        // always meets the caches the other warmed.
        if (run % 2 == 0) {
            std::reverse(launches.begin(), launches.end());
        }
        for (const auto& launch : launches) {
            launch();
        }
        for (const auto& wayland : waylands) {
            LaunchBothOnWayland(*wayland, run, programPath, floorPath, logs, running);
        }
        running.push_back({"the sleep loop", Launch(sleepLoopPath), &sleepLoop});
        NoteThreads(running);
        MeasureIdle(running);
        const auto idled = [&](pid_t pid) {
            return pid != 0 &&
                   std::any_of(running.begin(), running.end(),
                               [&](const Running& process) { return process.pid == pid; });
        };
        if (onX11 && idled(onX11->pid)) {
            const std::vector<double> latencies = KeyToScreen(display, onX11->window, random);
            if (latencies.size() != KEYS_PER_RUN) {
                Fail(std::to_string(latencies.size()) + " of " + std::to_string(KEYS_PER_RUN) +
                     " keys reached the screen");
            }
            keys.insert(keys.end(), latencies.begin(), latencies.end());
        }
        for (const auto& wayland : waylands) {
            if (wayland->keyboard && idled(wayland->programPid)) {
                const std::vector<double> latencies = KeyToCommit(*wayland, random);
                if (latencies.size() != KEYS_PER_RUN) {
                    Fail(std::to_string(latencies.size()) + " of " + std::to_string(KEYS_PER_RUN) +
                         " keys were committed under " + wayland->desktop.Name());
                }
                wayland->keys.insert(wayland->keys.end(), latencies.begin(), latencies.end());
            }
        }
        NoteThreads(running);
        for (const Running& process : running) {
            NoteMemoryAndLibraries(process);
        }
        EndRun(running, onX11 ? onX11->pid : 0);
    }

    PrintX11Figures(runs, program, x11Floor, yardstick, sleepLoop, keys);
    for (const auto& wayland : waylands) {
        PrintWaylandFigures(*wayland, sleepLoop);
    }
    std::fflush(stdout);
    XCloseDisplay(display);
    if (!waylands.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(logs, ignored);
    }
    return failures == 0 ? 0 : 1;
}
