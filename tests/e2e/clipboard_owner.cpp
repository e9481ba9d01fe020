// Another program owning the CLIPBOARD selection, for the paste tests. It
// offers the bytes of a file as UTF8_STRING (and STRING), and answers a
// request in one of seven ways:
//
//     clipboard_owner whole FILE          the whole text in one property
//     clipboard_owner string FILE         the same, offered as STRING only
//     clipboard_owner held FILE           the same, once it is sent SIGUSR1
//     clipboard_owner parts SIZE FILE     in parts of SIZE bytes (INCR)
//     clipboard_owner stalled SIZE FILE   the first part of those, then no more
//     clipboard_owner trickle FILE        in parts of a byte, each 0.9 s after
//                                         it is asked for
//     clipboard_owner silent              never
//
// Or it plays a clipboard manager, owning CLIPBOARD_MANAGER instead:
//
//     clipboard_owner manager             asked to save the clipboard, it asks
//                                         its owner for TARGETS and UTF8_STRING,
//                                         then owns CLIPBOARD with that text
//                                         (as "whole") and says it is done
//     clipboard_owner deaf-manager        asked to save, it never answers
//     clipboard_owner reading-manager     the same, but once it is sent SIGUSR1
//                                         it reads the clipboard's UTF8_STRING
//                                         through another window of its own
//                                         (one client leader for both)
//
// It writes a line on standard output for what happens: "owner" once the
// selection is its own, "request" for each request of a text, "part" for
// each part sent, "answered" once a text went out whole, "lost" when another
// program took the selection; a manager "save" for a request to save,
// "targets: NAME..." for the targets offered, "saved" once it owns the
// text, "read: TEXT" for the text it read. It runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

enum class Mode {
    Whole,
    Held,
    Parts,
    Stalled,
    Trickle,
    Silent,
    Manager,
    DeafManager,
    ReadingManager
};

// How long a trickling owner takes over each byte.
constexpr std::chrono::milliseconds TRICKLE_PAUSE{900};

struct Transfer {
    bool active = false;
    Window requestor = 0;
    Atom property = None;
    Atom type = None;
    size_t sent = 0;  // bytes of the text already handed over
};

struct Owner {
    Display* display = nullptr;
    Window window = 0;
    Window reader = 0;  // a reading manager's other window
    Atom clipboard = None;
    Atom utf8 = None;
    Atom targets = None;
    Atom incr = None;
    Atom manager = None;
    Atom saveTargets = None;
    Mode mode = Mode::Whole;
    bool offersUtf8 = true;
    size_t partSize = 0;
    std::string text;
    Transfer transfer;
    bool holding = false;  // a request waits for SIGUSR1
    XSelectionRequestEvent held = {};
    bool partDue = false;  // a trickling owner's next part, asked for
    std::chrono::steady_clock::time_point partTime;
};

volatile sig_atomic_t released = 0;

void Release(int /*signal*/) {
    released = 1;
}

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void Notify(Owner& owner, const XSelectionRequestEvent& request, Atom property) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = property;
    XSendEvent(owner.display, request.requestor, False, NoEventMask, &reply);
    XFlush(owner.display);
}

// Where an answer to `request` goes.
Atom PropertyFor(const XSelectionRequestEvent& request) {
    return request.property == None ? request.target : request.property;
}

void SendWhole(Owner& owner, const XSelectionRequestEvent& request, Atom property) {
    XChangeProperty(owner.display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(owner.text.data()),
                    static_cast<int>(owner.text.size()));
    Notify(owner, request, property);
    Say("answered");
}

Bool IsAnswer(Display* /*display*/, XEvent* event, XPointer /*unused*/) {
    return static_cast<Bool>(event->type == SelectionNotify);
}

// The clipboard's `target` as its owner answers it, in one property of
// `requestor`.
bool Fetch(Owner& owner, Window requestor, Atom target, Atom& type, std::string& bytes) {
    const Atom property = XInternAtom(owner.display, "SAVED", False);
    XConvertSelection(owner.display, owner.clipboard, target, property, requestor, CurrentTime);
    XEvent event;
    XIfEvent(owner.display, &event, IsAnswer, nullptr);
    if (event.xselection.property == None) {
        return false;
    }
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(owner.display, requestor, property, 0, 65536, True, AnyPropertyType,
                           &type, &format, &count, &remaining, &data) != Success ||
        data == nullptr) {
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long) : 1));
    XFree(data);
    return true;
}

