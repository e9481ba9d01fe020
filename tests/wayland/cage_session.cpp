#include "cage_session.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "panel_view.h"
#include "png_picture.h"

namespace {

// Inside the namespaces: /tmp becomes the X side's own, the runtime
// directory (the first argument, the working directory while the mount
// hides it) is bound back into it, and the rest of the arguments run cage
// as its user, with a process that never ends in place of its
// application. The shell waits for cage as the namespace's first process,
// so that its end, with the test's, ends everything in it.
constexpr const char* NAMESPACE_SCRIPT =
    "directory=$1; shift; cd \"$directory\" && mount -t tmpfs tmpfs /tmp &&"
    " mkdir -p \"$directory\" && mount --no-canonicalize --bind . \"$directory\" && cd / &&"
    " \"$@\" -- sleep infinity; exit";

}  // namespace

::testing::AssertionResult CageSession::Start(int outputScale) {
    if (outputScale != 1) {
        return ::testing::AssertionFailure() << "cage's headless output has scale 1 only";
    }
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    // A test run as root runs cage as the account; any other, as its own
    // user, mapped back to itself inside the namespace that lets it mount.
    const bool root = geteuid() == 0;
    std::vector<std::string> command = {"unshare"};
    if (!root) {
        command.insert(command.end(), {"--user", "--map-root-user"});
    }
    command.insert(command.end(), {"--mount", "--net", "--pid", "--fork", "--kill-child", "/bin/sh",
                                   "-c", NAMESPACE_SCRIPT, "sh", runtimeDir_});
    if (root) {
        const passwd* account = getpwnam(UNPRIVILEGED_ACCOUNT);
        if (account == nullptr ||
            chown(runtimeDir_.c_str(), account->pw_uid, account->pw_gid) != 0) {
            return ::testing::AssertionFailure()
                   << "cannot hand " << runtimeDir_ << " to " << UNPRIVILEGED_ACCOUNT;
        }
        const std::vector<std::string> options = AccountOptions();
        command.push_back("setpriv");
        command.insert(command.end(), options.begin(), options.end());
    } else {
        command.insert(command.end(),
                       {"unshare", "--user", "--map-user=" + std::to_string(getuid()),
                        "--map-group=" + std::to_string(getgid()), "--"});
    }
    command.push_back("cage");
    for (int turn = 0; turn < quarterTurns_; ++turn) {
        command.push_back("-r");
    }
    std::string error;
    if (!compositor_.Start(
            command,
            {"XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + runtimeDir_, "WLR_BACKENDS=headless",
             "WLR_RENDERER=pixman", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
            error)) {
        return ::testing::AssertionFailure() << error;
    }
    return WaitForSocket();
}

bool CageSession::FindView(View& view) {
    const Picture screen = Capture();
    if (std::all_of(screen.pixels.begin(), screen.pixels.end(),
                    [](uint32_t pixel) { return pixel == BLACK; })) {
        return false;
    }
    view = View();
    view.width = screen.width;
    view.height = screen.height;
    return true;
}

Picture CageSession::Capture() {
    // grim turns the output's picture upright.
    const std::string path = runtimeDir_ + "/screenshot.png";
    RunTool({"grim", "-t", "png", path}, ClientEnvironment());
    const Picture screen = ReadPng(path);
    unlink(path.c_str());
    return screen;
}
