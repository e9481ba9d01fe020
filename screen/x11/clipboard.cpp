// The clipboard, both ways: the copy offered to whoever asks while the
// selection is ours, pastes read from another owner (in parts where it
// sends them so), and the copy handed to a clipboard manager at exit.
#include <cstdint>
#include <iterator>

#include "screen/x11/x11.h"

namespace x11 {

namespace {

Clipboard& clipboard = client.clipboard;

// How long a clipboard manager may take to store the copied text at exit.
constexpr long long HAND_OVER_PATIENCE_NS = 1000000000LL;

// The text targets the copy is offered as, besides the ones about the
// selection itself.
bool IsTextTarget(Atom target) {
    const Atom* atoms = client.atoms;
    return target == atoms[UTF8_STRING] || target == atoms[TEXT] ||
           target == atoms[TEXT_PLAIN_UTF8] || target == XA_STRING;
}

// Puts the copy, as `target` asks, in `property` of `requestor`; false for a
// target it is not offered as.
bool ConvertCopy(Window requestor, Atom target, Atom property) {
    Display* display = client.display;
    const Atom* atoms = client.atoms;
    if (target == atoms[TARGETS]) {
        const Atom targets[] = {atoms[TARGETS],        atoms[TIMESTAMP], atoms[MULTIPLE],
                                atoms[UTF8_STRING],    XA_STRING,        atoms[TEXT],
                                atoms[TEXT_PLAIN_UTF8]};
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets),
                        static_cast<int>(std::size(targets)));
        return true;
    }
    if (target == atoms[TIMESTAMP]) {
        const long time = static_cast<long>(clipboard.ownedSince);
        XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    if (!IsTextTarget(target)) {
        return false;
    }
    // What is copied is digits and an x: the same bytes in Latin-1.
    const Atom type = target == XA_STRING                ? XA_STRING
                      : target == atoms[TEXT_PLAIN_UTF8] ? atoms[TEXT_PLAIN_UTF8]
                                                         : atoms[UTF8_STRING];
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clipboard.copied.data()),
                    static_cast<int>(clipboard.copied.size()));
    return true;
}

// Each (target, property) pair listed in `property` converted in turn; a
// pair refused has its property replaced by None in the list.
bool ConvertMultiple(Window requestor, Atom property) {
    Display* display = client.display;
    std::vector<unsigned long> pairs;
    if (!ReadProperty32(requestor, property, AnyPropertyType, 1024, pairs)) {
        return false;
    }
    pairs.resize(pairs.size() - pairs.size() % 2);
    if (pairs.empty()) {
        return false;
    }
    bool refused = false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        // ConvertCopy knows no MULTIPLE: one within is refused, not followed.
        if (pairs[i + 1] == None || !ConvertCopy(requestor, pairs[i], pairs[i + 1])) {
            pairs[i + 1] = None;
            refused = true;
        }
    }
    if (refused) {
        XChangeProperty(display, requestor, property, client.atoms[ATOM_PAIR], 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()),
                        static_cast<int>(pairs.size()));
    }
    return true;
}

// Whether server time `time` comes before `reference`; the server's
// millisecond clock wraps, and so does the comparison.
bool TimeBefore(Time time, Time reference) {
    return static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(reference)) < 0;
}

// The client leader a window names, or 0.
Window ClientLeader(Window window) {
    std::vector<unsigned long> leader;
    if (!ReadProperty32(window, client.atoms[WM_CLIENT_LEADER], XA_WINDOW, 1, leader) ||
        leader.size() != 1) {
        return 0;
    }
    return leader[0];
}

// Whether `requestor` is a window of the client that owns
// CLIPBOARD_MANAGER: the owning window itself, or one naming the same
// client leader, by which a client marks its top-level windows as its own.
// A manager reads the clipboard through windows of its own beside the one
// that owns the selection; resource ids are no sure sign of whose a window
// is.
bool OfManagersClient(Window requestor) {
    const Window owner = XGetSelectionOwner(client.display, client.atoms[CLIPBOARD_MANAGER]);
    if (owner == None) {
        return false;
    }
    if (owner == requestor) {
        return true;
    }
    const Window leader = ClientLeader(owner);
    return leader != 0 && ClientLeader(requestor) == leader;
}

}  // namespace

