// The window on Wayland, on libwayland-client: the connection, the
// compositor's globals, the seat and the loop the runtime's waits run.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../backend.h"
#include "../posix/close_signal.h"
#include "../posix/readable_wait.h"
#include "../posix/screen_readers.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland_client.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

WaylandClient client;

namespace {

// Why the connection failed, where it did.
std::string ConnectionFailure() {
    if (wl_display_get_error(client.display) != EPROTO) {
        return "lost the connection to the Wayland compositor";
    }
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(client.display, &interface, &id);
    char failure[160];
    std::snprintf(failure, sizeof(failure),
                  "the Wayland compositor ended the connection (error %u on %s)", code,
                  interface != nullptr ? interface->name : "the display");
    return failure;
}

}  // namespace

void ConnectionLost() {
    std::fprintf(stderr, "kestrum: %s\n", ConnectionFailure().c_str());
    std::fflush(stderr);
    _exit(1);
}

bool Made(const void* object, const wl_interface& interface, std::string& error) {
    if (object != nullptr) {
        return true;
    }
    const int failure = wl_display_get_error(client.display);
    error = std::string("cannot make a ") + interface.name + " on the Wayland connection (" +
            std::strerror(failure != 0 ? failure : ENOMEM) + ")";
    return false;
}

namespace {

void HandleSeatCapabilities(void* /*data*/, wl_seat* /*seat*/, uint32_t capabilities) {
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
        SetUpKeyboard();
    } else {
        ReleaseKeyboard();
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0) {
        SetUpPointer();
    } else {
        ReleasePointer();
    }
}

void HandleSeatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}

constexpr wl_seat_listener SEAT_LISTENER = {HandleSeatCapabilities, HandleSeatName};

Output* KnownOutput(wl_output* output) {
    for (Output& known : client.outputs) {
        if (known.output == output) {
            return &known;
        }
    }
    return nullptr;
}

// The odd transforms turn the output by a quarter.
void HandleOutputGeometry(void* /*data*/, wl_output* output, int32_t /*x*/, int32_t /*y*/,
                          int32_t /*physicalWidth*/, int32_t /*physicalHeight*/,
                          int32_t /*subpixel*/, const char* /*make*/, const char* /*model*/,
                          int32_t transform) {
    if (Output* known = KnownOutput(output)) {
        known->turned = (transform & 1) != 0;
    }
}

void HandleOutputMode(void* /*data*/, wl_output* output, uint32_t flags, int32_t width,
                      int32_t height, int32_t /*refresh*/) {
    Output* known = KnownOutput(output);
    if (known != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        known->width = width;
        known->height = height;
    }
}

// A scale arrives before its output's done; only then is it applied.
void HandleOutputDone(void* /*data*/, wl_output* /*output*/) {
    if (client.presentation.surface != nullptr) {
        UpdateSurfaceSize();
    }
}

void HandleOutputScale(void* /*data*/, wl_output* output, int32_t factor) {
    if (Output* known = KnownOutput(output)) {
        known->scale = std::clamp(static_cast<int>(factor), MIN_SCALE, MAX_SCALE);
    }
}

void HandleOutputText(void* /*data*/, wl_output* /*output*/, const char* /*text*/) {}

constexpr wl_output_listener OUTPUT_LISTENER = {HandleOutputGeometry, HandleOutputMode,
                                                HandleOutputDone,     HandleOutputScale,
                                                HandleOutputText,     HandleOutputText};

