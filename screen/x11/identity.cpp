// Who the window is, to the window manager and the desktop: its title in
// both encodings, class, pid, machine, window type, icon and the protocols
// it answers, and the scale the desktop asks for.
#include <unistd.h>

#include <cstdlib>

#include "assets/icon.h"
#include "screen/scale.h"
#include "screen/x11/legacy_text.h"
#include "screen/x11/x11.h"

namespace x11 {

namespace {

constexpr int DESKTOP_DPI = 96;

void SetTitle(const std::string& utf8) {
    Display* display = client.display;
    for (const AtomIndex name : {NET_WM_NAME, NET_WM_ICON_NAME}) {
        XChangeProperty(display, client.window, client.atoms[name], client.atoms[UTF8_STRING], 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.c_str()),
                        static_cast<int>(utf8.size()));
    }
    // The legacy properties in the encoding their type names: compound text
    // where Latin-1 does not hold the title.
    const LegacyText legacy = EncodeLegacyText(utf8);
    const Atom type = legacy.compound ? client.atoms[COMPOUND_TEXT] : XA_STRING;
    for (const Atom name : {XA_WM_NAME, XA_WM_ICON_NAME}) {
        XChangeProperty(display, client.window, name, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(legacy.bytes.data()),
                        static_cast<int>(legacy.bytes.size()));
    }
}

// Xlib wants a long for each 32-bit value of a property: the icon goes a
// piece at a time, not at eight bytes a pixel all at once.
constexpr int ICON_PIECE = 512;

void AppendToIcon(const long* values, int count) {
    XChangeProperty(client.display, client.window, client.atoms[NET_WM_ICON], XA_CARDINAL, 32,
                    PropModeAppend, reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

// GDK_SCALE when the user set it, else the resource database's Xft.dpi in
// multiples of 96, each to the nearest whole factor.
int DesktopScale(Display* display) {
    const int gdkScale = ParseDesktopScale(EnvironmentValue("GDK_SCALE"));
    if (gdkScale != 0) {
        return gdkScale;
    }
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 1;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value = {};
    int scale = 1;
    if (database != nullptr && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
        value.addr != nullptr) {
        const double dpi = std::atof(value.addr);
        scale = NearestWholeScale(dpi / DESKTOP_DPI);
    }
    if (database != nullptr) {
        XrmDestroyDatabase(database);
    }
    return scale;
}

void SetIdentity(const std::string& title) {
    Display* display = client.display;
    SetTitle(title);
    // The class is the desktop entry's name, so that a dock or task switcher
    // finds the launcher and its icon from it alone; the entry names it
    // again as StartupWMClass for those that only compare the two.
    XClassHint classHint = {const_cast<char*>("kestrum"), const_cast<char*>("org.kestrum.Kestrum")};
    XSetClassHint(display, client.window, &classHint);
    XWMHints* hints = XAllocWMHints();
    if (hints != nullptr) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(display, client.window, hints);
        XFree(hints);
    }
    const long pid = getpid();
    XChangeProperty(display, client.window, client.atoms[NET_WM_PID], XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0) {
        XTextProperty machine = {};
        char* hostList[] = {host};
        if (XStringListToTextProperty(hostList, 1, &machine)) {
            XSetWMClientMachine(display, client.window, &machine);
            XFree(machine.value);
        }
    }
    const Atom normal = client.atoms[NET_WM_WINDOW_TYPE_NORMAL];
    XChangeProperty(display, client.window, client.atoms[NET_WM_WINDOW_TYPE], XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
    // Every size, one after the other, for the manager to pick from.
    long piece[ICON_PIECE];
    int filled = 0;
    const auto add = [&](long value) {
        if (filled == ICON_PIECE) {
            AppendToIcon(piece, filled);
            filled = 0;
        }
        piece[filled++] = value;
    };
    for (const IconImage& image : WINDOW_ICONS) {
        add(image.size);
        add(image.size);
        for (int pixel = 0; pixel < image.size * image.size; ++pixel) {
            add(static_cast<long>(ICON_PALETTE[image.indices[pixel]]));
        }
    }
    AppendToIcon(piece, filled);
    Atom protocols[] = {client.atoms[WM_DELETE_WINDOW], client.atoms[NET_WM_PING]};
    XSetWMProtocols(display, client.window, protocols, 2);
}

}  // namespace x11
