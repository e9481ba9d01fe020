// Another program asking for the CLIPBOARD selection, for the tests of the
// program as its owner. Each argument is one request:
//
//     TARGET                 stamped CurrentTime
//     TARGET@owned           stamped with the time the owner gives as TIMESTAMP
//     TARGET@before          stamped a millisecond before that
//     MULTIPLE:T1,T2,...     one MULTIPLE request of those targets
//
// It writes a line for each request, "TARGET: TYPE VALUE" or "TARGET:
// refused" (for MULTIPLE one such line a pair, as "MULTIPLE TARGET: ..."),
// where VALUE is the names of ATOM lists, the number of an INTEGER and the
// bytes of any other text. It ends once all are answered.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ANSWER_PATIENCE_MS = 5000;

struct Requestor {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None;
    Atom multiple = None;
    Atom atomPair = None;
};

Atom AtomNamed(const Requestor& requestor, const std::string& name) {
    return XInternAtom(requestor.display, name.c_str(), False);
}

std::string NameOf(const Requestor& requestor, Atom atom) {
    if (atom == None) {
        return "None";
    }
    char* name = XGetAtomName(requestor.display, atom);
    std::string result = name;
    XFree(name);
    return result;
}

Bool IsAnswer(Display* /*display*/, XEvent* event, XPointer /*unused*/) {
    return static_cast<Bool>(event->type == SelectionNotify);
}

// The property the owner named in its answer, or None if it refused or
// never answered.
Atom Convert(const Requestor& requestor, Atom target, Atom property, Time time) {
    XConvertSelection(requestor.display, requestor.clipboard, target, property, requestor.window,
                      time);
    XFlush(requestor.display);
    for (;;) {
        XEvent event;
        if (XCheckIfEvent(requestor.display, &event, IsAnswer, nullptr)) {
            return event.xselection.property;
        }
        pollfd connection = {ConnectionNumber(requestor.display), POLLIN, 0};
        if (poll(&connection, 1, ANSWER_PATIENCE_MS) <= 0) {
            return None;
        }
        XEventsQueued(requestor.display, QueuedAfterReading);
    }
}

struct Value {
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    std::vector<long> longs;  // format 32
};

Value ReadProperty(const Requestor& requestor, Atom property) {
    Value value;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(requestor.display, requestor.window, property, 0, 65536, True,
                           AnyPropertyType, &value.type, &value.format, &count, &remaining,
                           &data) != Success ||
        data == nullptr) {
        return value;
    }
    if (value.format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        value.longs.assign(longs, longs + count);
    } else {
        value.bytes.assign(data, data + count * (value.format / 8));
    }
    XFree(data);
    return value;
}

std::string Describe(const Requestor& requestor, const Value& value) {
    std::string text = NameOf(requestor, value.type);
    if (value.type == XA_ATOM) {
        for (const long atom : value.longs) {
            text += " " + NameOf(requestor, static_cast<Atom>(atom));
        }
    } else if (value.type == XA_INTEGER) {
        for (const long number : value.longs) {
            text += " " + std::to_string(number);
        }
    } else {
        text += " " + std::string(value.bytes.begin(), value.bytes.end());
    }
    return text;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void RequestMultiple(const Requestor& requestor, const std::string& list) {
    const Atom property = AtomNamed(requestor, "REQUESTED");
    std::vector<Atom> pairs;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const Atom target = AtomNamed(requestor, list.substr(start, end - start));
        pairs.push_back(target);
        // A MULTIPLE within names the list itself, as a careless or hostile
        // requestor might.
        pairs.push_back(target == requestor.multiple
                            ? property
                            : AtomNamed(requestor, "PAIR_" + std::to_string(pairs.size() / 2)));
        start = end + 1;
    }
    XChangeProperty(requestor.display, requestor.window, property, requestor.atomPair, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()),
                    static_cast<int>(pairs.size()));
    if (Convert(requestor, requestor.multiple, property, CurrentTime) != property) {
        Say("MULTIPLE: refused");
        return;
    }
    // The owner set the property of each pair it refused to None.
    const Value answered = ReadProperty(requestor, property);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const std::string prefix = "MULTIPLE " + NameOf(requestor, pairs[i]) + ": ";
        const bool refused =
            i + 1 >= answered.longs.size() || static_cast<Atom>(answered.longs[i + 1]) == None;
        Say(prefix +
            (refused ? "refused" : Describe(requestor, ReadProperty(requestor, pairs[i + 1]))));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Requestor requestor;
    requestor.display = XOpenDisplay(nullptr);
    if (requestor.display == nullptr) {
        std::fprintf(stderr, "clipboard_requestor: cannot open the display\n");
        return 1;
    }
    requestor.window = XCreateSimpleWindow(requestor.display, DefaultRootWindow(requestor.display),
                                           0, 0, 1, 1, 0, 0, 0);
    requestor.clipboard = AtomNamed(requestor, "CLIPBOARD");
    requestor.multiple = AtomNamed(requestor, "MULTIPLE");
    requestor.atomPair = AtomNamed(requestor, "ATOM_PAIR");
    const Atom property = AtomNamed(requestor, "ANSWER");
    bool ownedKnown = false;
    Time owned = CurrentTime;
    for (int i = 1; i < argc; ++i) {
        const std::string request = argv[i];
        if (request.rfind("MULTIPLE:", 0) == 0) {
            RequestMultiple(requestor, request.substr(9));
            continue;
        }
        const size_t at = request.find('@');
        const std::string target = request.substr(0, at);
        Time time = CurrentTime;
        if (at != std::string::npos) {
            if (!ownedKnown) {
                const Value stamp = Convert(requestor, AtomNamed(requestor, "TIMESTAMP"), property,
                                            CurrentTime) == property
                                        ? ReadProperty(requestor, property)
                                        : Value{};
                if (stamp.type != XA_INTEGER || stamp.longs.size() != 1) {
                    Say(request + ": no TIMESTAMP to stamp it by");
                    continue;
                }
                owned = static_cast<Time>(stamp.longs[0]);
                ownedKnown = true;
            }
            time = request.substr(at + 1) == "before" ? owned - 1 : owned;
        }
        const bool answered =
            Convert(requestor, AtomNamed(requestor, target), property, time) == property;
        Say(request + ": " +
            (answered ? Describe(requestor, ReadProperty(requestor, property)) : "refused"));
    }
    XCloseDisplay(requestor.display);
    return 0;
}
