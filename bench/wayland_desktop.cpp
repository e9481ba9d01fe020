/*
 * Finds a compositor's sockets in a runtime directory, prepares the options for clients that run
 * under it, and sends it commands where it has an IPC socket. Connect must come first: it fills in
 * the directory, socket name and owner that the other methods build on, and opens ipc_, whose
 * being open decides what Name, CanShowScreen and Focus answer. Focus pairs one Send with one
 * Receive, and received_ keeps bytes beyond one message for the next. ShowsPanel goes round the
 * IPC and reads a picture from an external program.
 */
#include "wayland_desktop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// The compositor's IPC frames every message as this magic, the payload's
// length and the message type, both 32 bits in the machine's order.
constexpr char IPC_MAGIC[] = "i3-ipc";
constexpr size_t IPC_MAGIC_LENGTH = sizeof IPC_MAGIC - 1;
constexpr size_t IPC_HEADER_LENGTH = IPC_MAGIC_LENGTH + 2 * sizeof(uint32_t);
constexpr unsigned IPC_COMMAND = 0;
constexpr auto IPC_PATIENCE = std::chrono::seconds(5);

constexpr unsigned PANEL_GRAY = 0xB4B9A7;
// Half the window's area, 38400 pixels.
constexpr long PANEL_PIXELS = 320 * 240 / 2;

// The scalar after "key": in the compositor's JSON, without its quotes.
std::string JsonScalar(const std::string& json, const std::string& key) {
    // A plain text search, not a parser: the first occurrence of the quoted key wins at whatever
    // depth it sits. A missing key gives an empty string.
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) {
        return "";
    }
    at = json.find_first_not_of(" :", at + key.size() + 2);
    if (at == std::string::npos) {
        return "";
    }
    if (json[at] == '"') {
        return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    }
    return json.substr(at, json.find_first_of(",} \n", at) - at);
}

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so it
// closes them, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

WaylandDesktop::~WaylandDesktop() {
    if (ipc_ >= 0) {
        close(ipc_);
    }
}

bool WaylandDesktop::Connect(const std::string& runtimeDir, std::string& error) {
    runtimeDir_ = runtimeDir;
    struct stat owner = {};
    if (stat(runtimeDir.c_str(), &owner) != 0) {
        error = "no directory " + runtimeDir;
        return false;
    }
    // The directory's owner is the account ClientOptions later hands clients to.
    uid_ = owner.st_uid;
    gid_ = owner.st_gid;
    std::string ipcPath;
    std::error_code listingError;
    // With an error code the listing does not throw when it cannot be opened. The loop is then
    // skipped and the empty socket name is reported below.
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, listingError)) {
        const std::string name = entry.path().filename();
        // The lock file beside the socket shares its prefix and must not be taken for it.
        if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
            waylandSocket_ = name;
        } else if (name.rfind("sway-ipc.", 0) == 0) {
            ipcPath = entry.path();
        }
    }
    if (waylandSocket_.empty()) {
        error = "no compositor's socket in " + runtimeDir;
        return false;
    }
    // No IPC socket is still a success; ipc_ stays -1 and the methods that need it answer false.
    if (ipcPath.empty()) {
        return true;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, since strcpy also writes the terminating zero.
    if (ipcPath.size() >= sizeof address.sun_path) {
        error = "the IPC socket's path is too long: " + ipcPath;
        return false;
    }
    std::strcpy(address.sun_path, ipcPath.c_str());
    ipc_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ipc_ < 0 || connect(ipc_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot reach the compositor at " + ipcPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

const char* WaylandDesktop::Name() const {
    return ipc_ >= 0 ? "sway" : "weston";
}

std::string WaylandDesktop::SocketPath() const {
    return runtimeDir_ + "/" + waylandSocket_;
}

bool WaylandDesktop::CanShowScreen() const {
    return ipc_ >= 0;
}

// The reply to a command is a list of results, one a command.
bool WaylandDesktop::Focus(pid_t pid) {
    if (ipc_ < 0 || !Send(IPC_COMMAND, "[pid=" + std::to_string(pid) + "] focus")) {
        return false;
    }
    const std::optional<std::string> reply = Receive(Clock::now() + IPC_PATIENCE);
    return reply && JsonScalar(*reply, "success") == "true";
}

LaunchOptions WaylandDesktop::ClientOptions() const {
    LaunchOptions options;
    // A bare "DISPLAY" removes the variable, while the other two point the client at this
    // compositor.
    options.environment = {"DISPLAY", "WAYLAND_DISPLAY=" + waylandSocket_,
                           "XDG_RUNTIME_DIR=" + runtimeDir_};
    // Only root can switch accounts, and there is nothing to switch when the owner is root as
    // well.
    if (geteuid() == 0 && uid_ != 0) {
        options.uid = uid_;
        options.gid = gid_;
    }
    return options;
}

bool WaylandDesktop::Send(unsigned type, const std::string& payload) {
    std::string message(IPC_MAGIC, IPC_MAGIC_LENGTH);
    const uint32_t fields[] = {static_cast<uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(fields), sizeof fields);
    message += payload;
    // A partial write counts as failure; the rest is not sent.
    return write(ipc_, message.data(), message.size()) == static_cast<ssize_t>(message.size());
}

std::optional<std::string> WaylandDesktop::Receive(Clock::time_point deadline) {
    for (;;) {
        // A stream socket keeps no message boundaries, so one read may bring part of a message or
        // several. The length is trusted only once the whole header is in, and the payload is cut
        // out only when complete.
        if (received_.size() >= IPC_HEADER_LENGTH) {
            uint32_t length = 0;
            std::memcpy(&length, received_.data() + IPC_MAGIC_LENGTH, sizeof length);
            if (received_.size() >= IPC_HEADER_LENGTH + length) {
                std::string payload = received_.substr(IPC_HEADER_LENGTH, length);
                received_.erase(0, IPC_HEADER_LENGTH + length);
                return payload;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable = {ipc_, POLLIN, 0};
        if (left.count() < 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t count = read(ipc_, buffer, sizeof buffer);
        if (count <= 0) {
            return std::nullopt;
        }
        received_.append(buffer, static_cast<size_t>(count));
    }
}

bool WaylandDesktop::ShowsPanel() const {
    const std::string command = "env WAYLAND_DISPLAY=" + Quoted(waylandSocket_) +
                                " XDG_RUNTIME_DIR=" + Quoted(runtimeDir_) + " grim -t ppm -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    std::string picture;
    char buffer[65536];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        picture.append(buffer, count);
    }
    pclose(pipe);
    std::istringstream header(picture);
    std::string magic;
    long width = 0;
    long height = 0;
    int maximum = 0;
    header >> magic >> width >> height >> maximum;
    // One whitespace byte separates the header's last number from the pixels.
    const auto start = static_cast<size_t>(header.tellg()) + 1;
    // The format must have one byte per channel, and all the pixels must be present before the
    // loop below indexes them.
    if (magic != "P6" || maximum != 255 ||
        picture.size() < start + 3 * static_cast<size_t>(width * height)) {
        return false;
    }
    long panelPixels = 0;
    for (long i = 0; i < width * height; ++i) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(picture.data() + start + 3 * i);
        // Packs the three bytes as 0xRRGGBB. The whole screenshot is counted, so the window may
        // lie anywhere in it.
        panelPixels += (rgb[0] << 16 | rgb[1] << 8 | rgb[2]) == PANEL_GRAY;
    }
    return panelPixels >= PANEL_PIXELS;
}
