#include "screen_readers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "session_bus.h"

namespace {

constexpr char STATUS_SERVICE[] = "org.a11y.Bus";
constexpr char STATUS_PATH[] = "/org/a11y/bus";
constexpr char STATUS_INTERFACE[] = "org.a11y.Status";
constexpr char PROPERTIES_INTERFACE[] = "org.freedesktop.DBus.Properties";
constexpr char BUS_SERVICE[] = "org.freedesktop.DBus";
constexpr char BUS_PATH[] = "/org/freedesktop/DBus";

enum class Talk {
    Silent,          // not following, or given up
    Authenticating,  // the credentials sent, the bus's OK awaited
    Following,
};

// Replies are told apart by the serial of the call they answer.
enum Serial : uint32_t { HELLO = 1, MATCH_STATUS, MATCH_OWNER, STATUS, ADDRESS, FIRST_FREE };

struct Readers {
    Talk talk = Talk::Silent;
    int fd = -1;
    std::string received;
    uint32_t nextSerial = FIRST_FREE;
    uint32_t statusSerial = 0;  // of the status asked last
    bool enabled = false;
    bool screenReader = false;
    std::string accessibilityBus;
    bool addressAsked = false;
    void* module = nullptr;
    const ReaderRoom* room = nullptr;
    bool roomRefused = false;  // until the status changes again
};

Readers readers;

bool ReaderOn() {
    return readers.enabled || readers.screenReader;
}

void Hush() {
    if (readers.fd >= 0) {
        close(readers.fd);
    }
    readers.fd = -1;
    readers.talk = Talk::Silent;
}

// A local socket takes what little is said at once; a bus that would not
// is given up rather than waited for.
void Say(const std::string& bytes) {
    if (send(readers.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(bytes.size())) {
        Hush();
    }
}

void Call(const BusCall& call, uint32_t serial) {
    Say(MethodCallMessage(call, serial));
}

void AskStatus() {
    readers.statusSerial = readers.nextSerial++;
    Call({STATUS_SERVICE, STATUS_PATH, PROPERTIES_INTERFACE, "GetAll", {STATUS_INTERFACE}},
         readers.statusSerial);
}

// Each of the two answers the question the whole way: a toolkit's own
// switch, or a reader's.
bool ReadStatus(BodyReader& reader) {
    return reader.ReadDictionary(
        [](BodyReader& entry, const std::string& key, const std::string& signature) {
            if (signature != "b") {
                return false;
            }
            bool value = false;
            if (!entry.ReadBoolean(value)) {
                return false;
            }
            if (key == "IsEnabled") {
                readers.enabled = value;
            } else if (key == "ScreenReaderEnabled") {
                readers.screenReader = value;
            }
            return true;
        });
}

void StartTalking() {
    Say("BEGIN\r\n");
    Call({BUS_SERVICE, BUS_PATH, BUS_SERVICE, "Hello", {}}, HELLO);
    Call({BUS_SERVICE,
          BUS_PATH,
          BUS_SERVICE,
          "AddMatch",
          {std::string("type='signal',sender='") + STATUS_SERVICE + "',path='" + STATUS_PATH +
           "',interface='" + PROPERTIES_INTERFACE + "',member='PropertiesChanged'"}},
         MATCH_STATUS);
    Call({BUS_SERVICE,
          BUS_PATH,
          BUS_SERVICE,
          "AddMatch",
          {std::string("type='signal',sender='") + BUS_SERVICE +
           "',member='NameOwnerChanged',arg0='" + STATUS_SERVICE + "'"}},
         MATCH_OWNER);
    AskStatus();
    readers.talk = Talk::Following;
}

void HandleReply(const BusMessage& message) {
    BodyReader reader(message.body);
    if (message.replySerial == readers.statusSerial) {
        readers.enabled = false;
        readers.screenReader = false;
        // An error (no status service) leaves both off.
        if (message.type == BusMessageType::MethodReturn && message.signature == "a{sv}") {
            ReadStatus(reader);
        }
        readers.roomRefused = false;
    } else if (message.replySerial == ADDRESS && message.type == BusMessageType::MethodReturn &&
               message.signature == "s") {
        reader.ReadString(readers.accessibilityBus);
    }
}

void HandleSignal(const BusMessage& message) {
    BodyReader reader(message.body);
    std::string first;
    if (message.member == "PropertiesChanged" && message.signature == "sa{sv}as") {
        if (reader.ReadString(first) && first == STATUS_INTERFACE) {
            ReadStatus(reader);
            readers.roomRefused = false;
        }
    } else if (message.member == "NameOwnerChanged" && message.signature == "sss") {
        std::string oldOwner;
        std::string newOwner;
        if (reader.ReadString(first) && reader.ReadString(oldOwner) &&
            reader.ReadString(newOwner) && first == STATUS_SERVICE) {
            readers.addressAsked = false;
            AskStatus();
        }
    }
}

// The bus's answer to the credentials, a line: OK and its id, or a refusal.
void ReadAuthentication() {
    const size_t end = readers.received.find("\r\n");
    if (end == std::string::npos) {
        return;
    }
    const bool accepted = readers.received.compare(0, 3, "OK ") == 0;
    readers.received.erase(0, end + 2);
    if (accepted) {
        StartTalking();
    } else {
        Hush();
    }
}

void ReadMessages() {
    for (;;) {
        const size_t length = BusMessageLength(readers.received);
        if (length == 0 && readers.received.size() >= 16) {
            Hush();  // nothing the program can read
            return;
        }
        if (length == 0 || readers.received.size() < length) {
            return;
        }
        const BusMessage message = ReadBusMessage(readers.received, length);
        readers.received.erase(0, length);
        if (message.type == BusMessageType::Signal) {
            HandleSignal(message);
        } else {
            HandleReply(message);
        }
    }
}

void Receive() {
    char buffer[4096];
    for (;;) {
        const ssize_t length = recv(readers.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (length > 0) {
            readers.received.append(buffer, static_cast<size_t>(length));
            continue;
        }
        if (length == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Hush();
        }
        break;
    }
    if (readers.talk == Talk::Authenticating) {
        ReadAuthentication();
    }
    if (readers.talk == Talk::Following) {
        ReadMessages();
    }
}

// Beside the backend's module, in a build tree and once installed.
std::string RoomPath() {
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&FollowScreenReaders), &info) == 0 ||
        info.dli_fname == nullptr) {
        return READER_ROOM_MODULE_NAME;
    }
    const std::string self(info.dli_fname);
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? READER_ROOM_MODULE_NAME
                                      : self.substr(0, slash + 1) + READER_ROOM_MODULE_NAME;
}

