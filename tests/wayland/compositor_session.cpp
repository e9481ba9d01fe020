#include "compositor_session.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "glyph_reading.h"
#include "kwin_session.h"
#include "mutter_session.h"
#include "panel_view.h"
#include "sway_session.h"
#include "weston_session.h"

namespace {

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr int PICTURE_HEIGHT = 240;
constexpr const char* SOCKET_NAME = "kestrum-wayland";

// Whether a client connecting to the socket at `path` is taken in.
bool Listening(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return connected;
}

}  // namespace

const char* NameOf(Compositor compositor) {
    switch (compositor) {
        case Compositor::SWAY:
            return "Sway";
        case Compositor::WESTON:
            return "Weston";
        case Compositor::WESTON_SEATED:
            return "WestonSeated";
        case Compositor::MUTTER:
            return "Mutter";
        case Compositor::MUTTER_NESTED:
            return "MutterNested";
        case Compositor::KWIN:
            return "KWin";
    }
    return "?";
}

std::unique_ptr<CompositorSession> MakeSession(Compositor compositor) {
    switch (compositor) {
        case Compositor::SWAY:
            return std::make_unique<SwaySession>();
        case Compositor::WESTON:
            return std::make_unique<WestonSession>(false);
        case Compositor::WESTON_SEATED:
            return std::make_unique<WestonSession>(true);
        case Compositor::MUTTER:
            return std::make_unique<MutterSession>();
        case Compositor::MUTTER_NESTED:
            return std::make_unique<MutterSession>(true);
        case Compositor::KWIN:
            return std::make_unique<KWinSession>();
    }
    return nullptr;
}

// Empty when the directory cannot be opened or nothing matches. With several matches the last one
// listed wins, and readdir promises no order.
std::string FindEntry(const std::string& directory, const std::string& prefix,
                      const std::string& avoid) {
    std::string found;
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0 && name.find(avoid) == std::string::npos) {
                found = name;
            }
        }
        closedir(listing);
    }
    return found;
}

std::vector<std::string> AccountOptions() {
    const passwd* account = getpwnam(UNPRIVILEGED_ACCOUNT);
    if (account == nullptr) {
        return {};
    }
    return {"--reuid=" + std::to_string(account->pw_uid),
            "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--"};
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A single quote cannot be escaped inside single quotes, so each one closes the string,
        // adds an escaped quote and reopens it: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string RunTool(const std::vector<std::string>& command,
                    const std::vector<std::string>& environment) {
    ChildProcess tool;
    std::string error;
    // The error text is dropped, so a caller cannot tell a tool that did not start from one that
    // wrote nothing.
    if (!tool.Start(command, environment, error)) {
        return {};
    }
    tool.WaitForExit(DEFAULT_TIMEOUT);
    return tool.Output();
}

CompositorSession::~CompositorSession() {
    // The client goes before its compositor, and both before the directory that holds their
    // socket.
    program_.WaitForExit(std::chrono::milliseconds(0));
    compositor_.WaitForExit(std::chrono::milliseconds(0));
    if (!runtimeDir_.empty()) {
        std::system(("rm -rf " + ShellQuoted(runtimeDir_)).c_str());
    }
}

::testing::AssertionResult CompositorSession::MakeRuntimeDirectory() {
    // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char directory[] = "/tmp/kestrum-wayland-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        return ::testing::AssertionFailure() << "cannot create a runtime directory";
    }
    // Set only on success: an empty runtimeDir_ tells StartProgram to call Start and the
    // destructor that there is nothing to remove.
    runtimeDir_ = directory;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CompositorSession::WaitForSocket() {
    std::string name;
    if (!WaitFor([&] {
            name = FindEntry(runtimeDir_, "wayland-", ".lock");
            if (name.empty()) {
                name = FindEntry(runtimeDir_, SOCKET_NAME, ".lock");
            }
            return !name.empty() || !compositor_.Running();
        }) ||
        name.empty()) {
        return ::testing::AssertionFailure()
               << "the compositor did not start: " << compositor_.Output();
    }
    waylandSocket_ = runtimeDir_ + "/" + name;
    // The socket's file is there from its bind on, a moment before the
    // compositor listens on it.
    if (!WaitFor([&] { return Listening(waylandSocket_) || !compositor_.Running(); }) ||
        !compositor_.Running()) {
        return ::testing::AssertionFailure()
               << "the compositor does not listen on its socket: " << compositor_.Output();
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> CompositorSession::ClientEnvironment() const {
    // Names without a value are removed, so the client cannot reach the X display or Sway socket
    // of the session the tests run in.
    return {"DISPLAY", "WAYLAND_DISPLAY=" + waylandSocket_, "XDG_RUNTIME_DIR=" + runtimeDir_,
            "SWAYSOCK", "KESTRUM_BACKEND"};
}

std::vector<std::string> CompositorSession::ProgramCommand(
    std::vector<std::string>& /*changes*/) const {
    return ProgramLine();
}

std::vector<std::string> CompositorSession::ProgramLine() const {
    std::vector<std::string> line = programWrapper_;
    line.push_back(programBinary_);
    line.insert(line.end(), programArguments_.begin(), programArguments_.end());
    return line;
}

::testing::AssertionResult CompositorSession::StartProgram(
    const std::vector<std::string>& environment) {
    if (runtimeDir_.empty()) {
        ::testing::AssertionResult started = Start();
        if (!started) {
            return started;
        }
    }
    std::vector<std::string> changes = ClientEnvironment();
    // ProgramCommand may add to the changes, so it runs before they are passed on; the caller's
    // own entries come after both.
    const std::vector<std::string> command = ProgramCommand(changes);
    changes.insert(changes.end(), environment.begin(), environment.end());
    std::string error;
    if (!program_.Start(command, changes, error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CompositorSession::Launch(const std::vector<std::string>& environment) {
    ::testing::AssertionResult started = StartProgram(environment);
    if (!started) {
        return started;
    }
    // The first picture is in once the panel's bevel shows; where there are
    // no pictures to see, once the compositor shows the view.
    View view;
    if (!WaitFor([&] {
            if (!program_.Running() || !FindView(view)) {
                return false;
            }
            const Picture picture = Capture();
            // Row 20 of the 240-row picture is scaled to the capture's height: at 480 rows, pixel
            // row 40 is read.
            return picture.pixels.empty()
                       ? view.width > 0
                       : picture.At(0, 20 * picture.height / PICTURE_HEIGHT) == BEVEL_LIGHT;
        })) {
        return ::testing::AssertionFailure()
               << "no view with the panel in it; the program said: " << ProgramOutput();
    }
    return ::testing::AssertionSuccess();
}

void CompositorSession::KillCompositor() {
    // SIGKILL cannot be caught, so the compositor gets no chance to close its clients or tidy up.
    kill(compositor_.Pid(), SIGKILL);
}

void CompositorSession::StopCompositor(bool stopped) {
    kill(compositor_.Pid(), stopped ? SIGSTOP : SIGCONT);
}

bool CompositorSession::CellsMatchText(int row, int column, const std::string& text,
                                       uint32_t foreground, uint32_t background) {
    // The length is in bytes, one cell for each. Every call takes one new capture and does not
    // wait for the text to appear.
    const CellArea area = TextCells(row, column, text.size());
    return ShowsText(Crop(Capture(), area.x, area.y, area.width, area.height), text, foreground,
                     background);
}

int CompositorSession::WaitForExit(std::chrono::milliseconds timeout) {
    return program_.WaitForExit(timeout);
}
