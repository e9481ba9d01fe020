// Runs the real program and a yardstick X client several times on the X
// server named by DISPLAY and prints, for each, the time from launch to its
// first finished frame (the yardstick: to its window mapped), peak resident
// memory, threads, idle processor time and the time from a key press to the
// changed pixels. Prints figures only: nothing here passes or fails on time.
//
// Usage: x11_bench RUNS PROGRAM YARDSTICK
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/glyphs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double IDLE_SECONDS = 10;
constexpr int KEYS_PER_RUN = 30;
constexpr auto POLL_INTERVAL = std::chrono::microseconds(200);
constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(10);
constexpr auto SCREEN_TIMEOUT = std::chrono::seconds(1);
constexpr unsigned long PANEL_GRAY = 0xB4B9A7;
constexpr unsigned long BLACK = 0x000000;
constexpr unsigned long WHITE = 0xFFFFFF;

// The Width and Height boxes with their frames: where a typed digit shows.
struct Region {
    int x;
    int y;
    unsigned width;
    unsigned height;
};
// Covers x 79 to 137 and y 15 to 65 in the window.
constexpr Region ENTRY_REGION = {79, 15, 59, 51};

// The one connection that all the X helpers share; main opens it before any of them runs.
Display* display;
// Set by NoteError, cleared and read by Capture around each request.
bool xError = false;

// A window that is not yet viewable answers XGetImage with an error; the
// caller just polls again.
int NoteError(Display*, XErrorEvent*) {
    xError = true;
    return 0;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A failed exec ends the child with 127. _exit skips the parent's exit handlers and the stdio
// buffers copied by fork, which would otherwise be written twice. The caller notices such a
// failure only by the window that does not appear.
pid_t Launch(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        std::perror(path.c_str());
        _exit(127);
    }
    return pid;
}

bool WaitForXEvent(Clock::time_point deadline) {
    // XPending comes before select because Xlib may have already read events off the socket into
    // its own queue, where select cannot see them. It also flushes pending requests. The loop asks
    // again after each wake, as readable bytes need not make a whole event.
    while (XPending(display) == 0) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        // Splits what is left into seconds and microseconds: 1.25 s becomes 1 and 250000.
        timeval timeout = {static_cast<time_t>(micros / 1000000),
                           static_cast<suseconds_t>(micros % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &timeout);
    }
    return true;
}

// Forgets the windows mapped so far, so that the next one seen is the new
// program's.
void ForgetEvents() {
    // The round trip brings in whatever the server has already sent, and True then throws the
    // queue away.
    XSync(display, True);
}

// The first top-level window mapped since the events were last forgotten.
std::optional<Window> WaitForMappedWindow() {
    // One deadline for the whole wait, so unrelated events do not extend it.
    const auto deadline = Clock::now() + WINDOW_TIMEOUT;
    while (WaitForXEvent(deadline)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) {
            return event.xmap.window;
        }
    }
    return std::nullopt;
}