// A manager asked to save the clipboard takes its text from the owner and
// then owns the clipboard itself.
void Save(Owner& owner, const XSelectionRequestEvent& request) {
    if (request.target != owner.saveTargets) {
        Notify(owner, request, None);
        return;
    }
    Say("save");
    if (owner.mode == Mode::DeafManager || owner.mode == Mode::ReadingManager) {
        return;
    }
    Atom type = None;
    std::string targets;
    if (!Fetch(owner, owner.window, owner.targets, type, targets) || type != XA_ATOM) {
        Notify(owner, request, None);
        return;
    }
    std::string line = "targets:";
    const auto* atoms = reinterpret_cast<const Atom*>(targets.data());
    for (size_t i = 0; i < targets.size() / sizeof(Atom); ++i) {
        char* name = XGetAtomName(owner.display, atoms[i]);
        line += std::string(" ") + name;
        XFree(name);
    }
    Say(line.c_str());
    if (!Fetch(owner, owner.window, owner.utf8, type, owner.text) || type != owner.utf8) {
        Notify(owner, request, None);
        return;
    }
    XSetSelectionOwner(owner.display, owner.clipboard, owner.window, CurrentTime);
    owner.mode = Mode::Whole;
    Say("saved");
    Notify(owner, request, request.property);
}

void Answer(Owner& owner, const XSelectionRequestEvent& request) {
    if (request.selection == owner.manager) {
        Save(owner, request);
        return;
    }
    const Atom property = PropertyFor(request);
    if (request.target == owner.targets) {
        const Atom offered[] = {owner.targets, XA_STRING, owner.utf8};
        XChangeProperty(owner.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), owner.offersUtf8 ? 3 : 2);
        Notify(owner, request, property);
        return;
    }
    if ((request.target != owner.utf8 || !owner.offersUtf8) && request.target != XA_STRING) {
        Notify(owner, request, None);
        return;
    }
    Say("request");
    if (owner.mode == Mode::Silent) {
        return;
    }
    if (owner.mode == Mode::Held && !released) {
        owner.holding = true;
        owner.held = request;
        return;
    }
    if (owner.mode == Mode::Whole || owner.mode == Mode::Held) {
        SendWhole(owner, request, property);
        return;
    }
    // In parts: the requestor deleting the property asks for the next one.
    owner.transfer = Transfer{true, request.requestor, property, request.target, 0};
    XSelectInput(owner.display, request.requestor, PropertyChangeMask);
    const long size = static_cast<long>(owner.text.size());
    XChangeProperty(owner.display, request.requestor, property, owner.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    Notify(owner, request, property);
}

void SendNextPart(Owner& owner) {
    Transfer& transfer = owner.transfer;
    if (owner.mode == Mode::Stalled && transfer.sent > 0) {
        return;
    }
    const size_t length = std::min(owner.partSize, owner.text.size() - transfer.sent);
    XChangeProperty(owner.display, transfer.requestor, transfer.property, transfer.type, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(owner.text.data() + transfer.sent),
                    static_cast<int>(length));
    XFlush(owner.display);
    transfer.sent += length;
    if (length > 0) {
        Say("part");
    } else {
        // The empty part ends the transfer.
        XSelectInput(owner.display, transfer.requestor, NoEventMask);
        transfer = Transfer{};
        Say("answered");
    }
}

bool ReadFile(const char* path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool ParseArguments(int argc, char** argv, Owner& owner) {
    if (argc < 2) {
        return false;
    }
    const std::string mode = argv[1];
    if (mode == "silent") {
        owner.mode = Mode::Silent;
        return argc == 2;
    }
    if (mode == "manager" || mode == "deaf-manager" || mode == "reading-manager") {
        owner.mode = mode == "manager"        ? Mode::Manager
                     : mode == "deaf-manager" ? Mode::DeafManager
                                              : Mode::ReadingManager;
        return argc == 2;
    }
    if (mode == "whole" || mode == "held" || mode == "string") {
        owner.mode = mode == "held" ? Mode::Held : Mode::Whole;
        owner.offersUtf8 = mode != "string";
        return argc == 3 && ReadFile(argv[2], owner.text);
    }
    if (mode == "trickle") {
        owner.mode = Mode::Trickle;
        owner.partSize = 1;
        return argc == 3 && ReadFile(argv[2], owner.text);
    }
    if (mode != "parts" && mode != "stalled") {
        return false;
    }
    owner.mode = mode == "parts" ? Mode::Parts : Mode::Stalled;
    owner.partSize = std::strtoul(argv[2], nullptr, 10);
    return argc == 4 && owner.partSize > 0 && ReadFile(argv[3], owner.text);
}

}  // namespace