void HandleShellPing(void* /*data*/, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

constexpr xdg_wm_base_listener WM_BASE_LISTENER = {HandleShellPing};

template <typename Proxy>
Proxy* Bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered,
            uint32_t wanted) {
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void HandleGlobal(void* /*data*/, wl_registry* registry, uint32_t name, const char* interface,
                  uint32_t version) {
    const auto is = [&](const wl_interface& known) {
        return std::strcmp(interface, known.name) == 0;
    };
    if (is(wl_compositor_interface) && version >= 4 && client.compositor == nullptr) {
        // 4 for damage in buffer pixels
        client.compositor =
            Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (is(wl_shm_interface) && client.shm == nullptr) {
        client.shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (is(xdg_wm_base_interface) && client.wmBase == nullptr) {
        client.wmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(client.wmBase, &WM_BASE_LISTENER, nullptr);
    } else if (is(wl_seat_interface) && client.seat == nullptr) {
        // 5 for the wheel's discrete steps' frame, 4 for the repeat rate
        client.seat = Bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
        client.seatName = name;
        wl_seat_add_listener(client.seat, &SEAT_LISTENER, nullptr);
        SetUpClipboard();
    } else if (is(wl_output_interface) && version >= 2) {
        Output output;
        output.output = Bind<wl_output>(registry, name, wl_output_interface, version, 2);
        output.name = name;
        client.outputs.push_back(output);
        wl_output_add_listener(output.output, &OUTPUT_LISTENER, nullptr);
    } else if (is(wl_data_device_manager_interface) && client.clipboard.manager == nullptr) {
        client.clipboard.manager = Bind<wl_data_device_manager>(
            registry, name, wl_data_device_manager_interface, version, 3);
        SetUpClipboard();
    } else if (is(zxdg_decoration_manager_v1_interface)) {
        client.decorationManager = Bind<zxdg_decoration_manager_v1>(
            registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (is(wl_subcompositor_interface)) {
        client.subcompositorName = name;
    } else if (is(wp_viewporter_interface)) {
        client.viewporter =
            Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        client.fractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (is(xdg_activation_v1_interface)) {
        client.activation =
            Bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, version, 1);
    }
}

// A seat or an output unplugged; the rest lasts as long as the compositor.
void HandleGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t name) {
    if (client.seat != nullptr && name == client.seatName) {
        ReleaseClipboard();
        ReleaseKeyboard();
        ReleasePointer();
        wl_seat_destroy(client.seat);
        client.seat = nullptr;
        UpdateMouse();
        return;
    }
    for (auto output = client.outputs.begin(); output != client.outputs.end(); ++output) {
        if (output->name == name) {
            auto& entered = client.presentation.enteredOutputs;
            entered.erase(std::remove(entered.begin(), entered.end(), output->output),
                          entered.end());
            wl_output_destroy(output->output);
            client.outputs.erase(output);
            UpdateSurfaceSize();
            return;
        }
    }
}

constexpr wl_registry_listener REGISTRY_LISTENER = {HandleGlobal, HandleGlobalRemoved};

void DispatchPending() {
    if (wl_display_dispatch_pending(client.display) < 0) {
        ConnectionLost();
    }
}

// Sends what is buffered; a compositor slow to read leaves the rest for the
// next pass.
void Flush() {
    if (wl_display_flush(client.display) < 0 && errno != EAGAIN) {
        ConnectionLost();
    }
}

// How long the compositor may take to answer while the window opens: one
// that is stopped or stuck leaves the program to try X11 after it.
constexpr long long OPEN_PATIENCE_NS = 4000000000LL;
// And at the end, for what was destroyed to reach it; past that the
// program leaves without.
constexpr long long CLOSE_PATIENCE_NS = 1000000000LL;

enum class Answer { Came, Late, Lost };

// Handles the compositor's messages until `done` is set or `deadline`
// passes. The caller sets EndAtOnceOnSignal around it: the loop watches no
// close signal.
Answer HandleMessagesUntilDone(const bool& done, long long deadline) {
    while (!done) {
        if (wl_display_dispatch_pending(client.display) < 0) {
            return Answer::Lost;
        }
        if (done) {
            break;
        }
        if (wl_display_flush(client.display) < 0 && errno != EAGAIN) {
            return Answer::Lost;
        }
        if (wl_display_prepare_read(client.display) != 0) {
            continue;
        }
        if (MonotonicNow() >= deadline) {
            wl_display_cancel_read(client.display);
            return Answer::Late;
        }
        WatchedDescriptors watched;
        watched.display = wl_display_get_fd(client.display);
        if (!WaitUntilReadable(watched, deadline).display) {
            wl_display_cancel_read(client.display);
        } else if (wl_display_read_events(client.display) < 0) {
            return Answer::Lost;
        }
    }
    return Answer::Came;
}

void HandleSyncDone(void* data, wl_callback* /*callback*/, uint32_t /*serial*/) {
    *static_cast<bool*>(data) = true;
}

constexpr wl_callback_listener SYNC_LISTENER = {HandleSyncDone};

// A round trip that gives up at `deadline`.
Answer RoundTrip(long long deadline) {
    bool done = false;
    wl_callback* callback = wl_display_sync(client.display);
    if (callback == nullptr) {
        return Answer::Lost;
    }
    wl_callback_add_listener(callback, &SYNC_LISTENER, &done);
    const Answer answer = HandleMessagesUntilDone(done, deadline);
    wl_callback_destroy(callback);
    return answer;
}

// The key repeats and paste deadlines due, and a close signal.
void CheckTimers(long long now) {
    RepeatKeys(now);
    CheckPasteDeadline(now);
    if (TakeCloseSignal()) {
        QueueCloseRequest(*client.window);
    }
}

// Handles messages as they come until `deadline`, sleeping on the
// connection, the paste pipe and the close signal in between. A wait with no
// time left reads nothing new: it follows the sleep that has just read the
// connection, as a key poll does.
void HandleMessagesUntil(long long deadline) {
    for (long long now = MonotonicNow();; now = MonotonicNow()) {
        DispatchPending();
        CheckTimers(now);
        PresentIfNeeded();
        Flush();
        if (client.presentation.shown != nullptr) {
            CompilePendingKeymap();
        }
        ServeScreenReadersOnWayland();
        if (now >= deadline) {
            return;
        }
        if (wl_display_prepare_read(client.display) != 0) {
            continue;  // events came in meanwhile
        }
        long long wake = deadline;
        if (NextRepeat() != 0) {
            wake = std::min(wake, NextRepeat());
        }
        if (PasteFd() >= 0) {
            wake = std::min(wake, client.clipboard.paste.deadline);
        }
        WatchedDescriptors watched;
        watched.display = wl_display_get_fd(client.display);
        watched.closeSignal = CloseSignalFd();
        watched.paste = PasteFd();
        WatchScreenReaders(watched);
        const ReadableDescriptors readable = WaitUntilReadable(watched, wake);
        if (!readable.display) {
            wl_display_cancel_read(client.display);
        } else if (wl_display_read_events(client.display) < 0) {
            ConnectionLost();
        }
        if (readable.paste) {
            ReadPaste();
        }
    }
}

// A launcher that hands us an activation token expects the window to take
// the focus with it.
void ActivateWithToken() {
    const std::string token = EnvironmentValue("XDG_ACTIVATION_TOKEN");
    if (token.empty()) {
        return;
    }
    if (client.activation != nullptr) {
        xdg_activation_v1_activate(client.activation, token.c_str(), client.presentation.surface);
    }
    unsetenv("XDG_ACTIVATION_TOKEN");  // spent, and no child of ours may reuse it
}

template <typename Proxy>
void DestroyGlobal(Proxy* proxy, void (*destroy)(Proxy*)) {
    if (proxy != nullptr) {
        destroy(proxy);
    }
}

// The client library frees no proxy of its own when it disconnects.
void DestroyGlobals() {
    if (client.seat != nullptr) {
        if (wl_seat_get_version(client.seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(client.seat);
        } else {
            wl_seat_destroy(client.seat);
        }
    }
    for (const Output& output : client.outputs) {
        wl_output_destroy(output.output);
    }
    DestroyGlobal(client.clipboard.manager, wl_data_device_manager_destroy);
    DestroyGlobal(client.activation, xdg_activation_v1_destroy);
    DestroyGlobal(client.fractionalScaleManager, wp_fractional_scale_manager_v1_destroy);
    DestroyGlobal(client.subcompositor, wl_subcompositor_destroy);
    DestroyGlobal(client.viewporter, wp_viewporter_destroy);
    DestroyGlobal(client.decorationManager, zxdg_decoration_manager_v1_destroy);
    DestroyGlobal(client.wmBase, xdg_wm_base_destroy);
    DestroyGlobal(client.shm, wl_shm_destroy);
    DestroyGlobal(client.compositor, wl_compositor_destroy);
    DestroyGlobal(client.registry, wl_registry_destroy);
}

void Disconnect() {
    if (client.display != nullptr) {
        DestroyGlobals();
        wl_display_disconnect(client.display);
    }
    client = WaylandClient();
}

std::string LateAnswer() {
    return "the Wayland compositor did not answer within " +
           std::to_string(OPEN_PATIENCE_NS / 1000000000LL) + " seconds";
}

void DestroyWindow() {
    ReleaseClipboard();
    ReleaseKeyboard();
    ReleasePointer();
    DestroyToplevel();
    DestroySurface();
}

// The connection closed again where no window could be shown on it.
OpenResult GiveUp() {
    DestroyWindow();
    EndAtOnceOnSignal(false);
    RemoveCloseSignals();  // the module is unloaded, its handler with it
    Disconnect();
    return OpenResult::Failed;
}

OpenResult OpenWindow(ScreenWindow& window, std::string& error) {
    client.window = &window;
    client.display = wl_display_connect(nullptr);
    if (client.display == nullptr) {
        const std::string name = EnvironmentValue("WAYLAND_DISPLAY");
        error = "cannot connect to Wayland display \"" + (name.empty() ? "wayland-0" : name) +
                "\" (" + std::strerror(errno) + ")";
        client = WaylandClient();
        return OpenResult::NoDisplay;
    }
    InstallCloseSignals();
    // Nothing is shown yet that a signal could lose.
    EndAtOnceOnSignal(true);
    const long long deadline = MonotonicNow() + OPEN_PATIENCE_NS;
    client.registry = wl_display_get_registry(client.display);
    if (!Made(client.registry, wl_registry_interface, error)) {
        return GiveUp();
    }
    wl_registry_add_listener(client.registry, &REGISTRY_LISTENER, nullptr);
    // The round trip announces the globals. What they say of themselves
    // (the outputs' scales, the seat's devices) comes on its own before the
    // first configure, since the compositor answers the binds before the
    // window's first commit: the window's size follows it before any picture.
    const Answer globals = RoundTrip(deadline);
    if (globals != Answer::Came) {
        error = globals == Answer::Late ? LateAnswer() : ConnectionFailure();
        return GiveUp();
    }
    if (!CreateSurface(error) || !CreateToplevel(error)) {
        return GiveUp();
    }
    ActivateWithToken();
    const Answer configured = HandleMessagesUntilDone(client.shell.configured, deadline);
    if (configured != Answer::Came) {
        error = configured == Answer::Late ? LateAnswer() : ConnectionFailure();
        return GiveUp();
    }
    EndAtOnceOnSignal(false);
    return OpenResult::Opened;
}

OpenResult Open(ScreenWindow& window, OpenError& error) {
    std::string reason;
    const OpenResult result = OpenWindow(window, reason);
    SetOpenError(error, reason);
    return result;
}

void Wait(ScreenWindow& /*window*/, int milliseconds) {
    HandleMessagesUntil(MonotonicNow() + std::max(milliseconds, 0) * 1000000LL);
}

// Silence: the tone's length is kept as a wait.
void Beep(ScreenWindow& /*window*/, int /*hertz*/, int milliseconds) {
    HandleMessagesUntil(MonotonicNow() + std::max(milliseconds, 0) * 1000000LL);
}

void RequestClipboard(ScreenWindow& /*window*/, unsigned long /*stamp*/) {
    RequestPaste();
}

// The selection is taken with the serial of the key that asked for it.
void WriteClipboard(ScreenWindow& /*window*/, const std::string& utf8, unsigned long stamp) {
    OfferCopy(utf8, stamp != 0 ? static_cast<uint32_t>(stamp) : client.inputSerial);
    Flush();
}

void Close(ScreenWindow& /*window*/) {
    DestroyWindow();
    StopFollowingScreenReaders();
    EndAtOnceOnSignal(true);
    RoundTrip(MonotonicNow() + CLOSE_PATIENCE_NS);
    EndAtOnceOnSignal(false);
    Disconnect();
}

}  // namespace

}  // namespace wayland

const WindowBackend WAYLAND_BACKEND = {wayland::Open,           wayland::Wait,
                                       wayland::Beep,           wayland::RequestClipboard,
                                       wayland::WriteClipboard, wayland::Close};

extern "C" __attribute__((visibility("default"))) const WindowBackend* KestrumWaylandBackend() {
    return &WAYLAND_BACKEND;
}