void UnloadRoom() {
    if (readers.room != nullptr) {
        readers.room->close();
        readers.room = nullptr;
    }
    if (readers.module != nullptr) {
        dlclose(readers.module);
        readers.module = nullptr;
    }
}

void LoadRoom() {
    readers.roomRefused = true;  // until it opens
    readers.module = dlopen(RoomPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (readers.module == nullptr) {
        std::fprintf(stderr, "kestrum: no screen reader can be served: %s\n", dlerror());
        return;
    }
    using Entry = const ReaderRoom* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(readers.module, READER_ROOM_ENTRY));
    readers.room = entry != nullptr ? entry() : nullptr;
    if (readers.room == nullptr || !readers.room->open(readers.accessibilityBus.c_str())) {
        readers.room = nullptr;
        UnloadRoom();
        return;
    }
    readers.roomRefused = false;
}

// The room follows the status: loaded once a reader is on and the bus it
// listens on is known, unloaded once none is.
void FollowStatus() {
    if (!ReaderOn()) {
        UnloadRoom();
        return;
    }
    if (readers.room != nullptr || readers.roomRefused) {
        return;
    }
    if (readers.accessibilityBus.empty()) {
        if (!readers.addressAsked && readers.talk == Talk::Following) {
            readers.addressAsked = true;
            Call({STATUS_SERVICE, STATUS_PATH, STATUS_SERVICE, "GetAddress", {}}, ADDRESS);
        }
        return;
    }
    LoadRoom();
}

}  // namespace

void FollowScreenReaders(const std::string& accessibilityBus) {
    if (readers.talk != Talk::Silent) {
        return;
    }
    readers.accessibilityBus = accessibilityBus;
    std::string path;
    if (!UnixSocketPath(EnvironmentValue("DBUS_SESSION_BUS_ADDRESS"), path)) {
        return;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    readers.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (readers.fd < 0) {
        return;
    }
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                               (path[0] == '\0' ? 0 : 1));
    if (connect(readers.fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        Hush();
        return;
    }
    // The external mechanism: the bus reads who we are from the socket.
    char uid[16];
    std::snprintf(uid, sizeof(uid), "%u", static_cast<unsigned>(getuid()));
    std::string hex;
    for (const char* c = uid; *c != '\0'; ++c) {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(*c));
        hex += pair;
    }
    readers.talk = Talk::Authenticating;
    Say(std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n");
}

void WatchScreenReaders(WatchedDescriptors& watched) {
    watched.readerStatus = readers.fd;
    watched.readerRoom = readers.room != nullptr ? readers.room->descriptor() : -1;
}

void ServeScreenReaders(ScreenWindow& window, const ReaderFrame& frame) {
    if (readers.talk == Talk::Silent && readers.room == nullptr) {
        return;
    }
    if (readers.talk != Talk::Silent) {
        Receive();
    }
    FollowStatus();
    if (readers.room != nullptr) {
        readers.room->serve(window, frame);
    }
}

void StopFollowingScreenReaders() {
    UnloadRoom();
    Hush();
    readers = Readers();
}