int main(int argc, char** argv) {
    Owner owner;
    if (!ParseArguments(argc, argv, owner)) {
        std::fprintf(stderr,
                     "usage: clipboard_owner whole FILE | string FILE | held FILE | "
                     "parts SIZE FILE | stalled SIZE FILE | trickle FILE | silent | manager | "
                     "deaf-manager | reading-manager\n");
        return 2;
    }
    owner.display = XOpenDisplay(nullptr);
    if (owner.display == nullptr) {
        std::fprintf(stderr, "clipboard_owner: cannot open the display\n");
        return 1;
    }
    Display* display = owner.display;
    owner.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    owner.clipboard = XInternAtom(display, "CLIPBOARD", False);
    owner.utf8 = XInternAtom(display, "UTF8_STRING", False);
    owner.targets = XInternAtom(display, "TARGETS", False);
    owner.incr = XInternAtom(display, "INCR", False);
    owner.manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    owner.saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    const bool managing = owner.mode == Mode::Manager || owner.mode == Mode::DeafManager ||
                          owner.mode == Mode::ReadingManager;
    if (owner.mode == Mode::ReadingManager) {
        // The leader names itself, and every window of the client names it.
        owner.reader =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom leader = XInternAtom(display, "WM_CLIENT_LEADER", False);
        for (const Window window : {owner.window, owner.reader}) {
            XChangeProperty(display, window, leader, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&owner.window), 1);
        }
    }
    const Atom owned = managing ? owner.manager : owner.clipboard;
    XSetSelectionOwner(display, owned, owner.window, CurrentTime);
    if (XGetSelectionOwner(display, owned) != owner.window) {
        std::fprintf(stderr, "clipboard_owner: cannot own the selection\n");
        return 1;
    }
    Say("owner");
    // SIGUSR1 gets through only while the owner waits for the server.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t waiting;
    sigprocmask(SIG_BLOCK, &usr1, &waiting);
    sigdelset(&waiting, SIGUSR1);
    struct sigaction action = {};
    action.sa_handler = Release;
    sigaction(SIGUSR1, &action, nullptr);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                Answer(owner, event.xselectionrequest);
            } else if (event.type == SelectionClear &&
                       event.xselectionclear.selection == owner.clipboard) {
                Say("lost");
            } else if (event.type == PropertyNotify && owner.transfer.active &&
                       event.xproperty.window == owner.transfer.requestor &&
                       event.xproperty.atom == owner.transfer.property &&
                       event.xproperty.state == PropertyDelete) {
                if (owner.mode == Mode::Trickle) {
                    owner.partDue = true;
                    owner.partTime = std::chrono::steady_clock::now() + TRICKLE_PAUSE;
                } else {
                    SendNextPart(owner);
                }
            }
        }
        if (owner.partDue && std::chrono::steady_clock::now() >= owner.partTime) {
            owner.partDue = false;
            SendNextPart(owner);
        }
        if (released && owner.mode == Mode::ReadingManager && owner.reader != 0) {
            Atom type = None;
            std::string text;
            const bool read = Fetch(owner, owner.reader, owner.utf8, type, text);
            owner.reader = 0;
            Say(("read: " + (read ? text : std::string())).c_str());
        }
        if (released && owner.holding) {
            owner.holding = false;
            SendWhole(owner, owner.held, PropertyFor(owner.held));
        }
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        timespec untilPart = {0, 0};
        if (owner.partDue) {
            const auto left = std::max(owner.partTime - std::chrono::steady_clock::now(),
                                       std::chrono::steady_clock::duration::zero());
            untilPart.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        }
        ppoll(&connection, 1, owner.partDue ? &untilPart : nullptr, &waiting);
    }
}
