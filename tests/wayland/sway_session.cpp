#include "sway_session.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "assets/glyphs.h"
#include "panel_view.h"

namespace {

// The account sway runs as when the test is root.
constexpr const char* ACCOUNT = "nobody";
constexpr int LAYOUT_WIDTH = 1280;  // output pixels
constexpr int LAYOUT_HEIGHT = 1024;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr int PICTURE_HEIGHT = 240;

// The file in `directory` whose name starts with `prefix`, without `avoid` in it.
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

// setpriv's options for becoming the account; empty where it has none.
std::vector<std::string> AccountOptions() {
    const passwd* account = getpwnam(ACCOUNT);
    if (account == nullptr) {
        return {};
    }
    return {"--reuid=" + std::to_string(account->pw_uid),
            "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--"};
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A binary PPM as grim writes it.
Picture DecodePpm(const std::string& data) {
    Picture picture;
    std::istringstream header(data);
    std::string magic;
    int maximum = 0;
    header >> magic >> picture.width >> picture.height >> maximum;
    const auto start = static_cast<size_t>(header.tellg()) + 1;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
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

SwaySession::~SwaySession() {
    program_.WaitForExit(std::chrono::milliseconds(0));
    compositor_.WaitForExit(std::chrono::milliseconds(0));
    if (!runtimeDir_.empty()) {
        std::system(("rm -rf " + Quoted(runtimeDir_)).c_str());
    }
}

std::vector<std::string> SwaySession::AsAccount(const std::vector<std::string>& arguments) const {
    if (geteuid() != 0) {
        return arguments;
    }
    std::vector<std::string> command = AccountOptions();
    command.insert(command.begin(), "setpriv");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> SwaySession::ClientEnvironment() const {
    return {"DISPLAY", "WAYLAND_DISPLAY=" + waylandSocket_, "XDG_RUNTIME_DIR=" + runtimeDir_,
            "SWAYSOCK"};
}

::testing::AssertionResult SwaySession::Start(int outputScale) {
    char directory[] = "/tmp/kestrum-sway-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        return ::testing::AssertionFailure() << "cannot create a runtime directory";
    }
    runtimeDir_ = directory;
    const std::string config = runtimeDir_ + "/config";
    std::ofstream(config) << "output HEADLESS-1 resolution " << LAYOUT_WIDTH << "x" << LAYOUT_HEIGHT
                          << " scale " << outputScale << "\n"
                          << "xwayland disable\n";
    layoutWidth_ = LAYOUT_WIDTH / outputScale;
    layoutHeight_ = LAYOUT_HEIGHT / outputScale;
    if (geteuid() == 0) {
        const passwd* account = getpwnam(ACCOUNT);
        if (account == nullptr || chown(directory, account->pw_uid, account->pw_gid) != 0 ||
            chown(config.c_str(), account->pw_uid, account->pw_gid) != 0) {
            return ::testing::AssertionFailure()
                   << "cannot hand " << runtimeDir_ << " to " << ACCOUNT;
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
    if (!WaitFor([&] {
            waylandSocket_ = FindEntry(runtimeDir_, "wayland-", ".lock");
            swaySocket_ = FindEntry(runtimeDir_, "sway-ipc.", "\n");
            return (!waylandSocket_.empty() && !swaySocket_.empty()) || !compositor_.Running();
        }) ||
        !compositor_.Running()) {
        return ::testing::AssertionFailure() << "sway did not start: " << compositor_.Output();
    }
    swaySocket_ = runtimeDir_ + "/" + swaySocket_;
    waylandSocket_ = runtimeDir_ + "/" + waylandSocket_;
    if (!input_.Connect(waylandSocket_, error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SwaySession::StartProgram(const std::vector<std::string>& environment) {
    if (runtimeDir_.empty()) {
        ::testing::AssertionResult started = Start();
        if (!started) {
            return started;
        }
    }
    // The program runs as the compositor's account where that account can
    // reach it; a build tree inside a private home stays the test's own.
    std::vector<std::string> command = {KESTRUM_BINARY};
    std::string check;
    for (const std::string& word : AsAccount({"test", "-x", KESTRUM_BINARY})) {
        check += Quoted(word) + " ";
    }
    if (std::system(check.c_str()) == 0) {
        command = AsAccount(command);
    }
    std::vector<std::string> changes = ClientEnvironment();
    changes.insert(changes.end(), environment.begin(), environment.end());
    std::string error;
    if (!program_.Start(command, changes, error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SwaySession::Launch(const std::vector<std::string>& environment) {
    ::testing::AssertionResult started = StartProgram(environment);
    if (!started) {
        return started;
    }
    // The first picture is in once the panel's bevel shows.
    if (!WaitFor([&] {
            const Picture picture = Capture();
            return !picture.pixels.empty() &&
                   picture.At(0, 20 * picture.height / PICTURE_HEIGHT) == BEVEL_LIGHT;
        })) {
        return ::testing::AssertionFailure()
               << "no view with the panel in it; the program said: " << program_.Output();
    }
    return ::testing::AssertionSuccess();
}

std::string SwaySession::RunTool(const std::vector<std::string>& arguments) {
    std::string command =
        "env WAYLAND_DISPLAY=" + Quoted(waylandSocket_) + " XDG_RUNTIME_DIR=" + Quoted(runtimeDir_);
    for (const std::string& argument : arguments) {
        command += " " + (argument == "|" ? argument : Quoted(argument));
    }
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t count = 0;
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, count);
        }
        pclose(pipe);
    }
    return output;
}

bool SwaySession::Command(const std::string& command) {
    return RunTool({"swaymsg", "-s", swaySocket_, command}).find("\"success\": true") !=
           std::string::npos;
}

bool SwaySession::FindView(View& view) {
    std::istringstream lines(RunTool({"swaymsg", "-s", swaySocket_, "-t", "get_tree", "-r", "|",
                                      "/usr/bin/python3", SWAY_VIEWS_SCRIPT}));
    std::string line;
    if (!std::getline(lines, line)) {
        return false;
    }
    std::istringstream fields(line);
    std::string number;
    std::getline(fields, view.type, '\t');
    std::getline(fields, view.appId, '\t');
    fields >> view.x >> view.y >> view.width >> view.height >> number;
    view.fullScreen = number == "1";
    fields.ignore(1);
    std::getline(fields, view.title);
    return !fields.fail();
}

void SwaySession::Click(int x, int y) {
    View view;
    if (FindView(view)) {
        input_.Click(view.x + x, view.y + y, layoutWidth_, layoutHeight_);
    }
}

void SwaySession::SendCloseRequest() {
    Command("[app_id=\"org.kestrum.Kestrum\"] kill");
}

Picture SwaySession::Capture() {
    View view;
    if (!FindView(view)) {
        return Picture();
    }
    std::ostringstream area;
    area << view.x << "," << view.y << " " << view.width << "x" << view.height;
    return DecodePpm(RunTool({"grim", "-t", "ppm", "-g", area.str(), "-"}));
}

bool SwaySession::CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                                 uint32_t background) {
    const Picture picture = Capture();
    for (size_t i = 0; i < text.size(); ++i) {
        const int left = CELL_WIDTH * (column - 1 + static_cast<int>(i));
        const int top = CELL_HEIGHT * (row - 1);
        for (int y = 0; y < CELL_HEIGHT; ++y) {
            for (int x = 0; x < CELL_WIDTH; ++x) {
                const bool ink = (GLYPHS_8X16[static_cast<uint8_t>(text[i])][y] & (0x80 >> x)) != 0;
                if (left + x >= picture.width || top + y >= picture.height ||
                    picture.At(left + x, top + y) != (ink ? foreground : background)) {
                    return false;
                }
            }
        }
    }
    return true;
}

int SwaySession::WaitForExit(std::chrono::milliseconds timeout) {
    return program_.WaitForExit(timeout);
}