// The copied text, in whatever form a requestor asks for that we offer, to
// a request made while the selection was ours.
void AnswerSelectionRequest(const XSelectionRequestEvent& request) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const bool current =
        request.time == CurrentTime || !TimeBefore(request.time, clipboard.ownedSince);
    if (request.selection == client.atoms[CLIPBOARD] && clipboard.owned && current) {
        if (request.target == client.atoms[MULTIPLE]) {
            // Without a property there is no list of pairs to read.
            if (request.property != None && ConvertMultiple(request.requestor, request.property)) {
                reply.xselection.property = request.property;
            }
        } else {
            // A requestor naming no property wants the target's own.
            const Atom property = request.property == None ? request.target : request.property;
            if (ConvertCopy(request.requestor, request.target, property)) {
                reply.xselection.property = property;
                if (!clipboard.readByManager && IsTextTarget(request.target)) {
                    clipboard.readByManager = OfManagersClient(request.requestor);
                }
            }
        }
    }
    XSendEvent(client.display, request.requestor, False, NoEventMask, &reply);
}

namespace {

// The paste goes to the program where it is `complete`, else is dropped.
void EndPaste(ScreenWindow& window, bool complete) {
    Paste& paste = clipboard.paste;
    if (complete) {
        paste.life.latin1 = paste.type == XA_STRING;
        FinishPaste(window, paste.life);
    }
    paste = Paste{};
}

// The types of text a paste is read in.
bool IsPastedType(Atom type) {
    return type == client.atoms[UTF8_STRING] || type == XA_STRING ||
           type == client.atoms[TEXT_PLAIN_UTF8];
}

// Reads the answer's property and deletes it, which also asks an owner
// sending it in parts for the next one. False when it cannot be used.
bool ReadPasteProperty(std::string& bytes, Atom& type, bool& incremental) {
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const long longs = static_cast<long>(CLIPBOARD_TEXT_LIMIT / 4 + 1);
    if (XGetWindowProperty(client.display, client.window, client.atoms[PASTE_PROPERTY], 0, longs,
                           True, AnyPropertyType, &type, &format, &count, &remaining,
                           &data) != Success) {
        return false;
    }
    incremental = type == client.atoms[INCR];
    const bool usable = remaining == 0 && (incremental || format == 8);
    if (usable && !incremental && data != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (remaining != 0) {
        // Too large to be read in one piece: the rest is left unread.
        XDeleteProperty(client.display, client.window, client.atoms[PASTE_PROPERTY]);
    }
    return usable;
}

void AskForClipboard(Atom target) {
    XConvertSelection(client.display, client.atoms[CLIPBOARD], target, client.atoms[PASTE_PROPERTY],
                      client.window, clipboard.paste.stamp);
    XFlush(client.display);
}

}  // namespace

void HandleSelectionNotify(ScreenWindow& window, const XSelectionEvent& event) {
    Paste& paste = clipboard.paste;
    if (!paste.life.waiting || event.selection != client.atoms[CLIPBOARD]) {
        return;
    }
    if (event.property == None) {
        // No owner, or one without UTF-8: Latin-1 is the other text it may have.
        if (!paste.triedString && event.target == client.atoms[UTF8_STRING]) {
            paste.triedString = true;
            AskForClipboard(XA_STRING);
            return;
        }
        EndPaste(window, false);
        return;
    }
    std::string bytes;
    Atom type = None;
    bool incremental = false;
    if (!ReadPasteProperty(bytes, type, incremental)) {
        EndPaste(window, false);
        return;
    }
    if (incremental) {
        paste.incremental = true;
        return;
    }
    paste.type = type;
    EndPaste(window, IsPastedType(type) && GatherPaste(paste.life, bytes.data(), bytes.size()));
}

// One part of an answer sent in parts; an empty part ends it.
bool HandlePastePart(ScreenWindow& window, const XPropertyEvent& event) {
    Paste& paste = clipboard.paste;
    if (event.atom != client.atoms[PASTE_PROPERTY] || event.state != PropertyNewValue ||
        !paste.life.waiting || !paste.incremental) {
        return false;
    }
    std::string bytes;
    Atom type = None;
    bool incremental = false;
    if (!ReadPasteProperty(bytes, type, incremental) || incremental) {
        EndPaste(window, false);
    } else if (bytes.empty()) {
        EndPaste(window, IsPastedType(paste.type));
    } else {
        paste.type = type;
        if (!GatherPaste(paste.life, bytes.data(), bytes.size())) {
            EndPaste(window, false);
        }
    }
    return true;
}

void CheckPasteTime(long long now) {
    if (DropOverduePaste(clipboard.paste.life, now)) {
        clipboard.paste = Paste{};
    }
}

// The owner answers in its own time, or never: the request never waits for
// it and never takes the clipboard from it. It is asked as of the key that
// asked, or, for a key without a time, of the last event read.
void RequestClipboard(ScreenWindow& window, unsigned long stamp) {
    ServerTalk talk;
    if (EndSignalled(window) ||
        !StartPaste(window, clipboard.paste.life, clipboard.owned ? &clipboard.copied : nullptr,
                    MonotonicNow())) {
        return;
    }
    clipboard.paste.stamp = stamp != CurrentTime ? stamp : client.lastEventTime;
    XDeleteProperty(client.display, client.window, client.atoms[PASTE_PROPERTY]);
    AskForClipboard(client.atoms[UTF8_STRING]);
}

namespace {

Bool IsTimeStamp(Display* /*display*/, XEvent* event, XPointer /*unused*/) {
    return static_cast<Bool>(event->type == PropertyNotify &&
                             event->xproperty.window == client.window &&
                             event->xproperty.atom == client.atoms[TIME_PROPERTY]);
}

// The time of the last event read, or, where none carried one (a key a
// program sent with CurrentTime), the server's time now, read from the
// notice of an empty change to a property.
Time ServerTime() {
    if (client.lastEventTime != CurrentTime) {
        return client.lastEventTime;
    }
    XChangeProperty(client.display, client.window, client.atoms[TIME_PROPERTY], XA_INTEGER, 32,
                    PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(client.display, &event, IsTimeStamp, nullptr);
    client.lastEventTime = event.xproperty.time;
    return client.lastEventTime;
}

}  // namespace

void HandleSelectionClear(const XSelectionClearEvent& event) {
    if (event.selection == client.atoms[CLIPBOARD]) {
        clipboard.owned = false;
    }
}

// The claim is stamped with the time of the key that asked for the copy: a
// program that took the clipboard after that key keeps it. The server
// ignores a claim older than the selection's last change, so whether the
// selection became ours is asked rather than assumed.
void WriteClipboard(ScreenWindow& window, const std::string& utf8, unsigned long stamp) {
    ServerTalk talk;
    if (EndSignalled(window)) {
        return;
    }
    clipboard.copied = utf8;
    clipboard.readByManager = false;
    clipboard.ownedSince = stamp != CurrentTime ? stamp : ServerTime();
    XSetSelectionOwner(client.display, client.atoms[CLIPBOARD], client.window,
                       clipboard.ownedSince);
    clipboard.owned = XGetSelectionOwner(client.display, client.atoms[CLIPBOARD]) == client.window;
}

// The copy outlives the program where a clipboard manager runs: it is asked
// to store it, and answered meanwhile, for a bounded while. Without a
// manager the server refuses the request at once. A manager that read the
// copy already has it, and some of those never answer the request.
void HandOverClipboard() {
    if (!clipboard.owned || clipboard.readByManager) {
        return;
    }
    Display* display = client.display;
    // The user asked to quit: the window goes at once, however long the
    // manager takes. Its requests still reach the unmapped window.
    XUnmapWindow(display, client.window);
    const Atom* atoms = client.atoms;
    const Atom saved[] = {atoms[UTF8_STRING], XA_STRING, atoms[TEXT_PLAIN_UTF8]};
    XChangeProperty(display, client.window, atoms[SAVE_PROPERTY], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved),
                    static_cast<int>(std::size(saved)));
    XConvertSelection(display, atoms[CLIPBOARD_MANAGER], atoms[SAVE_TARGETS], atoms[SAVE_PROPERTY],
                      client.window, ServerTime());
    XFlush(display);
    const long long deadline = MonotonicNow() + HAND_OVER_PATIENCE_NS;
    for (long long now = MonotonicNow(); now < deadline; now = MonotonicNow()) {
        while (XQLength(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                AnswerSelectionRequest(event.xselectionrequest);
                XFlush(display);
            } else if (event.type == SelectionNotify &&
                       event.xselection.selection == atoms[CLIPBOARD_MANAGER]) {
                return;
            }
        }
        if (AwaitServer(deadline - now)) {
            XEventsQueued(display, QueuedAfterReading);
        }
    }
}

}  // namespace x11