// The caller owns the image and frees it with XDestroyImage. The region must lie inside the
// window, or the server answers with an error and the result is nullptr, as it is for a window not
// yet viewable.
XImage* Capture(Window window, const Region& region) {
    xError = false;
    XImage* image = XGetImage(display, window, region.x, region.y, region.width, region.height,
                              AllPlanes, ZPixmap);
    // Waits until the server has dealt with everything sent, so an error is noted before xError is
    // read.
    XSync(display, False);
    if (xError && image != nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

bool SamePicture(XImage* a, XImage* b) {
    for (int y = 0; y < a->height; ++y) {
        // Compares only the pixels of a row and leaves out its padding: 59 pixels at 32 bits are
        // 236 bytes. Both images must come from the same region and window, since only the first
        // one's size is used.
        if (std::memcmp(a->data + y * a->bytes_per_line, b->data + y * b->bytes_per_line,
                        static_cast<size_t>(a->width) * (a->bits_per_pixel / 8)) != 0) {
            return false;
        }
    }
    return true;
}

// The panel is filled and the Height box shows the digit 1: what the first
// pass draws.
bool ShowsFirstFrame(Window window) {
    // Just large enough for the glyph drawn at x 80 to 87 and y 48 to 63.
    XImage* image = Capture(window, {0, 0, 88, 64});
    if (image == nullptr) {
        return false;
    }
    bool shown = XGetPixel(image, 40, 40) == PANEL_GRAY;
    for (int y = 0; y < 16 && shown; ++y) {
        for (int x = 0; x < 8 && shown; ++x) {
            // The highest bit is the leftmost pixel: a row of 0x18 has ink at x 3 and 4. Paper is
            // checked as well as ink, so a solid black or white box does not pass.
            const bool ink = GLYPHS_8X16['1'][y] & (0x80 >> x);
            shown = XGetPixel(image, 80 + x, 48 + y) == (ink ? BLACK : WHITE);
        }
    }
    XDestroyImage(image);
    return shown;
}

std::optional<double> WaitForFirstFrame(Window window, Clock::time_point launched) {
    const auto deadline = Clock::now() + WINDOW_TIMEOUT;
    while (Clock::now() < deadline) {
        if (ShowsFirstFrame(window)) {
            // Counted from before the fork, so it includes process start, and it ends after the
            // capture that showed the frame.
            return MillisecondsSince(launched);
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, which StatusValue turns into -1.
std::string ProcFile(pid_t pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Time on a processor, in nanoseconds, of all the process's threads. The
// scheduler counts it exactly; utime and stime are sampled at clock ticks,
// which a program waking 100 times a second can meet or miss by chance.
long long ProcessorNanoseconds(pid_t pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // This iterator throws if the directory cannot be opened, so the child must not have been
    // reaped yet. MeasureProgram calls WaitForExit only after the idle measurement for that
    // reason.
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long onProcessor = 0;
        // A thread that ended after the listing fails to read and adds nothing.
        if (schedstat >> onProcessor) {
            total += onProcessor;
        }
    }
    return total;
}

long long StatusValue(pid_t pid, const std::string& key) {
    std::istringstream lines(ProcFile(pid, "status"));
    for (std::string line; std::getline(lines, line);) {
        // The colon makes the whole key match. atoll skips the blanks and stops at the unit, so
        // "VmHWM: 11264 kB" gives 11264.
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            return std::atoll(line.c_str() + key.size() + 1);
        }
    }
    return -1;
}

double IdleProcessorPercent(pid_t pid) {
    const long long before = ProcessorNanoseconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(IDLE_SECONDS));
    const long long after = ProcessorNanoseconds(pid);
    // 25000000 ns over 10 s is 0.25 percent of one core. Several busy threads can take it above
    // 100.
    return 100.0 * static_cast<double>(after - before) / 1e9 / IDLE_SECONDS;
}

void SendKey(KeySym symbol, bool press) {
    // XTest takes keycodes, so the symbol goes through the current keyboard mapping. The key goes
    // to whichever window has the focus, and the flush sends it at once instead of leaving it in
    // Xlib's buffer.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), press ? True : False, 0);
    XFlush(display);
}

// Milliseconds from each press of the digit 1 to the first change of the
// entry boxes. Five digits fill the Width entry and the sixth clears it, so
// every press changes the picture.
std::vector<double> KeyToScreen(Window window, std::mt19937& random) {
    // The server refuses focus for a window that is not viewable, so this follows the first frame.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Presses fall at random moments of the program's polling cycle.
    std::uniform_int_distribution<int> pause(15, 45);
    std::vector<double> latencies;
    for (int key = 0; key < KEYS_PER_RUN; ++key) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        // Taken afresh for each key, after the pause, so the comparison starts from what the
        // previous key left on screen.
        XImage* before = Capture(window, ENTRY_REGION);
        if (before == nullptr) {
            // Leaves the list shorter than KEYS_PER_RUN, which the caller counts as a failure.
            break;
        }
        SendKey(XK_1, true);
        const auto pressed = Clock::now();
        const auto deadline = pressed + SCREEN_TIMEOUT;
        while (Clock::now() < deadline) {
            XImage* now = Capture(window, ENTRY_REGION);
            const bool changed = now != nullptr && !SamePicture(before, now);
            if (now != nullptr) {
                XDestroyImage(now);
            }
            if (changed) {
                latencies.push_back(MillisecondsSince(pressed));
                break;
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        // Sent whether or not a change was seen, since a key left down would repeat and the next
        // press would not be a new one.
        SendKey(XK_1, false);
        XDestroyImage(before);
    }
    return latencies;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        int status = 0;
        // WNOHANG returns at once while the child runs, so a patience of 0 is a single check. A
        // match also reaps the child: its pid may be reused and must not go to Stop afterwards.
        // Death by signal 9 gives 137.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// SIGKILL cannot be caught, so the blocking waitpid is sure to end, and it leaves no zombie
// behind.
void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // The position falls between two sorted values and is weighted by its fraction: for 10, 20,
    // 30, 40 and q 0.9 it is 2.7, giving 30 + 0.7 * 10 = 37. An empty list would make size() - 1
    // wrap round, so callers check first.
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

struct Figures {
    // Each list gains at most one entry a run and a failed step adds none, so their lengths can
    // differ.
    std::vector<double> launch;  // ms
    std::vector<double> peakMegabytes;
    std::vector<double> threads;
    std::vector<double> idlePercent;
    std::vector<double> keyMedian;  // ms
    std::vector<double> keyP90;     // ms
    // Counts failed steps, not runs: one run can add two, for its keys and for its exit.
    int failures = 0;
};

// One launch of the program: frame, idle, keys, memory, then q.
void MeasureProgram(const std::string& path, Figures& figures, std::mt19937& random) {
    // Must precede the launch; afterwards it could throw away the very event being waited for.
    ForgetEvents();
    const auto launched = Clock::now();
    const pid_t pid = Launch(path);
    const std::optional<Window> window = WaitForMappedWindow();
    const std::optional<double> frame =
        window ? WaitForFirstFrame(*window, launched) : std::nullopt;
    if (!frame) {
        std::fprintf(stderr, "x11_bench: %s showed no first frame\n", path.c_str());
        ++figures.failures;
        Stop(pid);
        return;
    }
    figures.launch.push_back(*frame);
    // Measured before any key is sent, so that the work of typing does not count as idle.
    figures.idlePercent.push_back(IdleProcessorPercent(pid));
    // A status means the process is already reaped, hence the return without Stop.
    if (const std::optional<int> status = WaitForExit(pid, std::chrono::milliseconds(0))) {
        std::fprintf(stderr, "x11_bench: %s ended by itself while idle, status %d\n", path.c_str(),
                     *status);
        ++figures.failures;
        return;
    }
    // Read here and again after the keys, and the larger count is kept, so a thread started only
    // by typing shows.
    const long long idleThreads = StatusValue(pid, "Threads");
    const std::vector<double> keys = KeyToScreen(*window, random);
    if (keys.size() == KEYS_PER_RUN) {
        figures.keyMedian.push_back(Quantile(keys, 0.5));
        figures.keyP90.push_back(Quantile(keys, 0.9));
    } else {
        std::fprintf(stderr, "x11_bench: %zu of %d keys reached the screen\n", keys.size(),
                     KEYS_PER_RUN);
        ++figures.failures;
    }
    figures.threads.push_back(
        static_cast<double>(std::max(idleThreads, StatusValue(pid, "Threads"))));
    // The kernel keeps this as a high-water mark in kB, so reading it after the keys takes in the
    // whole run. It has to come before q, because the entry goes away with the process.
    figures.peakMegabytes.push_back(static_cast<double>(StatusValue(pid, "VmHWM")) / 1024.0);
    SendKey(XK_q, true);
    SendKey(XK_q, false);
    const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(2));
    // An empty optional also differs from 0, so a program still running after 2 s counts as a
    // failure too. Only that one needs Stop; the others are reaped.
    if (status != 0) {
        std::fprintf(stderr, "x11_bench: %s did not quit with status 0 on q\n", path.c_str());
        ++figures.failures;
        if (!status) {
            Stop(pid);
        }
    }
}

// One launch of the yardstick: its window mapped, idle, memory, then ended.
void MeasureYardstick(const std::string& path, Figures& figures) {
    ForgetEvents();
    const auto launched = Clock::now();
    const pid_t pid = Launch(path);
    const std::optional<Window> window = WaitForMappedWindow();
    if (!window) {
        std::fprintf(stderr, "x11_bench: %s mapped no window\n", path.c_str());
        ++figures.failures;
        Stop(pid);
        return;
    }
    // Ends at the map event, with no look at pixels, so it leaves out drawing that the program's
    // figure includes.
    figures.launch.push_back(MillisecondsSince(launched));
    figures.idlePercent.push_back(IdleProcessorPercent(pid));
    figures.threads.push_back(static_cast<double>(StatusValue(pid, "Threads")));
    // Read before Stop, after which the process has no status to read.
    figures.peakMegabytes.push_back(static_cast<double>(StatusValue(pid, "VmHWM")) / 1024.0);
    Stop(pid);
}

std::string Summary(const std::vector<double>& values, const char* format) {
    if (values.empty()) {
        return "-";
    }
    char text[96];
    const std::string pattern = std::string(format) + " (" + format + "-" + format + ")";
    // The format must consume one double, as it is used three times: 28.1, 29.4 and 35 with "%.1f"
    // read "29.4 (28.1-35.0)".
    std::snprintf(text, sizeof text, pattern.c_str(), Quantile(values, 0.5),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

void PrintRow(const char* figure, const std::string& program, const std::string& yardstick,
              const char* target) {
    std::printf("%-34s %-22s %-22s %s\n", figure, program.c_str(), yardstick.c_str(), target);
}

}  // namespace

// Exits with 2 for wrong usage or no suitable X server, 1 if any step of a run failed, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM YARDSTICK\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is no number, which becomes one run.
    const int runs = std::max(1, std::atoi(argv[1]));
    display = XOpenDisplay(nullptr);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (display == nullptr ||
        !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "x11_bench: needs an X server with XTest on DISPLAY\n");
        return 2;
    }
    // Xlib's default handler ends the process on an error, so this must be in place before the
    // first Capture.
    XSetErrorHandler(NoteError);
    // Asks for map events of the root's children; without it WaitForMappedWindow would wait until
    // its timeout.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // A fixed seed gives the same sequence of pauses at each start. The runs share the generator,
    // so each continues where the last one stopped.
    std::mt19937 random(6);
    Figures program;
    Figures yardstick;
    // The two programs take turns, so a slow change in the machine's load falls on both.
    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "x11_bench: run %d of %d\n", run, runs);
        MeasureProgram(argv[2], program, random);
        MeasureYardstick(argv[3], yardstick);
    }

    std::printf("%d runs each; median (min-max) over runs\n\n", runs);
    PrintRow("figure", "kestrum", "xcalc", "target");
    PrintRow("launch to first frame, ms", Summary(program.launch, "%.1f"),
             Summary(yardstick.launch, "%.1f"), "<= 30 median (xcalc: to its window mapped)");
    PrintRow("peak RSS (VmHWM), MB", Summary(program.peakMegabytes, "%.1f"),
             Summary(yardstick.peakMegabytes, "%.1f"), "<= 12");
    PrintRow("threads", Summary(program.threads, "%.0f"), Summary(yardstick.threads, "%.0f"),
             "1 or 2");
    PrintRow("idle CPU over 10 s, % of a core", Summary(program.idlePercent, "%.2f"),
             Summary(yardstick.idlePercent, "%.2f"), "<= 0.4");
    PrintRow("key to screen, median of 30, ms", Summary(program.keyMedian, "%.1f"), "-", "<= 7");
    PrintRow("key to screen, p90 of 30, ms", Summary(program.keyP90, "%.1f"), "-", "<= 11");
    std::fflush(stdout);
    XCloseDisplay(display);
    return program.failures + yardstick.failures == 0 ? 0 : 1;
}
