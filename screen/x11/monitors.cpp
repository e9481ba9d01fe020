// Where the server's monitors lie, asked of the RandR extension with two
// requests of its protocol written here: its client library would bring
// itself and the rendering extension's library to every start for them.
// And the screen the window first opens on, asked for all at once.
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "x11.h"

// Last, for its macros.
#include "requests.h"

namespace x11 {

namespace {

// RandR's requests, as the extension's protocol numbers them.
constexpr CARD8 QUERY_VERSION = 0;
constexpr CARD8 GET_MONITORS = 42;
// Monitors are listed from version 1.5 on.
constexpr CARD32 MONITORS_MAJOR = 1;
constexpr CARD32 MONITORS_MINOR = 5;

struct QueryVersionRequest {
    CARD8 extension;
    CARD8 request;
    CARD16 length;
    CARD32 major;
    CARD32 minor;
};

struct QueryVersionReply {
    BYTE type;
    BYTE unused;
    CARD16 sequence;
    CARD32 length;
    CARD32 major;
    CARD32 minor;
    CARD32 pad[4];
};

struct GetMonitorsRequest {
    CARD8 extension;
    CARD8 request;
    CARD16 length;
    CARD32 window;
    BOOL active;
    CARD8 pad;
    CARD16 pad2;
};

struct GetMonitorsReply {
    BYTE type;
    BYTE unused;
    CARD16 sequence;
    CARD32 length;
    CARD32 timestamp;
    CARD32 monitors;
    CARD32 outputs;
    CARD32 pad[3];
};

struct MonitorInfo {
    CARD32 name;
    BOOL primary;
    BOOL automatic;
    CARD16 outputs;
    INT16 x;
    INT16 y;
    CARD16 width;
    CARD16 height;
    CARD32 widthMillimetres;
    CARD32 heightMillimetres;
};

static_assert(sizeof(QueryVersionRequest) == 12 && sizeof(QueryVersionReply) == 32 &&
                  sizeof(GetMonitorsRequest) == 12 && sizeof(GetMonitorsReply) == 32 &&
                  sizeof(MonitorInfo) == 24,
              "the protocol's sizes");

}  // namespace

std::vector<Area> ReadMonitors(Display* display, int opcode, unsigned long root) {
    std::vector<Area> monitors;
    if (opcode == 0) {
        return monitors;
    }
    LockDisplay(display);
    auto* request = StartRequest<GetMonitorsRequest>(display, opcode, GET_MONITORS);
    request->window = static_cast<CARD32>(root);
    request->active = xTrue;
    GetMonitorsReply reply = {};
    if (_XReply(display, reinterpret_cast<xReply*>(&reply), 0, xFalse) != 0) {
        std::vector<CARD32> words(reply.length);
        _XRead(display, reinterpret_cast<char*>(words.data()),
               static_cast<long>(words.size() * sizeof(CARD32)));
        // Each monitor, then the outputs it names.
        size_t at = 0;
        const size_t infoWords = sizeof(MonitorInfo) / sizeof(CARD32);
        for (CARD32 i = 0; i < reply.monitors && at + infoWords <= words.size(); ++i) {
            MonitorInfo info;
            std::memcpy(&info, words.data() + at, sizeof(info));
            monitors.push_back({info.x, info.y, info.width, info.height});
            at += infoWords + info.outputs;
        }
    }
    FinishRequest(display);
    return monitors;
}

StartingScreen ReadStartingScreen(Display* display, Window root,
                                  const std::function<void()>& alongside) {
    static constexpr char RANDR_NAME[] = "RANDR";
    LockDisplay(display);
    auto* extension = static_cast<xQueryExtensionReq*>(
        _XGetRequest(display, X_QueryExtension, SIZEOF(xQueryExtensionReq)));
    extension->nbytes = sizeof(RANDR_NAME) - 1;
    extension->length += (extension->nbytes + 3) / 4;
    Data(display, RANDR_NAME, static_cast<long>(extension->nbytes));
    AwaitedReply<xQueryExtensionReply> randr(display);
    auto* pointerRequest =
        static_cast<xResourceReq*>(_XGetRequest(display, X_QueryPointer, SIZEOF(xResourceReq)));
    pointerRequest->id = static_cast<CARD32>(root);
    AwaitedReply<xQueryPointerReply> pointer(display);
    FinishRequest(display);
    alongside();

    StartingScreen start;
    const xQueryExtensionReply* found = randr.Get();
    if (found != nullptr && found->present) {
        LockDisplay(display);
        auto* request =
            StartRequest<QueryVersionRequest>(display, found->major_opcode, QUERY_VERSION);
        request->major = MONITORS_MAJOR;
        request->minor = MONITORS_MINOR;
        AwaitedReply<QueryVersionReply> version(display);
        FinishRequest(display);
        // A server below 1.5 refuses the request, which the error handler
        // takes; its version came first.
        std::vector<Area> monitors = ReadMonitors(display, found->major_opcode, root);
        const QueryVersionReply* versionReply = version.Get();
        if (versionReply != nullptr &&
            (versionReply->major > MONITORS_MAJOR ||
             (versionReply->major == MONITORS_MAJOR && versionReply->minor >= MONITORS_MINOR))) {
            start.monitorsOpcode = found->major_opcode;
            start.monitors = std::move(monitors);
        }
    }
    if (const xQueryPointerReply* at = pointer.Get()) {
        start.pointerOnScreen = at->sameScreen;
        start.pointerX = at->rootX;
        start.pointerY = at->rootY;
    }
    return start;
}

}  // namespace x11
