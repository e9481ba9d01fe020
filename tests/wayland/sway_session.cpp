#include "sway_session.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr int LAYOUT_WIDTH = 1280;  // output pixels
constexpr int LAYOUT_HEIGHT = 1024;

// A binary PPM as grim writes it.
Picture DecodePpm(const std::string& data) {
    Picture picture;
    std::istringstream header(data);
    std::string magic;
    int maximum = 0;
    header >> magic >> picture.width >> picture.height >> maximum;
    // tellg stands right behind the maximum, and a single whitespace byte parts it from the
    // pixels. In "P6\n2 1\n255\n" that is 10, so the pixels start at 11 and the data must have at
    // least 17 bytes.
    const auto start = static_cast<size_t>(header.tellg()) + 1;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    // Empty output, as from a tool that failed, leaves `magic` empty and ends here too.
    if (magic != "P6" || maximum != 255 || data.size() < start + 3 * count) {
        return Picture();
    }
    for (size_t i = 0; i < count; ++i) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(data.data() + start + 3 * i);
        picture.pixels.push_back(static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
    }
    return picture;
}

}  // namespace

// For root, {"sway", "-c", config} becomes setpriv, the account's options, then those three words;
// for other users the command stays as it is.
std::vector<std::string> SwaySession::AsAccount(const std::vector<std::string>& arguments) const {
    if (geteuid() != 0) {
        return arguments;
    }
    std::vector<std::string> command = AccountOptions();
    command.insert(command.begin(), "setpriv");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

::testing::AssertionResult SwaySession::Start(int outputScale) {
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    outputScale_ = outputScale;
    const std::string config = runtimeDir_ + "/config";
    std::ofstream(config) << "output HEADLESS-1 resolution " << LAYOUT_WIDTH << "x" << LAYOUT_HEIGHT
                          << " scale " << outputScale << "\n"
                          << "xwayland disable\n"
                          // No arrow in the screenshots, wherever the pointer is.
                          << "seat * hide_cursor 100\n";
    layoutWidth_ = LAYOUT_WIDTH / outputScale;
    layoutHeight_ = LAYOUT_HEIGHT / outputScale;
    if (geteuid() == 0) {
        const passwd* account = getpwnam(UNPRIVILEGED_ACCOUNT);
        if (account == nullptr ||
            chown(runtimeDir_.c_str(), account->pw_uid, account->pw_gid) != 0 ||
            chown(config.c_str(), account->pw_uid, account->pw_gid) != 0) {
            return ::testing::AssertionFailure()
                   << "cannot hand " << runtimeDir_ << " to " << UNPRIVILEGED_ACCOUNT;
        }
    }
    std::string error;
    if (!compositor_.Start(AsAccount({"sway", "-c", config}),
                           {"XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + runtimeDir_,
                            "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                            "WLR_LIBINPUT_NO_DEVICES=1", "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"},
                           error)) {
        return ::testing::AssertionFailure() << error;
    }
    ::testing::AssertionResult socket = WaitForSocket();
    if (!socket) {
        return socket;
    }
    if (!WaitFor([&] {
            swaySocket_ = FindEntry(runtimeDir_, "sway-ipc.", "\n");
            return !swaySocket_.empty() || !compositor_.Running();
        }) ||
        swaySocket_.empty()) {
        return ::testing::AssertionFailure() << "sway did not start: " << compositor_.Output();
    }
    swaySocket_ = runtimeDir_ + "/" + swaySocket_;
    if (!input_.Connect(waylandSocket_, error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

// The program runs as the compositor's account where that account can
// reach it; a build tree inside a private home stays the test's own.
std::vector<std::string> SwaySession::ProgramCommand(std::vector<std::string>& changes) const {
    changes.push_back("SWAYSOCK");
    std::string check;
    for (const std::string& word : AsAccount({"test", "-x", programBinary_})) {
        check += ShellQuoted(word) + " ";
    }
    if (std::system(check.c_str()) == 0) {
        return AsAccount(ProgramLine());
    }
    return ProgramLine();
}

std::string SwaySession::RunSwayTool(const std::vector<std::string>& arguments) {
    std::string command = "env WAYLAND_DISPLAY=" + ShellQuoted(waylandSocket_) +
                          " XDG_RUNTIME_DIR=" + ShellQuoted(runtimeDir_);
    for (const std::string& argument : arguments) {
        // A lone "|" stays unquoted so that the shell builds a pipeline of it; the variables set
        // by env reach the first command of that pipeline.
        command += " " + (argument == "|" ? argument : ShellQuoted(argument));
    }
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t count = 0;
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            // Appending by count keeps the zero bytes of a binary picture.
            output.append(buffer, count);
        }
        pclose(pipe);
    }
    return output;
}

// False also when swaymsg printed nothing, for instance because sway is gone.
bool SwaySession::Command(const std::string& command) {
    return RunSwayTool({"swaymsg", "-s", swaySocket_, command}).find("\"success\": true") !=
           std::string::npos;
}

bool SwaySession::FindView(View& view) {
    // The script prints a window as one line, of which the first is taken: type and app id, each
    // ended by a tab, then four numbers, the full screen mark, the border and the title.
    std::istringstream lines(RunSwayTool({"swaymsg", "-s", swaySocket_, "-t", "get_tree", "-r", "|",
                                          "/usr/bin/python3", SWAY_VIEWS_SCRIPT}));
    std::string line;
    if (!std::getline(lines, line)) {
        return false;
    }
    std::istringstream fields(line);
    std::string type;
    std::string number;
    std::string border;
    std::getline(fields, type, '\t');
    std::getline(fields, view.appId, '\t');
    fields >> view.x >> view.y >> view.width >> view.height >> number >> border;
    view.fullScreen = number == "1";
    view.floating = type == "floating_con";
    view.decorated = border == "normal";
    // Skips the separator after the border; the title comes last and is read to the end of the
    // line, so it may contain spaces.
    fields.ignore(1);
    std::getline(fields, view.title);
    // A missing or malformed number fails the stream and counts as no view, though `view` may be
    // partly filled by then.
    return !fields.fail();
}

// The point is relative to the window's corner: with the window at 100, 50 a click at 10, 20 lands
// on 110, 70 of the layout. Without a window nothing is clicked.
void SwaySession::Click(int x, int y) {
    View view;
    if (FindView(view)) {
        input_.Click(view.x + x, view.y + y, layoutWidth_, layoutHeight_);
    }
}

void SwaySession::SendCloseRequest() {
    // sway's kill asks a Wayland window to close and leaves the process running, so the program
    // can still react.
    Command("[app_id=\"org.kestrum.Kestrum\"] kill");
}

Picture SwaySession::Capture() {
    View view;
    if (!FindView(view)) {
        return Picture();
    }
    std::ostringstream area;
    // grim's form of an area, such as "100,50 640x480", in layout units like the view's; the last
    // "-" sends the picture to standard output.
    area << view.x << "," << view.y << " " << view.width << "x" << view.height;
    return DecodePpm(RunSwayTool({"grim", "-t", "ppm", "-g", area.str(), "-"}));
}

Picture SwaySession::CaptureOutput() {
    return DecodePpm(RunSwayTool({"grim", "-t", "ppm", "-"}));
}
